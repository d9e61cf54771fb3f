#include "Editor/ExportSheet/ExportHandOffSection.h"

#include "Design/Theme.h"
#include "Editor/ExportSheet/ExportFormControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vorlen {

using namespace ExportFormControls;

ExportHandOffSection::ExportHandOffSection(ExportSheetState& state) : ExportFormSection(state)
{
    auto* timelinesBox = new QWidget;
    auto* timelinesColumn = new QVBoxLayout(timelinesBox);
    timelinesColumn->setContentsMargins(0, 0, 0, 0);
    timelinesColumn->setSpacing(6);
    for (const NLEFormat format : {NLEFormat::fcpxml, NLEFormat::otio, NLEFormat::xmeml}) {
        auto* toggle = new QCheckBox(title(format) + QStringLiteral("   ") + apps(format));
        toggle->setAccessibleName(title(format));
        connect(toggle, &QCheckBox::clicked, this, [this, format](bool on) { state_.setNLEFormat(format, on); });
        timelinesColumn->addWidget(toggle);
        formatToggles_.emplace_back(format, toggle);
    }
    timelinesRow_ = addRow(QStringLiteral("Timelines"), timelinesBox);

    auto* layersBox = new QWidget;
    auto* layersColumn = new QVBoxLayout(layersBox);
    layersColumn->setContentsMargins(0, 0, 0, 0);
    layersColumn->setSpacing(6);
    cursorLayer_ = new QCheckBox(QStringLiteral("Cursor   ProRes 4444 + alpha, frame-for-frame with the screen"));
    cursorLayer_->setAccessibleName(QStringLiteral("Cursor"));
    connect(cursorLayer_, &QCheckBox::clicked, this, [this](bool on) { state_.setCursorLayer(on); });
    cameraLayer_ = new QCheckBox;
    cameraLayer_->setAccessibleName(QStringLiteral("Camera"));
    connect(cameraLayer_, &QCheckBox::clicked, this, [this](bool on) { state_.setCameraLayer(on); });
    layersColumn->addWidget(cursorLayer_);
    layersColumn->addWidget(cameraLayer_);
    layersColumn->addWidget(
        textLabel(QStringLiteral("Plus the screen as recorded, background / shadow / corner stills, "
                                 "mic \u00B7 system \u00B7 music WAV stems, captions as titles + "
                                 "SRT. Zooms become keyframes."),
                  11.5, Theme::textSecondary()));
    layersRow_ = addRow(QStringLiteral("Layers"), layersBox);

    auto* sequenceBox = new QWidget;
    auto* sequenceLine = new QHBoxLayout(sequenceBox);
    sequenceLine->setContentsMargins(0, 0, 0, 0);
    sequenceLine->setSpacing(10);
    resolution_ = picker(QStringLiteral("Sequence resolution"), enumEntries<ExportResolution>(kExportResolutions));
    connect(resolution_, &QComboBox::activated, this, [this](int index) {
        state_.setNLEResolution(*fromRawValue<ExportResolution>(resolution_->itemData(index).toString()));
    });
    frameRate_ =
        picker(QStringLiteral("Sequence frame rate"), numberEntries({24, 25, 30, 50, 60}, QStringLiteral(" fps")));
    connect(frameRate_, &QComboBox::activated, this,
            [this](int index) { state_.setNLEFrameRate(frameRate_->itemData(index).toDouble()); });
    size_ = textLabel(QString(), 11.5, Theme::textSecondary());
    size_->setWordWrap(false);
    sequenceLine->addWidget(resolution_);
    sequenceLine->addWidget(frameRate_);
    sequenceLine->addWidget(size_);
    sequenceLine->addStretch();
    sequenceRow_ = addRow(QStringLiteral("Sequence"), sequenceBox);
}

void ExportHandOffSection::refresh()
{
    for (QWidget* each : {timelinesRow_, layersRow_, sequenceRow_}) {
        each->setVisible(state_.nle());
    }
    const NLEOptions& options = state_.nleOptions();
    for (const auto& [format, toggle] : formatToggles_) {
        toggle->setChecked(options.has(format));
    }
    cursorLayer_->setChecked(options.cursorLayer);
    const Project& project = state_.source().project;
    cameraLayer_->setChecked(options.cameraLayer);
    cameraLayer_->setEnabled(project.recording && project.recording->cameraFile.has_value());
    cameraLayer_->setText(project.camera.removeBackground
                              ? QStringLiteral("Camera   ProRes 4444 + alpha, background removed")
                              : QStringLiteral("Camera   ProRes 4444 + alpha, bubble shape"));
    selectData(resolution_, rawValue(options.resolution));
    selectData(frameRate_, options.frameRate);
    size_->setText(state_.nleSizeText());
}

} // namespace vorlen
