#include "Settings/ExportPane.h"

#include "Core/Settings/Prefs.h"
#include "Design/Settings/SettingsButtons.h"
#include "Design/Settings/SettingsPalette.h"
#include "Design/Settings/SettingsRows.h"
#include "Design/Settings/SettingsToggles.h"
#include "Design/Settings/SettingsUtil.h"
#include "Design/Settings/VPopup.h"
#include "Design/Settings/VSlider.h"
#include "Export/ExportFileNaming.h"
#include "Export/ExportPreferences.h"
#include "Platform/Process/SnapshotMode.h"
#include "Settings/SettingsBindings.h"
#include "Settings/SettingsWidgets.h"

#include <QDir>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace vorlen {

namespace {

void dim(QWidget* row, bool isOn)
{
    row->setEnabled(isOn);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(row->graphicsEffect());
    if (effect == nullptr) {
        effect = new QGraphicsOpacityEffect(row);
        row->setGraphicsEffect(effect);
    }
    effect->setOpacity(isOn ? 1.0 : 0.5);
}

QString folderName(const QString& stored)
{
    const QString path = QDir::cleanPath(Prefs::expand(stored));
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? path : name;
}

} // namespace

QString ExportPane::sampleTarget()
{
    return QStringLiteral("Firefox");
}

QString ExportPane::opacityText(double opacity)
{
    return QStringLiteral("%1%").arg(static_cast<long long>(std::round(opacity * 100)));
}

ExportPane::ExportPane(QWidget* parent) : VForm(19.5, parent)
{
    auto* video = new VSection(QStringLiteral("Video"), std::nullopt);
    format_ = boundPicker(QStringLiteral("Format"), Prefs::exportFormat,
                          {{QStringLiteral("mp4"), QStringLiteral("MP4")},
                           {QStringLiteral("mov"), QStringLiteral("MOV")},
                           {QStringLiteral("gif"), QStringLiteral("GIF")}});
    encoder_ = boundPicker(QStringLiteral("Encoder"), Prefs::exportEncoder,
                           {{QStringLiteral("h264"), QStringLiteral("H.264")},
                            {QStringLiteral("hevc"), QStringLiteral("H.265")},
                            {QStringLiteral("prores"), QStringLiteral("ProRes")}});
    encoder_->setEnabled(Prefs::value(Prefs::exportFormat) != QLatin1String("gif"));
    // MP4 cannot carry ProRes: whichever was changed last wins and the other follows.
    connect(format_->popup(), &VPopup::selectionEdited, this, [this](const QVariant& value) {
        if (value.toString() == QLatin1String("mp4") && Prefs::value(Prefs::exportEncoder) == QLatin1String("prores")) {
            if (writePref(this, Prefs::exportEncoder, QStringLiteral("hevc"))) {
                encoder_->popup()->setSelection(QStringLiteral("hevc"));
            }
        }
        encoder_->setEnabled(value.toString() != QLatin1String("gif"));
    });
    connect(encoder_->popup(), &VPopup::selectionEdited, this, [this](const QVariant& value) {
        if (value.toString() == QLatin1String("prores") && Prefs::value(Prefs::exportFormat) == QLatin1String("mp4")) {
            if (writePref(this, Prefs::exportFormat, QStringLiteral("mov"))) {
                format_->popup()->setSelection(QStringLiteral("mov"));
            }
        }
    });
    video->addRow(format_);
    video->addRow(encoder_);
    VToggle* reveal = boundToggle(QStringLiteral("Show exported file in the file manager"), Prefs::revealAfterExport);
    // Unset, it follows whether this desktop has a file manager to show the export in.
    reveal->settingSwitch()->setOn(ExportPreferences::revealsAfterExport());
    video->addRow(reveal);
    addItem(video);

    auto* save = new VSection(QStringLiteral("Save"), std::nullopt);
    auto* folderBox = new QWidget;
    auto* folderLine = new QHBoxLayout(folderBox);
    folderLine->setContentsMargins(0, 0, 0, 0);
    folderLine->setSpacing(8);
    auto* folder = new VValueText(folderName(Prefs::value(Prefs::outputFolder)), false);
    folder->setToolTip(QDir::cleanPath(Prefs::expand(Prefs::value(Prefs::outputFolder))));
    folder->setAccessibleName(QStringLiteral("Output Folder"));
    auto* choose = new VButton(QStringLiteral("Choose\u2026"));
    connect(choose, &QAbstractButton::clicked, this, [this, folder] {
        if (SettingsAlerts::isHeadless()) {
            return;
        }
        const std::optional<QString> chosen =
            SettingsUtil::chooseFolder(Prefs::expand(Prefs::value(Prefs::outputFolder)), QStringLiteral("Choose"));
        if (chosen && writePref(this, Prefs::outputFolder, *chosen)) {
            folder->setText(folderName(*chosen));
            folder->setToolTip(QDir::cleanPath(Prefs::expand(*chosen)));
        }
    });
    folderLine->addWidget(folder, 1);
    folderLine->addWidget(choose);
    save->addRow(new VRow(QStringLiteral("Output Folder"), false, 36, folderBox));
    addItem(save);

    const QString naming = Prefs::value(Prefs::namingTemplate);
    auto* names = new VSection(QStringLiteral("File Naming"), ExportFileNaming::pattern(naming));
    auto* sample = new VValueRow(
        QStringLiteral("Sample Output Name"),
        ExportFileNaming::name(naming, sampleTarget(), QStringLiteral("My Project"), SnapshotMode::now()));
    auto* sampleText = sample->findChild<VValueText*>();
    auto* namingFooter = names->findChild<VFooter*>();
    const auto refreshSample = [sampleText, namingFooter] {
        const QString current = Prefs::value(Prefs::namingTemplate);
        if (sampleText != nullptr) {
            sampleText->setText(
                ExportFileNaming::name(current, sampleTarget(), QStringLiteral("My Project"), SnapshotMode::now()));
        }
        if (namingFooter != nullptr) {
            namingFooter->setText(ExportFileNaming::pattern(current));
        }
    };
    names->addRow(boundPicker(QStringLiteral("Naming template"), Prefs::namingTemplate,
                              {{QStringLiteral("contextual"), QStringLiteral("Contextual (App/Window & Date)")},
                               {QStringLiteral("project"), QStringLiteral("Project name")},
                               {QStringLiteral("date"), QStringLiteral("Date only")}},
                              false, refreshSample));
    names->addRow(sample);
    addItem(names);
    clock_ = new QTimer(this);
    clock_->setInterval(1000);
    connect(clock_, &QTimer::timeout, this, refreshSample);
    clock_->start();

    auto* badge = new QWidget;
    auto* badgeLayout = new QVBoxLayout(badge);
    badgeLayout->setContentsMargins(0, 0, 0, 0);
    badgeLayout->setSpacing(8);
    auto* badgeTitle = new BoldHeader(QStringLiteral("Watermark"));
    badgeLayout->addWidget(badgeTitle);
    auto* card = new VCard(SettingsColors::darkCardBG(), 12);
    auto* corner = boundPicker(QStringLiteral("Corner"), Prefs::exportWatermarkCorner,
                               {{QStringLiteral("topLeft"), QStringLiteral("Top left")},
                                {QStringLiteral("topRight"), QStringLiteral("Top right")},
                                {QStringLiteral("bottomLeft"), QStringLiteral("Bottom left")},
                                {QStringLiteral("bottomRight"), QStringLiteral("Bottom right")}});
    auto* opacityBox = new QWidget;
    auto* opacityLine = new QHBoxLayout(opacityBox);
    opacityLine->setContentsMargins(0, 0, 0, 0);
    auto* opacitySlider = new VSlider(Prefs::value(Prefs::exportWatermarkOpacity), 0.2, 0.9);
    opacitySlider->setFixedWidth(140);
    opacitySlider->setAccessibleName(QStringLiteral("Opacity"));
    QLabel* opacityLabel =
        settingsLabel(opacityText(Prefs::value(Prefs::exportWatermarkOpacity)), 13, VColor::secondary());
    connect(opacitySlider, &VSlider::valueEdited, this, [this, opacityLabel](double value) {
        if (writePref(this, Prefs::exportWatermarkOpacity, value)) {
            opacityLabel->setText(opacityText(value));
        }
    });
    opacityLine->addWidget(opacitySlider);
    opacityLine->addWidget(opacityLabel);
    auto* opacity = new VRow(QStringLiteral("Opacity"), false, 36, opacityBox);
    const bool hasBadge = Prefs::value(Prefs::exportBrandWatermark);
    dim(corner, hasBadge);
    dim(opacity, hasBadge);
    card->addRow(boundToggle(QStringLiteral("Vorlen logo in exports"), Prefs::exportBrandWatermark, false,
                             [corner, opacity](bool isOn) {
                                 dim(corner, isOn);
                                 dim(opacity, isOn);
                             }));
    card->addRow(corner);
    card->addRow(opacity);
    card->addRow(boundToggle(QStringLiteral("Show animated logo ending screen"), Prefs::exportEndingScreen));
    badgeLayout->addWidget(card);
    badgeLayout->addWidget(new VFooter(QStringLiteral(
        "Optional, off by default: a small black Vorlen badge in the corner you pick. Keeping it on helps people find "
        "Vorlen \u2014 supporters may get a discount later. It shows in the editor preview while it is on, so you can "
        "place it. The ending screen is off by default.")));
    addItem(badge);

    auto* after = new VSection(QStringLiteral("After Recording"),
                               QStringLiteral("Turn this on to choose what happens when a recording finishes. Open "
                                              "Editor opens the editor directly; Save keeps the recording and shows a "
                                              "small panel to open it in the editor, show it in the file manager, copy "
                                              "the video file, or delete it."));
    auto* action = boundPicker(
        QStringLiteral("Preferred Action"), Prefs::postRecordingAction,
        {{QStringLiteral("editor"), QStringLiteral("Open Editor")}, {QStringLiteral("save"), QStringLiteral("Save")}},
        true);
    action->setEnabled(Prefs::value(Prefs::customizePostRecording));
    after->addRow(boundToggle(QStringLiteral("Customize post-recording behavior"), Prefs::customizePostRecording, false,
                              [action](bool isOn) { action->setEnabled(isOn); }));
    after->addRow(action);
    addItem(after);
}

} // namespace vorlen
