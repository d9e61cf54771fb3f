#include "Editor/ExportSheet/ExportSendToSection.h"

#include "Design/Theme.h"
#include "Editor/ExportSheet/ExportFormControls.h"

#include <QLabel>

namespace vorlen {

ExportSendToSection::ExportSendToSection(ExportSheetState& state) : ExportFormSection(state)
{
    row_ =
        addRow(QStringLiteral("Send to"),
               ExportFormControls::textLabel(QStringLiteral("Final Cut Pro \u00B7 DaVinci Resolve \u00B7 Premiere Pro"),
                                             12.5, Theme::text(), nullptr, QFont::Medium));
}

void ExportSendToSection::refresh()
{
    row_->setVisible(state_.nle());
}

} // namespace vorlen
