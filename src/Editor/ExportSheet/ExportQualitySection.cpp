#include "Editor/ExportSheet/ExportQualitySection.h"

#include "Design/Theme.h"
#include "Editor/ExportSheet/ExportFormControls.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vorlen {

using namespace ExportFormControls;

ExportQualitySection::ExportQualitySection(ExportSheetState& state) : ExportFormSection(state)
{
    auto* qualityBox = new QWidget;
    auto* qualityColumn = new QVBoxLayout(qualityBox);
    qualityColumn->setContentsMargins(0, 0, 0, 0);
    qualityColumn->setSpacing(4);
    quality_ = picker(QStringLiteral("Quality"), enumEntries<ExportQuality>(kExportQualities));
    connect(quality_, &QComboBox::activated, this, [this](int index) {
        state_.setQuality(*fromRawValue<ExportQuality>(quality_->itemData(index).toString()));
    });
    qualityText_ = textLabel(QString(), 11.5, Theme::textSecondary());
    qualityColumn->addWidget(quality_, 0, Qt::AlignLeft);
    qualityColumn->addWidget(qualityText_);
    qualityRow_ = addRow(QStringLiteral("Quality"), qualityBox);

    frameRate_ = picker(QStringLiteral("Frame rate"), numberEntries({24, 25, 30, 50, 60}, QStringLiteral(" fps")));
    connect(frameRate_, &QComboBox::activated, this,
            [this](int index) { state_.setFrameRate(frameRate_->itemData(index).toDouble()); });
    auto* frameRateBox = new QWidget;
    auto* frameRateLine = new QHBoxLayout(frameRateBox);
    frameRateLine->setContentsMargins(0, 0, 0, 0);
    frameRateLine->addWidget(frameRate_);
    frameRateLine->addStretch();
    frameRateRow_ = addRow(QStringLiteral("Frame rate"), frameRateBox);

    auto* colorBox = new QWidget;
    auto* colorColumn = new QVBoxLayout(colorBox);
    colorColumn->setContentsMargins(0, 0, 0, 0);
    colorColumn->setSpacing(4);
    color_ = picker(QStringLiteral("Color"), enumEntries<ExportColor>(kExportColors));
    connect(color_, &QComboBox::activated, this,
            [this](int index) { state_.setColor(*fromRawValue<ExportColor>(color_->itemData(index).toString())); });
    colorText_ = textLabel(QString(), 11.5, Theme::textSecondary());
    colorColumn->addWidget(color_, 0, Qt::AlignLeft);
    colorColumn->addWidget(colorText_);
    colorRow_ = addRow(QStringLiteral("Color"), colorBox);
}

void ExportQualitySection::refresh()
{
    const ExportOptions& options = state_.options();
    const bool video = !state_.nle() && options.kind == ExportKind::video;
    const bool mp4 = options.format == ExportFormat::mp4H264 || options.format == ExportFormat::mp4HEVC;
    frameRateRow_->setVisible(video);
    colorRow_->setVisible(video);
    qualityRow_->setVisible(video && mp4);
    selectData(quality_, rawValue(options.quality));
    qualityText_->setText(detail(options.quality));
    selectData(frameRate_, options.frameRate);
    selectData(color_, rawValue(options.color));
    colorText_->setText(options.color == ExportColor::srgb
                            ? QStringLiteral("Exact colours in common players and browsers, for files you share as "
                                             "they are.")
                            : detail(options.color));
}

} // namespace vorlen
