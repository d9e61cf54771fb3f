#include "Export/AudioSink.h"

#include "Export/AudioExport.h"

namespace vorlen {

Result<ExportSink::Plan> AudioSink::plan() const
{
    Plan plan;
    plan.composition = ExportComposition::Request{QSizeF(AudioExport::kCompositionSide, AudioExport::kCompositionSide),
                                                  AudioExport::kCompositionFrameRate, false, false};
    plan.usesSpeech = true;
    plan.takesAudio = true;
    plan.needsAudio = true;
    return plan;
}

MovieWriterSettings AudioSink::settings(const QString& destination, const Stream&) const
{
    return AudioExport::writerSettings(destination, options_.audioBitrate);
}

} // namespace vorlen
