#include "Editor/ExportSheet/ExportAudioSection.h"

#include "Design/Theme.h"
#include "Editor/ExportSheet/ExportFormControls.h"

#include <QLabel>

namespace vorlen {

ExportAudioSection::ExportAudioSection(ExportSheetState& state) : ExportFormSection(state)
{
    row_ = addRow(QStringLiteral("Format"),
                  ExportFormControls::textLabel(QStringLiteral("AAC (.m4a), mixed with the same volumes, fades, "
                                                               "enhancement and ducking as the video."),
                                                11.5, Theme::textSecondary()));
}

void ExportAudioSection::refresh()
{
    row_->setVisible(!state_.nle() && state_.options().kind == ExportKind::audio);
}

} // namespace vorlen
