/*
 * Connects the general export process to a movie file writer. plan() states what to render and how
 * frames are counted and timed, and open() hands the writer its destination and settings. Frames,
 * sound, finish and cancel are then passed straight on to that writer, whose results are returned
 * unchanged.
 */
#include "Export/MovieSink.h"

#include "Export/VideoExport.h"

namespace vorlen {

MovieSink::MovieSink(const Project& project, ExportOptions options) : project_(project), options_(std::move(options)) {}

Result<ExportSink::Plan> MovieSink::plan() const
{
    // Without a recording the builder refuses the project; any valid size lets it say so.
    const QSizeF recordingSize = project_.recording ? project_.recording->pixelSize() : QSizeF(1920, 1080);
    Plan plan;
    plan.composition = ExportComposition::Request{options_.outputSize(project_.canvas.size(recordingSize)),
                                                  options_.frameRate, true, false};
    plan.usesSpeech = true;
    // Counts with the composition's frame rate, not the one in the options. Neither function
    // captures the sink, so the plan can be used without it.
    plan.frameCount = [](const ExportRange& range, const Composition& composition) {
        return VideoExport::frameCount(range.duration, composition.frameRate);
    };
    plan.frameOffset = [](std::int64_t index, const Composition& composition) { return composition.frameTime(index); };
    plan.emptyRange = Error::make(Error::Code::generic,
                                  QStringLiteral("The project's timeline is empty; there is nothing to export."));
    plan.progressByFrameTime = true;
    plan.takesAudio = true;
    return plan;
}

// The destination plays no part in the settings. Size and rate come from the composition, the rest
// from the options.
MovieWriterSettings MovieSink::settings(const QString&, const Stream& stream) const
{
    MovieWriterSettings settings = VideoExport::writerSettings(options_, stream.composition->renderSize,
                                                               stream.composition->frameRate, stream.withAudio);
    // Set afterwards because writerSettings() isn't given this flag.
    settings.isSizeSample = stream.isSizeSample;
    return settings;
}

Result<void> MovieSink::open(const QString& destination, const Stream& stream)
{
    return writer_.open(destination, settings(destination, stream));
}

Result<void> MovieSink::appendVideo(const QImage& frame)
{
    return writer_.appendVideo(frame);
}

// Converts a frame without appending it; the picture is handed over later through appendPicture().
Result<VideoPicture> MovieSink::convertVideo(const QImage& frame) const
{
    return writer_.convertVideo(frame);
}

Result<void> MovieSink::appendPicture(VideoPicture picture)
{
    return writer_.appendVideo(std::move(picture));
}

Result<void> MovieSink::appendAudio(const float* samples, std::int64_t frames)
{
    return writer_.appendAudio(samples, frames);
}

Result<void> MovieSink::finish()
{
    return writer_.finish();
}

void MovieSink::cancel()
{
    writer_.cancel();
}

} // namespace vorlen
