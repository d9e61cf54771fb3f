#include "Settings/ScreenshotsPane.h"

#include "Core/Settings/Prefs.h"
#include "Design/Settings/SettingsButtons.h"
#include "Design/Settings/SettingsPalette.h"
#include "Design/Settings/SettingsRows.h"
#include "Design/Settings/SettingsUtil.h"
#include "Design/Theme.h"
#include "Settings/SettingsBindings.h"
#include "Settings/SettingsWidgets.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QSpinBox>
#include <QVBoxLayout>

namespace vorlen {

ScreenshotsPane::ScreenshotsPane(QWidget* parent) : VForm(19.5, parent)
{
    auto* capture = new VSection(QStringLiteral("Capture"), std::nullopt);
    capture->addRow(boundToggle(QStringLiteral("Include mouse cursor"), Prefs::screenshotIncludeCursor));
    capture->addRow(boundToggle(QStringLiteral("Play capture sound"), Prefs::screenshotSound));
    capture->addRow(boundPicker(QStringLiteral("Self-timer"), Prefs::screenshotSelfTimer,
                                {{qint64(0), QStringLiteral("Off")},
                                 {qint64(3), QStringLiteral("3 seconds")},
                                 {qint64(5), QStringLiteral("5 seconds")},
                                 {qint64(10), QStringLiteral("10 seconds")}}));
    addItem(capture);

    auto* after = new VSection(QStringLiteral("After capture"),
                               QStringLiteral("The background layout is configured in the screenshot editor (Beautify "
                                              "\u2192 save as default)."));
    auto* saving = new QWidget;
    auto* savingRows = new QVBoxLayout(saving);
    savingRows->setContentsMargins(0, 0, 0, 0);
    savingRows->setSpacing(0);
    after->addRow(boundToggle(QStringLiteral("Copy to clipboard"), Prefs::screenshotCopyToClipboard));
    after->addRow(boundToggle(QStringLiteral("Save to file"), Prefs::screenshotSaveToFile, false,
                              [saving](bool isOn) { saving->setEnabled(isOn); }));
    after->addRow(boundToggle(QStringLiteral("Apply background to captures"), Prefs::screenshotApplyBackground));
    savingRows->addWidget(boundPicker(QStringLiteral("Format"), Prefs::screenshotFormat,
                                      {{QStringLiteral("png"), QStringLiteral("PNG")},
                                       {QStringLiteral("jpeg"), QStringLiteral("JPEG")},
                                       {QStringLiteral("heic"), QStringLiteral("HEIC")}},
                                      true));
    auto* folderBox = new QWidget;
    auto* folderLine = new QHBoxLayout(folderBox);
    folderLine->setContentsMargins(0, 0, 0, 0);
    folderLine->setSpacing(8);
    auto* folder =
        new VValueText(SettingsUtil::abbreviateTilde(Prefs::expand(Prefs::value(Prefs::screenshotFolder))), false);
    folder->setAccessibleName(QStringLiteral("Screenshot folder"));
    auto* choose = new VButton(QStringLiteral("Choose\u2026"));
    connect(choose, &QAbstractButton::clicked, this, [this, folder] {
        if (SettingsAlerts::isHeadless()) {
            return;
        }
        const std::optional<QString> chosen =
            SettingsUtil::chooseFolder(Prefs::expand(Prefs::value(Prefs::screenshotFolder)), QStringLiteral("Choose"));
        if (chosen && writePref(this, Prefs::screenshotFolder, *chosen)) {
            folder->setText(*chosen);
        }
    });
    folderLine->addWidget(folder, 1);
    folderLine->addWidget(choose);
    savingRows->addWidget(new VRow(QStringLiteral("Save to"), true, 36, folderBox));
    saving->setEnabled(Prefs::value(Prefs::screenshotSaveToFile));
    after->addRow(saving);
    addItem(after);

    auto* scroll = new VSection(std::nullopt, QStringLiteral("Scroll capture stitches frames while the page scrolls "
                                                             "and stops at this height so very long pages stay "
                                                             "manageable."));
    auto* heightBox = new QWidget;
    auto* heightLine = new QHBoxLayout(heightBox);
    heightLine->setContentsMargins(0, 0, 0, 0);
    heightLine->setSpacing(8);
    QLabel* heightLabel =
        settingsLabel(heightText(Prefs::value(Prefs::scrollCaptureMaxHeight)), 13, VColor::secondary());
    heightLabel->setFont(Theme::font(13, QFont::Normal, Theme::FontDesign::monospaced));
    auto* stepper = new QSpinBox;
    stepper->setRange(2000, 60000);
    stepper->setSingleStep(1000);
    stepper->setValue(static_cast<int>(Prefs::value(Prefs::scrollCaptureMaxHeight)));
    stepper->setAccessibleName(QStringLiteral("Maximum height"));
    stepper->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    stepper->setFixedWidth(22);
    stepper->setStyleSheet(QStringLiteral("QSpinBox { color: transparent; background: transparent; border: none; }"));
    connect(stepper, &QSpinBox::valueChanged, this, [this, heightLabel](int value) {
        if (writePref(this, Prefs::scrollCaptureMaxHeight, std::int64_t{value})) {
            heightLabel->setText(heightText(value));
        }
    });
    heightLine->addWidget(heightLabel);
    heightLine->addWidget(stepper);
    scroll->addRow(new VRow(QStringLiteral("Maximum height"), false, 36, heightBox));
    addItem(new VDisclosure(QStringLiteral("Scroll capture"), false, scroll));
}

QString ScreenshotsPane::heightText(std::int64_t pixels)
{
    return QLocale().toString(static_cast<qlonglong>(pixels)) + QStringLiteral(" px");
}

} // namespace vorlen
