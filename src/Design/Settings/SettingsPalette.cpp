#include "Design/Settings/SettingsPalette.h"

#include "Design/ColorText.h"
#include "Design/Theme.h"

namespace vorlen {

namespace {

struct SettingsColours {
    QColor rowText = colorFromHex(QStringLiteral("#DFDFDF"));
    QColor header = colorFromHex(QStringLiteral("#A9A9A9"));
    QColor footer = colorFromHex(QStringLiteral("#959595"));
    QColor secondary = colorFromHex(QStringLiteral("#9A9A9A"));
    QColor disabledText = colorFromHex(QStringLiteral("#7D7D7D"));
    QColor control = colorFromHex(QStringLiteral("#3C3C3C"));
    QColor controlPressed = colorFromHex(QStringLiteral("#4A4A4A"));
    QColor controlDisabled = colorFromHex(QStringLiteral("#2F2F2F"));
    QColor switchOn = colorFromHex(QStringLiteral("#397CF6"));
    QColor switchOff = colorFromHex(QStringLiteral("#404040"));
    QColor knobOn = colorFromHex(QStringLiteral("#E1EBFE"));
    QColor knobOff = colorFromHex(QStringLiteral("#E2E2E2"));
    QColor danger = colorFromHex(QStringLiteral("#E5534B"));
    QColor success = colorFromHex(QStringLiteral("#5BC25B"));
    QColor cardBG = colorFromHex(QStringLiteral("#2D2D2D"));
    QColor fieldBG = colorFromHex(QStringLiteral("#25292B"));
    QColor link = colorFromHex(QStringLiteral("#3D8BFF"));
    QColor selection = colorFromHex(QStringLiteral("#3478F6"));
    QColor separator = withOpacity(Qt::white, 0.08);
};

const SettingsColours& settingsColours()
{
    static const SettingsColours colours;
    return colours;
}

} // namespace

const QColor& VColor::rowText()
{
    return settingsColours().rowText;
}
const QColor& VColor::header()
{
    return settingsColours().header;
}
const QColor& VColor::footer()
{
    return settingsColours().footer;
}
const QColor& VColor::secondary()
{
    return settingsColours().secondary;
}
const QColor& VColor::disabledText()
{
    return settingsColours().disabledText;
}
const QColor& VColor::control()
{
    return settingsColours().control;
}
const QColor& VColor::controlPressed()
{
    return settingsColours().controlPressed;
}
const QColor& VColor::controlDisabled()
{
    return settingsColours().controlDisabled;
}
const QColor& VColor::switchOn()
{
    return settingsColours().switchOn;
}
const QColor& VColor::switchOff()
{
    return settingsColours().switchOff;
}
const QColor& VColor::knobOn()
{
    return settingsColours().knobOn;
}
const QColor& VColor::knobOff()
{
    return settingsColours().knobOff;
}
const QColor& VColor::danger()
{
    return settingsColours().danger;
}
const QColor& VColor::success()
{
    return settingsColours().success;
}

const QColor& SettingsStyle::cardBG()
{
    return settingsColours().cardBG;
}
const QColor& SettingsStyle::fieldBG()
{
    return settingsColours().fieldBG;
}
const QColor& SettingsStyle::link()
{
    return settingsColours().link;
}
const QColor& SettingsStyle::selection()
{
    return settingsColours().selection;
}
const QColor& SettingsStyle::separator()
{
    return settingsColours().separator;
}

} // namespace vorlen
