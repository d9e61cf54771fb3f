#include "Editor/ExportSheet/ExportRangeSection.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace vorlen {

ExportRangeSection::ExportRangeSection(ExportSheetState& state) : ExportFormSection(state)
{
    auto* box = new QWidget;
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    fullRange_ = new QPushButton;
    fullRange_->setCheckable(true);
    fullRange_->setAccessibleName(QStringLiteral("Full timeline"));
    inOutRange_ = new QPushButton;
    inOutRange_->setCheckable(true);
    inOutRange_->setAccessibleName(QStringLiteral("In/Out"));
    connect(fullRange_, &QPushButton::clicked, this, [this] { state_.setUseInOut(false); });
    connect(inOutRange_, &QPushButton::clicked, this, [this] { state_.setUseInOut(true); });
    line->addWidget(fullRange_);
    line->addWidget(inOutRange_);
    line->addStretch();
    row_ = addRow(QStringLiteral("Range"), box);
}

void ExportRangeSection::refresh()
{
    row_->setVisible(state_.nle() || state_.options().kind != ExportKind::subtitles);
    fullRange_->setText(QStringLiteral("Full timeline  ") + state_.fullRangeDetail());
    inOutRange_->setText(QStringLiteral("In/Out  ") + state_.inOutRangeDetail());
    fullRange_->setChecked(!state_.options().useInOut);
    inOutRange_->setChecked(state_.options().useInOut);
    inOutRange_->setEnabled(state_.hasInOutPoints());
}

} // namespace vorlen
