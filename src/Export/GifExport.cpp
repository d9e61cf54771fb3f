#include "Export/GifExport.h"

#include "Export/Exporter.h"
#include "Platform/Media/GifWriter.h"
#include "Render/Composition/VideoCompositor.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <future>
#include <optional>

namespace vorlen {

namespace {

// A source movie that could not be read, as an export failure: the frames would go on without its picture, and
// the GIF would be reported complete.
std::optional<Error> readingFailure(const RenderWarnings& renderWarnings)
{
    for (const RenderWarning& warning : renderWarnings.items()) {
        if (warning.kind == RenderWarning::Kind::unreadableVideo) {
            return ExportError::failed(
                QStringLiteral("Reading failed: %1 could not be read.").arg(quotedForMessage(warning.subject)),
                warning.message);
        }
    }
    return std::nullopt;
}

double wholeEven(double pixels)
{
    const double whole = std::trunc(pixels);
    return whole - std::fmod(whole, 2.0);
}

QString describe(const Error& error)
{
    return error.detail.isEmpty() ? error.message : error.message + QStringLiteral(" (") + error.detail + u')';
}

} // namespace

Result<void> GifExport::checkOptions(double gifWidth, double gifFPS)
{
    if (!(gifFPS >= kMinFrameRate && gifFPS <= kMaxFrameRate)) {
        return Error::make(Error::Code::invalidArgument,
                           QStringLiteral("The GIF frame rate must be between %1 and %2 frames per second.")
                               .arg(kMinFrameRate)
                               .arg(kMaxFrameRate));
    }
    if (!(std::isfinite(gifWidth) && gifWidth >= 2)) {
        return Error::make(Error::Code::invalidArgument, QStringLiteral("The GIF width must be at least 2 pixels."));
    }
    return {};
}

QSizeF GifExport::frameSize(const QSizeF& canvas, double gifWidth)
{
    const double width = std::min(canvas.width(), gifWidth);
    const double height = canvas.height() * width / canvas.width();
    return QSizeF(wholeEven(width), wholeEven(height));
}

std::int64_t GifExport::frameCount(MediaTicks durationTicks, double gifFPS)
{
    const double frames = std::ceil(secondsFromTicks(durationTicks) * gifFPS);
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(frames));
}

MediaTicks GifExport::frameOffset(std::int64_t frameIndex, double gifFPS)
{
    return ticksFromSeconds(double(frameIndex) / gifFPS);
}

Result<void> Exporter::exportGIF(const QString& destination, const ExportProgress& progress)
{
    const double fps = options().gifFPS;
    if (auto checked = GifExport::checkOptions(options().gifWidth, fps); !checked) {
        return checked;
    }
    const QSizeF source = project().recording ? project().recording->pixelSize() : QSizeF();
    const QSizeF canvas = project().canvas.size(source);
    auto built = makeComposition(GifExport::frameSize(canvas, options().gifWidth), fps, {}, false, true);
    if (!built) {
        return built.error();
    }
    const std::shared_ptr<const Composition> composition = built->composition;
    addWarnings(composition->warnings);

    const ExportRange range = rangeIn(*composition);
    const std::int64_t frameCount = GifExport::frameCount(range.duration, fps);
    // Only frames that start inside the range are taken: an empty range has none.
    std::int64_t framesTaken = 0;
    while (framesTaken < frameCount && GifExport::frameOffset(framesTaken, fps) < range.duration) {
        ++framesTaken;
    }
    if (framesTaken == 0) {
        return ExportError::failed(QStringLiteral("GIF finalize failed"),
                                   QStringLiteral("The export range holds no frame."));
    }

    GifWriter writer;
    const QSize size = composition->renderSize;
    if (auto opened = writer.open(destination, GifWriterSettings{size.width(), size.height(), fps}); !opened) {
        return ExportError::failed(QStringLiteral("Could not create GIF"), describe(opened.error()));
    }

    VideoCompositor compositor(composition);
    const auto renderFrame = [&](std::int64_t frameIndex) {
        return compositor.render(range.start + GifExport::frameOffset(frameIndex, fps));
    };
    // Frame k + 1 is drawn while frame k is quantised and written.
    QImage current = renderFrame(0);
    for (std::int64_t k = 0; k < framesTaken; ++k) {
        if (std::optional<Error> failure = readingFailure(compositor.warnings())) {
            writer.cancel();
            addWarnings(compositor.warnings());
            return *failure;
        }
        if (cancelled()) {
            writer.cancel();
            return ExportError::cancelled();
        }
        std::future<QImage> next;
        if (k + 1 < framesTaken) {
            next = std::async(std::launch::async, renderFrame, k + 1);
        }
        Result<void> appended = writer.appendFrame(current);
        if (next.valid()) {
            current = next.get();
        }
        if (!appended) {
            writer.cancel();
            return appended;
        }
        if (progress) {
            progress(std::min(double(k + 1) / double(frameCount), kMaxProgressWhileEncoding));
        }
    }
    addWarnings(compositor.warnings());
    if (cancelled()) {
        writer.cancel();
        return ExportError::cancelled();
    }
    if (auto finished = writer.finish(); !finished) {
        return ExportError::failed(QStringLiteral("GIF finalize failed"), describe(finished.error()));
    }
    if (progress) {
        progress(1.0);
    }
    return {};
}

} // namespace vorlen
