#include "Editor/ExportSheet/ExportWatermarkSection.h"

#include "Core/Settings/Prefs.h"
#include "Design/Theme.h"
#include "Editor/ExportSheet/ExportFormControls.h"
#include "Editor/Model/EditorModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>

namespace vorlen {

using namespace ExportFormControls;

ExportWatermarkSection::ExportWatermarkSection(ExportSheetState& state, EditorModel& model)
    : ExportFormSection(state), model_(model)
{
    auto* box = new QWidget;
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    badge_ = new QCheckBox(QStringLiteral("Vorlen badge"));
    corner_ = picker(QStringLiteral("Badge corner"), {{QStringLiteral("Top left"), QStringLiteral("topLeft")},
                                                      {QStringLiteral("Top right"), QStringLiteral("topRight")},
                                                      {QStringLiteral("Bottom left"), QStringLiteral("bottomLeft")},
                                                      {QStringLiteral("Bottom right"), QStringLiteral("bottomRight")}});
    connect(badge_, &QCheckBox::clicked, this, [this](bool on) {
        preferenceWritten(model_, Prefs::set(Prefs::exportBrandWatermark, on));
        emit refreshRequested();
    });
    connect(corner_, &QComboBox::activated, this, [this](int index) {
        if (!preferenceWritten(model_, Prefs::set(Prefs::exportWatermarkCorner, corner_->itemData(index).toString()))) {
            corner_->setCurrentIndex(std::max(0, corner_->findData(Prefs::value(Prefs::exportWatermarkCorner))));
        }
    });
    line->addWidget(badge_);
    line->addWidget(corner_);
    line->addWidget(textLabel(QStringLiteral("optional \u2014 keeping it on helps people find Vorlen"), 11.5,
                              Theme::textSecondary()),
                    1);
    row_ = addRow(QStringLiteral("Watermark"), box);
}

void ExportWatermarkSection::refresh()
{
    const ExportKind kind = state_.options().kind;
    row_->setVisible(!state_.nle() && (kind == ExportKind::video || kind == ExportKind::gif));
    const bool on = Prefs::value(Prefs::exportBrandWatermark);
    badge_->setChecked(on);
    corner_->setEnabled(on);
    selectData(corner_, Prefs::value(Prefs::exportWatermarkCorner));
}

} // namespace vorlen
