/*
 * Holds the dark editor colours in one constant palette and builds the fonts of the controls. The
 * palette is filled once, on the first request for a colour, and each accessor hands out a
 * reference into it, so a caller that wants a variation works on a copy, as withOpacity does. Font
 * building shares nothing with the palette: it reads the primary screen's DPI on each call and
 * returns a new QFont.
 */
#include "Design/Theme.h"

#include "Design/ColorText.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStringList>

namespace vorlen {

namespace {

struct ThemePalette {
    QColor windowBG = colorFromHex(QStringLiteral("#0C0C0E"));
    QColor panelBG2 = colorFromHex(QStringLiteral("#1A1A1D"));
    QColor controlBG = colorFromHex(QStringLiteral("#232327"));
    QColor controlBGHover = colorFromHex(QStringLiteral("#2C2C31"));
    QColor border = colorFromHex(QStringLiteral("#26262B"));
    QColor borderStrong = colorFromHex(QStringLiteral("#34343A"));
    QColor text = colorFromHex(QStringLiteral("#F2F2F4"));
    QColor textSecondary = colorFromHex(QStringLiteral("#A1A1AA"));
    QColor textTertiary = colorFromHex(QStringLiteral("#6B6B74"));
    QColor accent = colorFromHex(QStringLiteral("#2F7BF6"));
    // The hex text is written out again rather than taken from accent, so a new accent colour has
    // to be entered on both lines.
    QColor accentSoft = withOpacity(colorFromHex(QStringLiteral("#2F7BF6")), 0.18);
    QColor accentTopButton = colorFromHex(QStringLiteral("#18335C"));
    QColor valueBlue = colorFromHex(QStringLiteral("#4C8DFF"));
    QColor danger = colorFromHex(QStringLiteral("#E5484D"));
    QColor success = colorFromHex(QStringLiteral("#30A46C"));
    QColor orange = colorFromHex(QStringLiteral("#F5A524"));
    QColor clipBlue = colorFromHex(QStringLiteral("#1B2A6B"));
    QColor clipBlueBorder = colorFromHex(QStringLiteral("#3E5BD6"));
    QColor zoomTrack = colorFromHex(QStringLiteral("#1C1530"));
    QColor zoomClip = colorFromHex(QStringLiteral("#6E4BD8"));
};

const ThemePalette& themePalette()
{
    // A function-local static is initialised exactly once even when threads race for it, and being
    // const it needs no lock afterwards. The references the accessors return stay valid until the
    // program's statics are destroyed.
    static const ThemePalette palette;
    return palette;
}

} // namespace

QColor withOpacity(const QColor& color, double opacity)
{
    QColor result = color;
    // The old alpha is scaled, not replaced: a colour at 0.5 with opacity 0.5 ends at 0.25.
    // setAlphaF expects a result from 0 to 1.
    result.setAlphaF(float(color.alphaF() * opacity));
    return result;
}

const QColor& Theme::windowBG()
{
    return themePalette().windowBG;
}
const QColor& Theme::panelBG2()
{
    return themePalette().panelBG2;
}
const QColor& Theme::controlBG()
{
    return themePalette().controlBG;
}
const QColor& Theme::controlBGHover()
{
    return themePalette().controlBGHover;
}
const QColor& Theme::border()
{
    return themePalette().border;
}
const QColor& Theme::borderStrong()
{
    return themePalette().borderStrong;
}
const QColor& Theme::text()
{
    return themePalette().text;
}
const QColor& Theme::textSecondary()
{
    return themePalette().textSecondary;
}
const QColor& Theme::textTertiary()
{
    return themePalette().textTertiary;
}
const QColor& Theme::accent()
{
    return themePalette().accent;
}
const QColor& Theme::accentSoft()
{
    return themePalette().accentSoft;
}
const QColor& Theme::accentTopButton()
{
    return themePalette().accentTopButton;
}
const QColor& Theme::valueBlue()
{
    return themePalette().valueBlue;
}
const QColor& Theme::danger()
{
    return themePalette().danger;
}
const QColor& Theme::success()
{
    return themePalette().success;
}
const QColor& Theme::orange()
{
    return themePalette().orange;
}
const QColor& Theme::clipBlue()
{
    return themePalette().clipBlue;
}
const QColor& Theme::clipBlueBorder()
{
    return themePalette().clipBlueBorder;
}
const QColor& Theme::zoomTrack()
{
    return themePalette().zoomTrack;
}
const QColor& Theme::zoomClip()
{
    return themePalette().zoomClip;
}

QFont Theme::font(double pixels, QFont::Weight weight, FontDesign design)
{
    QFont font;
    // Any design other than monospaced takes the sans-serif list. Families are tried in order, and
    // the style hint steers the substitute if none is installed.
    if (design == FontDesign::monospaced) {
        font.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
        font.setStyleHint(QFont::Monospace);
    } else {
        font.setFamilies({QStringLiteral("Inter"), QStringLiteral("DejaVu Sans"), QStringLiteral("sans-serif")});
    }
    // Qt sizes fonts in typographic points scaled by the screen's logical DPI; the design counts pixels.
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen, 96 DPI stands in, which also keeps the division below defined.
    const double dpi = screen != nullptr ? screen->logicalDotsPerInchY() : 96.0;
    // At 96 DPI, 12.5 pixels become 12.5 × 72 / 96 = 9.375 points. Points are used because
    // setPixelSize takes only whole numbers.
    font.setPointSizeF(pixels * 72.0 / dpi);
    font.setWeight(weight);
    return font;
}

} // namespace vorlen
