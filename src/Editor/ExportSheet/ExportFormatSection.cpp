#include "Editor/ExportSheet/ExportFormatSection.h"

#include "Design/Editor/OptionPickers.h"
#include "Design/Theme.h"
#include "Editor/ExportSheet/ExportFormControls.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

namespace vorlen {

using namespace ExportFormControls;

ExportFormatSection::ExportFormatSection(ExportSheetState& state) : ExportFormSection(state)
{
    auto* box = new QWidget;
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    codec_ = picker(QStringLiteral("Codec"), {});
    for (const ExportFormat format : kExportFormats) {
        codec_->addItem(shortName(format), rawValue(format));
    }
    connect(codec_, &QComboBox::activated, this,
            [this](int index) { state_.setFormat(*fromRawValue<ExportFormat>(codec_->itemData(index).toString())); });
    container_ = new ChipPicker({{false, QStringLiteral("MP4")}, {true, QStringLiteral("MOV")}}, false, 26);
    container_->setAccessibleName(QStringLiteral("Container"));
    container_->setFixedWidth(120);
    connect(container_, &OptionRow::selectionEdited, this,
            [this](const QVariant& value) { state_.setMovContainer(value.toBool()); });
    movText_ = textLabel(QStringLiteral("MOV"), 12, Theme::textSecondary());
    line->addWidget(codec_);
    line->addWidget(container_);
    line->addWidget(movText_);
    line->addStretch();
    row_ = addRow(QStringLiteral("Format"), box);
}

void ExportFormatSection::refresh()
{
    const ExportOptions& options = state_.options();
    const bool mp4 = options.format == ExportFormat::mp4H264 || options.format == ExportFormat::mp4HEVC;
    row_->setVisible(!state_.nle() && options.kind == ExportKind::video);
    selectData(codec_, rawValue(options.format));
    container_->setVisible(mp4);
    container_->setSelection(options.movContainer);
    movText_->setVisible(!mp4);
}

} // namespace vorlen
