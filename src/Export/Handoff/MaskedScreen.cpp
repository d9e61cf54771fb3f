/*
 * Decodes a recording frame by frame, paints the project's masks into each picture and hands it on
 * to a movie writer before the next one is read. The writer's size, frame rate and clock come from
 * the source track, so the reader is opened first. Presentation times are whole ticks of one time
 * scale and have to rise strictly. Once the writer is open, the early exits of the loop and the
 * exit for a recording without pictures cancel it before returning.
 */
#include "Export/Handoff/MaskedScreen.h"

#include "Core/Document/Project.h"
#include "Export/Exporter.h"
#include "Platform/Media/MediaProbe.h"
#include "Platform/Media/MovieWriter.h"
#include "Platform/Media/VideoReader.h"
#include "Render/Redactions.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vorlen {

namespace {

constexpr double kMaskingFirstFraction = 0.01;
constexpr double kMaskingShare = 0.15;
// Used when the track's clock is not a plain fraction of a second.
constexpr std::int64_t kMaskingFallbackTimeScale = 90000;
// The frame rate the encoder is tuned for when the track states none.
constexpr double kMaskingFallbackFrameRate = 60;

// The denominator alone serves as ticks per second: a time base of 1/600 gives 600, and 1001/30000
// gives 30000 with one unit lasting 1001 ticks. A denominator outside 1 to 10000000 takes the
// fallback.
std::int64_t maskingTimeScale(const VideoTrackInfo& track)
{
    if (track.timeBaseNumerator >= 1 && track.timeBaseDenominator >= 1 && track.timeBaseDenominator <= 10000000) {
        return track.timeBaseDenominator;
    }
    return kMaskingFallbackTimeScale;
}

// HEVC needs even sizes; the extra row or column stays black.
QImage maskingEvenSized(QImage image, QSize size)
{
    if (image.size() == size) {
        return image;
    }
    QImage padded(size, QImage::Format_ARGB32_Premultiplied);
    padded.fill(Qt::black);
    for (int y = 0; y < image.height(); ++y) {
        // Copies row by row because the two images may have different line strides. The count
        // assumes four bytes a pixel and an image no larger than the padded size.
        std::copy_n(image.constScanLine(y), image.width() * 4, padded.scanLine(y));
    }
    return padded;
}

} // namespace

QString maskingProgressLabel()
{
    return QStringLiteral("Masking secrets in the recording");
}

Result<void> writeMaskedScreen(const QString& source, const QString& destination, const Project& project,
                               const std::function<bool()>& isCancelled,
                               const std::function<void(double, const QString&)>& progress)
{
    const Result<MediaInfo> info = probeMedia(source);
    if (!info) {
        return info.error();
    }
    if (info->videoTracks.empty()) {
        return ExportError::failed(QStringLiteral("The recording has no video"));
    }
    Result<VideoReader> reader = VideoReader::open(source, 0, VideoReader::kStraightThroughThreads);
    if (!reader) {
        return reader.error();
    }
    const VideoTrackInfo& track = reader->track();
    const QSize shown = reader->outputSize();
    // Rounds each side up to an even number: 1365 becomes 1366, while 1366 stays.
    const QSize encoded((shown.width() + 1) / 2 * 2, (shown.height() + 1) / 2 * 2);
    // The lower bound keeps the progress division in the loop from dividing by zero when the probe
    // reports no length.
    const double durationSeconds = std::max(info->durationSeconds, 0.001);
    const std::int64_t timeScale = maskingTimeScale(track);

    MovieWriterSettings settings;
    settings.container = MovieWriterSettings::Container::mov;
    settings.videoCodec = MovieWriterSettings::VideoCodec::hevc;
    settings.width = encoded.width();
    settings.height = encoded.height();
    settings.frameRate = track.nominalFrameRate > 0 ? track.nominalFrameRate : kMaskingFallbackFrameRate;
    settings.quality = 0.9;
    settings.videoTimeScale = timeScale;
    settings.fastStart = false;
    MovieWriter writer;
    if (Result<void> opened = writer.open(destination, settings); !opened) {
        return opened.error();
    }

    // Starting at -1 lets the first frame land on tick 0, and a value still negative after the
    // loop means that nothing was decoded.
    std::int64_t lastPts = -1;
    double endSeconds = 0;
    int reportedPerMille = -1;
    while (true) {
        if (isCancelled && isCancelled()) {
            writer.cancel();
            return ExportError::cancelled();
        }
        Result<std::optional<VideoFrame>> next = reader->nextFrame();
        if (!next) {
            writer.cancel();
            return next.error();
        }
        if (!next->has_value()) {
            break;
        }
        VideoFrame& frame = **next;
        // Has to come before appendVideo: what the image holds at that point is what gets encoded.
        Redactions::applyRedactions(frame.image, project, frame.timeSeconds);
        // Frames come in presentation order; a tie after rounding (a clock finer than the track's) moves one tick.
        const std::int64_t pts =
            std::max<std::int64_t>(std::llround(std::max(frame.timeSeconds, 0.0) * double(timeScale)), lastPts + 1);
        if (Result<void> appended = writer.appendVideo(maskingEvenSized(std::move(frame.image), encoded), pts);
            !appended) {
            writer.cancel();
            return appended.error();
        }
        lastPts = pts;
        endSeconds = std::max(endSeconds, frame.timeSeconds + std::max(frame.durationSeconds, 0.0));
        const double fraction = std::min(frame.timeSeconds / durationSeconds, 1.0);
        // Limits reports to one per thousandth: at 2.5 s of 10 s the fraction is 0.25, the step
        // 250 and the reported value 0.0475.
        const int perMille = int(std::floor(fraction * 1000));
        if (progress && perMille != reportedPerMille) {
            reportedPerMille = perMille;
            progress(kMaskingFirstFraction + kMaskingShare * fraction, maskingProgressLabel());
        }
    }
    if (lastPts < 0) {
        writer.cancel();
        return ExportError::failed(QStringLiteral("Could not read the recording"),
                                   QStringLiteral("no picture could be decoded from %1").arg(source));
    }
    const std::int64_t endPts = std::llround(std::max(durationSeconds, endSeconds) * double(timeScale));
    // The end lies at least one tick past the last frame, so that frame keeps a length above zero
    // even if the stated durations stop short.
    return writer.finish(std::max(endPts, lastPts + 1));
}

} // namespace vorlen
