#include "Editor/ExportSheet/ExportSizeSection.h"

#include "Design/Theme.h"
#include "Editor/ExportSheet/ExportFormControls.h"

#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

namespace vorlen {

using namespace ExportFormControls;

ExportSizeSection::ExportSizeSection(ExportSheetState& state) : ExportFormSection(state)
{
    auto* box = new QWidget;
    auto* boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(0, 0, 0, 0);
    boxColumn->setSpacing(4);
    resolution_ = picker(QStringLiteral("Resolution"), enumEntries<ExportResolution>(kExportResolutions));
    connect(resolution_, &QComboBox::activated, this, [this](int index) {
        state_.setResolution(*fromRawValue<ExportResolution>(resolution_->itemData(index).toString()));
    });
    description_ = textLabel(QString(), 11.5, Theme::textSecondary());
    description_->setAccessibleName(QStringLiteral("Resolution description"));
    warnings_ = new QWidget;
    auto* warningsLayout = new QVBoxLayout(warnings_);
    warningsLayout->setContentsMargins(0, 0, 0, 0);
    boxColumn->addWidget(resolution_, 0, Qt::AlignLeft);
    boxColumn->addWidget(description_);
    boxColumn->addWidget(warnings_);
    row_ = addRow(QStringLiteral("Resolution"), box);
}

void ExportSizeSection::refresh()
{
    const ExportOptions& options = state_.options();
    row_->setVisible(!state_.nle() && options.kind == ExportKind::video);
    selectData(resolution_, rawValue(options.resolution));
    description_->setText(state_.resolutionDescription());
    qDeleteAll(warnings_->findChildren<QLabel*>(Qt::FindDirectChildrenOnly));
    for (const QString& warning : state_.resolutionWarnings()) {
        warnings_->layout()->addWidget(dotLabel(warning, warnings_));
    }
}

} // namespace vorlen
