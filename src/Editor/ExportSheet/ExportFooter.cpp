#include "Editor/ExportSheet/ExportFooter.h"

#include "Design/Theme.h"
#include "Editor/ExportSheet/ExportFormControls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <optional>

namespace vorlen {

ExportFooter::ExportFooter(ExportSheetState& state) : ExportFormSection(state)
{
    setFixedHeight(60);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(24, 0, 24, 0);
    summary_ = ExportFormControls::textLabel(QString(), 12, Theme::textSecondary());
    summary_->setAccessibleName(QStringLiteral("Summary"));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    connect(cancel, &QPushButton::clicked, this, &ExportFooter::cancelClicked);
    exportButton_ = new QPushButton;
    exportButton_->setDefault(true);
    exportButton_->setAutoDefault(true);
    exportButton_->setFixedHeight(32);
    exportButton_->setStyleSheet(QStringLiteral("QPushButton { background: #F2F2F4; color: black; border: none;"
                                                " border-radius: 8px; padding: 0 16px; font-size: 13px;"
                                                " font-weight: 600; }"
                                                "QPushButton:disabled { background: rgba(242,242,244,0.4);"
                                                " color: rgba(0,0,0,0.4); }"));
    connect(exportButton_, &QPushButton::clicked, this, &ExportFooter::exportClicked);
    line->addWidget(summary_, 1);
    line->addWidget(cancel);
    line->addWidget(exportButton_);
}

void ExportFooter::refresh()
{
    summary_->setText(state_.summary());
    // "&" would mark a mnemonic ("Export & share" showed as "Export _share").
    exportButton_->setText(QString(state_.exportButtonTitle()).replace(QLatin1Char('&'), QStringLiteral("&&")));
    exportButton_->setAccessibleName(state_.exportButtonTitle());
    const std::optional<QString> nothing = state_.nothingToExport();
    exportButton_->setEnabled(!nothing);
    exportButton_->setToolTip(nothing.value_or(QString()));
}

bool ExportFooter::canExport() const
{
    return exportButton_->isEnabled();
}

} // namespace vorlen
