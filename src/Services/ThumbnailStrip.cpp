#include "Services/ThumbnailStrip.h"

#include "Platform/Media/VideoReader.h"
#include "Platform/Process/AtomicFile.h"

#include <QBuffer>
#include <QDir>

#include <algorithm>
#include <cmath>

namespace vorlen {

namespace {

constexpr int kJpegQuality = 70;
constexpr double kFramesPerStrip = 120;
constexpr double kShortestStep = 0.5;

// The movie's display size scaled down (never up) to fit within 3 × height by height.
QSize thumbnailSize(const VideoTrackInfo& track, int height)
{
    const double width = track.naturalWidth;
    const double naturalHeight = track.naturalHeight;
    if (!(width > 0 && naturalHeight > 0)) {
        return QSize(3 * height, height);
    }
    const double scale = std::min({1.0, 3.0 * height / width, height / naturalHeight});
    return QSize(std::max(1, static_cast<int>(std::lround(width * scale))),
                 std::max(1, static_cast<int>(std::lround(naturalHeight * scale))));
}

std::optional<QImage> cachedImage(const QString& path)
{
    QImage image;
    if (!image.load(path, "JPG")) {
        return std::nullopt;
    }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Writes the frame's JPEG file and gives the picture that file holds, the one a later call decodes from the cache,
// so that a project draws the same filmstrip with its cache or without; the frame itself when it cannot be encoded.
QImage writeImage(const QImage& image, const QString& path)
{
    QBuffer encoded;
    encoded.open(QIODevice::WriteOnly);
    if (!image.save(&encoded, "JPG", kJpegQuality)) {
        return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    // A failed write leaves the time missing; it is generated again next time.
    (void)AtomicFile::write(path, encoded.data());
    QImage stored;
    if (!stored.loadFromData(encoded.data(), "JPG")) {
        return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    return stored.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

double ThumbnailStrip::step(double durationSeconds, std::optional<double> intervalSeconds)
{
    return intervalSeconds ? *intervalSeconds : std::max(durationSeconds / kFramesPerStrip, kShortestStep);
}

QString ThumbnailStrip::folderName(int height, double stepSeconds)
{
    // Clamped so that an absurd step still converts to an integer.
    const double hundredths = std::clamp(stepSeconds * 100, 0.0, 1e18);
    return QStringLiteral("thumbs-%1-%2").arg(height).arg(static_cast<qint64>(hundredths));
}

QString ThumbnailStrip::fileName(double timeSeconds)
{
    // QString::asprintf formats in the C locale, whatever setlocale() the application made.
    return QString::asprintf("%08.2f.jpg", timeSeconds);
}

std::vector<double> ThumbnailStrip::sampleTimes(double durationSeconds, double stepSeconds)
{
    std::vector<double> times;
    if (!(durationSeconds > 0 && std::isfinite(durationSeconds) && stepSeconds > 0 && std::isfinite(stepSeconds))) {
        return times;
    }
    for (double time = 0; time < durationSeconds; time += stepSeconds) {
        times.push_back(time);
    }
    return times;
}

std::vector<ThumbnailStrip::Frame> ThumbnailStrip::generate(const QString& moviePath, double durationSeconds,
                                                            const QString& cacheDir,
                                                            std::optional<double> intervalSeconds, int height)
{
    const double stepSeconds = step(durationSeconds, intervalSeconds);
    const std::vector<double> times = sampleTimes(durationSeconds, stepSeconds);
    if (times.empty() || height < 1) {
        return {};
    }
    const QDir folder(QDir(cacheDir).filePath(folderName(height, stepSeconds)));
    folder.mkpath(QStringLiteral("."));

    std::vector<Frame> frames;
    std::vector<double> missing;
    for (const double time : times) {
        if (std::optional<QImage> image = cachedImage(folder.filePath(fileName(time)))) {
            frames.push_back(Frame{time, std::move(*image)});
        } else {
            missing.push_back(time);
        }
    }
    if (!missing.empty()) {
        // The times go forward: few decoder threads keep up, and a project opening draws its first frame beside.
        Result<VideoReader> reader = VideoReader::open(moviePath, 0, VideoReader::kStraightThroughThreads);
        if (reader) {
            const QSize size = thumbnailSize(reader->track(), height);
            for (const double time : missing) {
                const Result<std::optional<VideoFrame>> frame = reader->frameAt(time, size);
                if (!frame || !*frame) {
                    continue;
                }
                frames.push_back(Frame{time, writeImage((*frame)->image, folder.filePath(fileName(time)))});
            }
        }
    }
    std::stable_sort(frames.begin(), frames.end(), [](const Frame& a, const Frame& b) { return a.time < b.time; });
    return frames;
}

} // namespace vorlen
