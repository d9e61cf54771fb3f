#include "Editor/ExportSheet/ExportShieldSection.h"

#include "Editor/ExportSheet/ShieldExportNotice.h"

#include <QVBoxLayout>

#include <utility>

namespace vorlen {

ExportShieldSection::ExportShieldSection(ExportSheetState& state, EditorModel& model, std::function<void()> onReview)
    : ExportFormSection(state)
{
    column().addWidget(new ShieldExportNotice(model, std::move(onReview)));
}

void ExportShieldSection::refresh()
{
    setVisible(state_.options().kind == ExportKind::video || state_.options().kind == ExportKind::gif);
}

} // namespace vorlen
