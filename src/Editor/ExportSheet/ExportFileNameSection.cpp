#include "Editor/ExportSheet/ExportFileNameSection.h"

#include "Design/Theme.h"
#include "Editor/ExportSheet/ExportFormControls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace vorlen {

ExportFileNameSection::ExportFileNameSection(ExportSheetState& state) : ExportFormSection(state)
{
    auto* box = new QWidget;
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    field_ = new QLineEdit;
    field_->setAccessibleName(QStringLiteral("File name"));
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) { state_.setFileName(text); });
    suffix_ = ExportFormControls::textLabel(QString(), 13, Theme::textSecondary());
    suffix_->setWordWrap(false);
    line->addWidget(field_, 1);
    line->addWidget(suffix_);
    row_ = addRow(QStringLiteral("File name"), box);
    title_ = row_->findChild<QLabel*>();
}

void ExportFileNameSection::refresh()
{
    if (field_->text() != state_.fileName()) {
        field_->setText(state_.fileName());
    }
    const QString title = state_.nle() ? QStringLiteral("Folder name") : QStringLiteral("File name");
    title_->setText(title);
    row_->setAccessibleName(title);
    field_->setAccessibleName(title);
    suffix_->setText(state_.nle() ? QStringLiteral("(NLE)") : QStringLiteral(".") + state_.ext());
}

} // namespace vorlen
