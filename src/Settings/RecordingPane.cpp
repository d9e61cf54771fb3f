#include "Settings/RecordingPane.h"

#include "Core/Settings/Prefs.h"
#include "Design/Settings/SettingsButtons.h"
#include "Design/Settings/SettingsPalette.h"
#include "Design/Settings/SettingsRows.h"
#include "Design/Settings/SettingsToggles.h"
#include "Design/Settings/VSlider.h"
#include "Design/Theme.h"
#include "Settings/ExcludedWindowsList.h"
#include "Settings/SettingsBindings.h"
#include "Settings/SettingsHooks.h"
#include "Settings/SettingsWidgets.h"

#include <QEvent>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

#include <cmath>

namespace vorlen {

namespace {

QWidget* column(std::initializer_list<QWidget*> rows)
{
    auto* group = new QWidget;
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QWidget* row : rows) {
        layout->addWidget(row);
    }
    return group;
}

} // namespace

SliderWithValue::SliderWithValue(double value, double lo, double hi, double step, int ticks,
                                 std::function<QString(double)> label, QWidget* parent)
    : QWidget(parent), format_(std::move(label))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(3);
    label_ = new QLabel;
    label_->setFont(Theme::font(13, QFont::Normal, Theme::FontDesign::monospaced));
    label_->setAlignment(Qt::AlignRight);
    slider_ = new VSlider(value, lo, hi, step, ticks);
    layout->addWidget(label_);
    layout->addWidget(slider_);
    updateLabel(value);
    connect(slider_, &VSlider::valueEdited, this, [this](double edited) {
        updateLabel(edited);
        Q_EMIT valueEdited(edited);
    });
}

QString SliderWithValue::labelText() const
{
    return label_->text();
}

void SliderWithValue::updateLabel(double value)
{
    label_->setText(format_(value));
    label_->setStyleSheet(
        QStringLiteral("color: %1;").arg((isEnabled() ? VColor::secondary() : VColor::disabledText()).name()));
}

void SliderWithValue::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) {
        updateLabel(slider_->value());
    }
    QWidget::changeEvent(event);
}

QString RecordingPane::alignmentFooter(double snapDistance, bool arrangesWindows)
{
    const QString where = arrangesWindows
                              ? QStringLiteral("In the area selector, click Arrange Windows to drag windows into "
                                               "place with alignment guides.")
                              : QStringLiteral("Windows are arranged only on an X11 desktop: this one lets no "
                                               "program move another's windows.");
    return QStringLiteral("Snap when a window is within %1 points of an alignment guide. %2")
        .arg(static_cast<long long>(std::round(snapDistance)))
        .arg(where);
}

QString RecordingPane::intensityText(double value)
{
    return QLocale().toString(value, 'f', 2) + QStringLiteral("x");
}

QString RecordingPane::holdDelayText(double value)
{
    return QLocale().toString(value, 'f', 2) + QStringLiteral("s");
}

RecordingPane::RecordingPane(SettingsContext& context, QWidget* parent) : VForm(19.5, parent)
{
    auto* tray = new VSection(QStringLiteral("System Tray"),
                              QStringLiteral("A timer in the system tray while you record; click it to stop. It "
                                             "always shows while the recording controls are hidden."));
    if (context.isSystemTrayAvailable()) {
        tray->addRow(
            boundToggle(QStringLiteral("Show Recording Status in System Tray"), Prefs::showRecordingStatusInMenuBar));
    } else {
        tray->addRow(platformNote(
            QStringLiteral("This desktop shows no tray icons, so the recording timer has nowhere to show.")));
    }
    addItem(tray);

    auto* capture =
        new VSection(QStringLiteral("Capture"),
                     QStringLiteral("Switches the display to a refresh rate that divides evenly into the "
                                    "chosen frame rate (for example 59.94 Hz for 29.97 fps) and restores it "
                                    "after recording."));
    capture->addRow(boundPicker(QStringLiteral("Capture Frame Rate"), Prefs::captureFrameRate,
                                {{qint64(24), QStringLiteral("24 FPS")},
                                 {qint64(30), QStringLiteral("30 FPS")},
                                 {qint64(60), QStringLiteral("60 FPS")},
                                 {qint64(120), QStringLiteral("120 FPS")}}));
    capture->addRow(boundToggle(QStringLiteral("Match display refresh rate while recording"),
                                Prefs::matchDisplayRefreshRate, true));
    capture->addRow(boundToggle(QStringLiteral("Hide Vorlen from recording"), Prefs::hideAppFromRecording));
    if (const std::optional<QString> why =
            context.hooks().whyWindowsStay ? context.hooks().whyWindowsStay() : std::nullopt) {
        capture->addRow(platformNote(*why));
    }
    capture->addRow(
        boundToggle(QStringLiteral("Hide recording controls while recording"), Prefs::hideControlsWhileRecording));
    if (!context.canStopWithoutControls()) {
        capture->addRow(platformNote(QStringLiteral(
            "The recording controls stay shown: this desktop shows no tray icons and Stop Recording has no hot "
            "key, so nothing else could stop a recording. Set one under Keyboard to hide them.")));
    }
    capture->addRow(boundToggle(QStringLiteral("Include Top Panel"), Prefs::includeMenuBar));
    capture->addRow(boundToggle(QStringLiteral("Hide System Icons"), Prefs::hideSystemIcons));
    capture->addRow(boundToggle(QStringLiteral("Hide Desktop Files"), Prefs::hideDesktopFiles));
    capture->addRow(
        boundToggle(QStringLiteral("Keep recording overlays outside the capture area"), Prefs::keepOverlaysOutside));
    addItem(capture);

    auto* advancedCard = new VCard(SettingsStyle::cardBG(), 12);
    advancedCard->addRow(boundPicker(QStringLiteral("Capture codec"), Prefs::captureCodec,
                                     {{QStringLiteral("h264"), QStringLiteral("H.264")},
                                      {QStringLiteral("hevc"), QStringLiteral("HEVC")},
                                      {QStringLiteral("prores"), QStringLiteral("ProRes 422")}}));
    advancedCard->addRow(boundToggle(QStringLiteral("Record keystrokes"), Prefs::recordKeystrokes));
    advancedCard->addRow(platformNote(QStringLiteral("Keystrokes come from the X server's input extension; no "
                                                     "permission is needed.")));
    advancedCard->addRow(
        boundToggle(QStringLiteral("Mask password fields (Secret Shield)"), Prefs::maskPasswordFields));
    auto* advanced = new QWidget;
    auto* advancedLayout = new QVBoxLayout(advanced);
    advancedLayout->setContentsMargins(0, 0, 0, 0);
    advancedLayout->setSpacing(7);
    advancedLayout->addWidget(advancedCard);
    advancedLayout->addWidget(new VFooter(QStringLiteral(
        "HEVC keeps recordings small, H.264 is the most compatible, and ProRes 422 is large but edits fastest. "
        "Recording keystrokes lets typed shortcuts appear in the editor's Keys track. Secret Shield blurs a focused "
        "password field in the recording and never records the keys typed into it.")));
    addItem(new VDisclosure(QStringLiteral("Advanced"), false, advanced));

    auto* audio = new VSection(QStringLiteral("Audio"), std::nullopt);
    audio->addRow(boundToggle(QStringLiteral("Record microphone in stereo when available"), Prefs::recordMicStereo));
    audio->addRow(boundToggle(QStringLiteral("Play recording start and end sounds"), Prefs::playStartEndSounds));
    addItem(audio);

    auto* camera = new VSection(QStringLiteral("Camera"),
                                QStringLiteral("Vorlen records the camera at its best native format up to these limits "
                                               "(H.264, 4:2:0). Automatic uses 1080p when the camera offers it. 60 FPS "
                                               "and 4K need a camera that supports them. Mirroring is applied in the "
                                               "editor and never baked into the recording."));
    camera->addRow(boundPicker(QStringLiteral("Camera resolution"), Prefs::cameraResolution,
                               {{QStringLiteral("auto"), QStringLiteral("Automatic")},
                                {QStringLiteral("720"), QStringLiteral("720p")},
                                {QStringLiteral("1080"), QStringLiteral("1080p")},
                                {QStringLiteral("4k"), QStringLiteral("4K")}}));
    camera->addRow(boundPicker(QStringLiteral("Camera frame rate"), Prefs::cameraFrameRate,
                               {{qint64(30), QStringLiteral("30 FPS")}, {qint64(60), QStringLiteral("60 FPS")}}));
    addItem(camera);

    auto* stop = new VSection(QStringLiteral("Stop Recording"), std::nullopt);
    stop->addRow(
        boundToggle(QStringLiteral("Confirm before stopping from the recording pill"), Prefs::confirmBeforeStop));
    stop->addRow(boundToggle(QStringLiteral("Start a new clip when resuming after pause"), Prefs::newClipOnResume));
    addItem(stop);

    const bool arrangesWindows = !context.hooks().arrangesWindows || context.hooks().arrangesWindows();
    auto* alignment = new VSection(QStringLiteral("Window Alignment"),
                                   alignmentFooter(Prefs::value(Prefs::snapDistance), arrangesWindows));
    auto* snapSlider = new VSlider(Prefs::value(Prefs::snapDistance), 4, 64, 1.0, 61);
    snapSlider->setFixedWidth(160);
    snapSlider->setAccessibleName(QStringLiteral("Snap distance"));
    auto* snapRow = new VRow(QStringLiteral("Snap distance"), true, 36, snapSlider);
    snapRow->setEnabled(Prefs::value(Prefs::windowAlignment));
    alignment->addRow(boundToggle(QStringLiteral("Window Alignment"), Prefs::windowAlignment, false,
                                  [snapRow](bool isOn) { snapRow->setEnabled(isOn); }));
    alignment->addRow(snapRow);
    auto* alignmentFooterLabel = alignment->findChild<VFooter*>();
    connect(snapSlider, &VSlider::valueEdited, this, [this, alignmentFooterLabel, arrangesWindows](double value) {
        if (writePref(this, Prefs::snapDistance, value) && alignmentFooterLabel != nullptr) {
            alignmentFooterLabel->setText(alignmentFooter(value, arrangesWindows));
        }
    });
    addItem(alignment);

    auto* start = new VSection(QStringLiteral("Start Recording"),
                               QStringLiteral("Add a short pre-roll before capture begins so you can clear the pointer "
                                              "and avoid accidental clicks."));
    auto* countdown = new BlueSegmented({{qint64(0), QStringLiteral("No countdown")},
                                         {qint64(3), QStringLiteral("3 seconds")},
                                         {qint64(5), QStringLiteral("5 seconds")},
                                         {qint64(10), QStringLiteral("10 seconds")}},
                                        qint64(Prefs::value(Prefs::startCountdown)), 23, 13, 11);
    connect(countdown, &BlueSegmented::selectionEdited, this, [this, countdown](const QVariant& value) {
        if (!writePref(this, Prefs::startCountdown, value.value<qint64>())) {
            countdown->setSelection(qint64(Prefs::value(Prefs::startCountdown)));
        }
    });
    start->addRow(new VRow(QStringLiteral("Start Countdown"), false, 36, countdown));
    addItem(start);

    auto* excluded = new VSection(QStringLiteral("Excluded Windows"), std::nullopt);
    excluded->addRow(new ExcludedWindowsList(context.hooks()));
    addItem(excluded);

    auto* zoom = new VSection(QStringLiteral("Auto Zoom"),
                              QStringLiteral("Range 1.05x \u2013 1.8x. Used for click-generated and manually inserted "
                                             "auto zooms in the editor. Manual zoom hold is off by default, records "
                                             "explicit zoom sections while the key is held, and disables "
                                             "click-generated auto zoom for new recordings created with it. Typing "
                                             "focus remains experimental and disabled by default."));
    auto* intensity = new SliderWithValue(Prefs::value(Prefs::autoZoomIntensity), 1.05, 1.8, 0.05, 16, intensityText);
    intensity->setFixedWidth(318);
    // The row's title is a label beside it: the slider itself is named for a screen reader.
    intensity->slider()->setAccessibleName(QStringLiteral("Default intensity"));
    connect(intensity, &SliderWithValue::valueEdited, this,
            [this](double value) { writePref(this, Prefs::autoZoomIntensity, value); });
    zoom->addRow(new VRow(QStringLiteral("Default intensity"), false, 50, intensity));
    zoom->addRow(boundToggle(QStringLiteral("Improve auto zoom while typing"), Prefs::autoZoomTyping));
    auto* delay = new SliderWithValue(Prefs::value(Prefs::manualZoomHoldDelay), 0.1, 1.0, 0.05, 19, holdDelayText);
    delay->setFixedWidth(310);
    delay->slider()->setAccessibleName(QStringLiteral("Hold delay"));
    connect(delay, &SliderWithValue::valueEdited, this,
            [this](double value) { writePref(this, Prefs::manualZoomHoldDelay, value); });
    QWidget* manual = column({boundPicker(QStringLiteral("Trigger key"), Prefs::manualZoomKey,
                                          {{QStringLiteral("option"), QStringLiteral("Alt")},
                                           {QStringLiteral("control"), QStringLiteral("Super")},
                                           {QStringLiteral("command"), QStringLiteral("Ctrl")}},
                                          true),
                              new VRow(QStringLiteral("Hold delay"), true, 50, delay)});
    manual->setEnabled(Prefs::value(Prefs::manualZoomHold));
    zoom->addRow(boundToggle(QStringLiteral("Hold key to record manual zoom sections"), Prefs::manualZoomHold, false,
                             [manual](bool isOn) { manual->setEnabled(isOn); }));
    zoom->addRow(manual);
    addItem(zoom);
}

} // namespace vorlen
