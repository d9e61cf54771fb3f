#include "Editor/ExportSheet/ExportErrorBar.h"

#include "Design/SpokenLabel.h"
#include "Design/Theme.h"
#include "Editor/ExportSheet/ExportFormControls.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace vorlen {

ExportErrorBar::ExportErrorBar(ExportSheetState& state) : ExportFormSection(state)
{
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(24, 6, 24, 8);
    line->setSpacing(12);
    error_ = new SpokenLabel;
    error_->setObjectName(QStringLiteral("exportError"));
    error_->setFont(Theme::font(12, QFont::Normal));
    error_->setStyleSheet(QStringLiteral("color: %1;").arg(ExportFormControls::colorName(Theme::danger())));
    error_->setWordWrap(true);
    retry_ = new QPushButton(QStringLiteral("Retry"));
    retry_->setAccessibleName(QStringLiteral("Retry upload"));
    connect(retry_, &QPushButton::clicked, this, [this] { state_.retryUpload(); });
    line->addWidget(error_, 1);
    line->addWidget(retry_, 0, Qt::AlignTop);
}

void ExportErrorBar::refresh()
{
    setVisible(state_.error().has_value());
    error_->setSpokenText(state_.error().value_or(QString()));
    retry_->setVisible(state_.canRetryUpload());
}

} // namespace vorlen
