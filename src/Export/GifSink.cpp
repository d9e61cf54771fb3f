/*
 * Turns the GIF options into a plan of size, rate and frame times, then passes the finished frames
 * it is handed to a GIF writer. plan() comes first and refuses bad options. open() then needs the
 * composition in its stream, and appendVideo() feeds the writer until finish() or cancel() ends
 * the file.
 */
#include "Export/GifSink.h"

#include "Export/Exporter.h"
#include "Export/GifExport.h"

namespace vorlen {

namespace {

QString describe(const Error& error)
{
    return error.detail.isEmpty() ? error.message : error.message + QStringLiteral(" (") + error.detail + u')';
}

} // namespace

GifSink::GifSink(const Project& project, ExportOptions options) : project_(project), options_(std::move(options)) {}

Result<ExportSink::Plan> GifSink::plan() const
{
    const double fps = options_.gifFPS;
    if (auto checked = GifExport::checkOptions(options_.gifWidth, fps); !checked) {
        return checked.error();
    }
    const QSizeF source = project_.recording ? project_.recording->pixelSize() : QSizeF();
    const QSizeF canvas = project_.canvas.size(source);
    Plan plan;
    plan.composition = ExportComposition::Request{GifExport::frameSize(canvas, options_.gifWidth), fps, false, true};
    // Only frames that start inside the range are taken: an empty range has none.
    plan.frameCount = [fps](const ExportRange& range, const Composition&) {
        const std::int64_t frameCount = GifExport::frameCount(range.duration, fps);
        std::int64_t taken = 0;
        // The count rounds up while offsets round to whole ticks, so the last counted frame can
        // land on the range's end. At 11 fps a range of 4364 ticks counts 2 frames, but frame 1
        // starts at tick 4364, so only 1 is taken.
        while (taken < frameCount && GifExport::frameOffset(taken, fps) < range.duration) {
            ++taken;
        }
        return taken;
    };
    plan.frameOffset = [fps](std::int64_t index, const Composition&) { return GifExport::frameOffset(index, fps); };
    plan.emptyRange =
        ExportError::failed(QStringLiteral("GIF finalize failed"), QStringLiteral("The export range holds no frame."));
    return plan;
}

Result<void> GifSink::open(const QString& destination, const Stream& stream)
{
    const QSize size = stream.composition->renderSize;
    if (auto opened = writer_.open(destination, GifWriterSettings{size.width(), size.height(), options_.gifFPS});
        !opened) {
        return ExportError::failed(QStringLiteral("Could not create GIF"), describe(opened.error()));
    }
    return {};
}

Result<void> GifSink::appendVideo(const QImage& frame)
{
    // Unlike the errors of open() and finish(), the writer's error goes back unwrapped.
    return writer_.appendFrame(frame);
}

Result<void> GifSink::finish()
{
    if (auto finished = writer_.finish(); !finished) {
        return ExportError::failed(QStringLiteral("GIF finalize failed"), describe(finished.error()));
    }
    return {};
}

void GifSink::cancel()
{
    writer_.cancel();
}

} // namespace vorlen
