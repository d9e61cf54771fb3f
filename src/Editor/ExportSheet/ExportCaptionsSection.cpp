#include "Editor/ExportSheet/ExportCaptionsSection.h"

#include "Design/Theme.h"
#include "Editor/ExportSheet/ExportFormControls.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vorlen {

using namespace ExportFormControls;

ExportCaptionsSection::ExportCaptionsSection(ExportSheetState& state) : ExportFormSection(state)
{
    format_ = picker(QStringLiteral("Subtitle format"), {{QStringLiteral("SubRip (.srt)"), QStringLiteral("srt")},
                                                         {QStringLiteral("WebVTT (.vtt)"), QStringLiteral("vtt")},
                                                         {QStringLiteral("Plain text (.txt)"), QStringLiteral("txt")}});
    connect(format_, &QComboBox::activated, this,
            [this](int index) { state_.setSubtitleFormat(format_->itemData(index).toString()); });
    auto* box = new QWidget;
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(format_);
    line->addStretch();
    row_ = addRow(QStringLiteral("Format"), box);
    noCaptions_ = textLabel(QStringLiteral("No captions yet \u2014 transcribe in the Captions inspector first."), 12,
                            Theme::orange());
    column().addWidget(noCaptions_);
}

void ExportCaptionsSection::refresh()
{
    const bool subtitles = !state_.nle() && state_.options().kind == ExportKind::subtitles;
    row_->setVisible(subtitles);
    noCaptions_->setVisible(subtitles && state_.source().project.captions.segments.empty());
    selectData(format_, state_.options().subtitleFormat);
}

} // namespace vorlen
