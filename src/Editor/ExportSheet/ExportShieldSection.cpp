#include "Editor/ExportSheet/ExportShieldSection.h"

#include "Editor/ExportSheet/ShieldExportNotice.h"

#include <QVBoxLayout>

#include <utility>

namespace vorlen {

ExportShieldSection::ExportShieldSection(ExportSheetState& state, EditorModel& model, std::function<void()> onReview)
    : ExportFormSection(state)
{
    notice_ = new ShieldExportNotice(model, std::move(onReview));
    column().addWidget(notice_);
    connect(notice_, &ShieldExportNotice::cardChanged, this, &ExportShieldSection::refresh);
}

void ExportShieldSection::refresh()
{
    // With nothing to say the section takes no room in the form.
    setVisible((state_.options().kind == ExportKind::video || state_.options().kind == ExportKind::gif) &&
               notice_->shown().has_value());
}

} // namespace vorlen
