#include "Services/Shield/SecretShield.h"

#include "Platform/Media/VideoReader.h"
#include "Render/FrameRenderer.h"
#include "Render/RenderContext.h"
#include "Services/Shield/SecretDetector.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace vorlen {

namespace SecretShield {

namespace {

constexpr size_t kBatch = 8;
// A box is cut into square tiles, each compared on its own, so a mask that misses part of its secret shows.
constexpr int kMinTileSide = 8;
// A tile of the unmasked picture whose grey levels vary less than this holds nothing legible.
constexpr double kMinDetail = 6.0;
// Correlation of a tile with the unmasked picture at or above which its text is still there.
constexpr double kLegibleCorrelation = 0.8;
// Mean absolute difference from the unmasked tile, as a share of that tile's spread, below which the tile shows
// the same picture (the encoder's noise aside).
constexpr double kMostDifference = 0.35;

std::vector<double> thinned(std::vector<double> times, double duration)
{
    const double E = std::max(duration - 0.02, 0.0);
    for (double& time : times) {
        time = std::isnan(time) || time < 0 ? 0 : std::min(time, E);
    }
    std::sort(times.begin(), times.end());
    std::vector<double> kept;
    for (const double time : times) {
        if (kept.empty() || time > kept.back() + 0.03) {
            kept.push_back(time);
        }
    }
    return kept;
}

// How a tile of the output compares with the same tile unmasked.
struct TileMatch {
    double correlation = 0; // Pearson correlation; 0 when either tile is flat
    double spread = 0;      // standard deviation of the unmasked tile's grey levels
    double difference = 0;  // mean absolute difference of the two tiles
};

TileMatch compare(const QImage& unmasked, const QImage& shown)
{
    const int w = unmasked.width();
    const int h = unmasked.height();
    double sumA = 0;
    double sumB = 0;
    double sumAA = 0;
    double sumBB = 0;
    double sumAB = 0;
    double sumDifference = 0;
    for (int y = 0; y < h; ++y) {
        const uchar* rowA = unmasked.constScanLine(y);
        const uchar* rowB = shown.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            const double va = rowA[x];
            const double vb = rowB[x];
            sumA += va;
            sumB += vb;
            sumAA += va * va;
            sumBB += vb * vb;
            sumAB += va * vb;
            sumDifference += std::abs(va - vb);
        }
    }
    const double n = static_cast<double>(w) * h;
    const double varA = std::max(sumAA / n - (sumA / n) * (sumA / n), 0.0);
    const double varB = std::max(sumBB / n - (sumB / n) * (sumB / n), 0.0);
    TileMatch match;
    match.spread = std::sqrt(varA);
    match.difference = sumDifference / n;
    if (varA >= 1e-6 && varB >= 1e-6) {
        match.correlation = (sumAB / n - (sumA / n) * (sumB / n)) / std::sqrt(varA * varB);
    }
    return match;
}

// Whether any tile of `box` in `output` still shows what `unmasked` shows there.
bool showsSecret(const QImage& output, const QImage& unmasked, const QRect& box)
{
    const QImage shown = output.copy(box).convertToFormat(QImage::Format_Grayscale8);
    const QImage source = unmasked.copy(box).convertToFormat(QImage::Format_Grayscale8);
    const int side = std::max(box.height(), kMinTileSide);
    for (int x = 0; x < box.width(); x += side) {
        int width = std::min(side, box.width() - x);
        if (width < side / 2 && x > 0) {
            // A sliver at the end is checked with the tile before it.
            x -= side - width;
            width = side;
        }
        const QRect tile(x, 0, width, box.height());
        const TileMatch match = compare(source.copy(tile), shown.copy(tile));
        // Both conditions: a zoom's motion blur smears the same streaks over a masked and an unmasked tile, which
        // then correlate, but the mask still leaves them far apart.
        if (match.spread >= kMinDetail && match.correlation >= kLegibleCorrelation &&
            match.difference < kMostDifference * match.spread) {
            return true;
        }
    }
    return false;
}

} // namespace

std::vector<double> auditTimes(const Project& project, std::optional<double> every)
{
    const double D = project.duration();
    std::vector<double> times;
    for (const Overlay& overlay : project.overlays) {
        if (!overlay.redaction || overlay.redaction->status == RedactionStatus::rejected) {
            continue;
        }
        for (const TimeRange& range : project.timelineRanges(*overlay.redaction)) {
            const double d = std::min(0.25 * (range.upper - range.lower), 0.05);
            times.push_back(range.lower + d);
            times.push_back((range.lower + range.upper) / 2);
            times.push_back(range.upper - d);
        }
    }
    if (every && *every > 0 && D > 0) {
        for (std::int64_t i = 0;; ++i) {
            const double time = static_cast<double>(i) * *every;
            if (time >= D) {
                break;
            }
            times.push_back(time);
        }
    }
    return thinned(std::move(times), D);
}

std::vector<double> checkTimes(const Project& project, std::optional<double> every)
{
    std::vector<double> times = auditTimes(project, every);
    for (const Overlay& overlay : project.overlays) {
        if (!overlay.redaction || !overlay.redaction->isMasking()) {
            continue;
        }
        const Redaction& redaction = *overlay.redaction;
        for (const RedactionKey& key : redaction.track) {
            const double seen =
                std::clamp(key.t, redaction.sourceStart, std::max(redaction.sourceStart, redaction.sourceEnd));
            for (const double time : project.timelineTimes(seen, RecordingSource{})) {
                times.push_back(time);
            }
        }
    }
    return thinned(std::move(times), project.duration());
}

MaskPlacer placer(const Project& project, const RecordingEvents& events)
{
    const auto state = std::make_shared<const RenderState>(RenderContext::makeState(project, events, nullptr));
    return [state](double time, QSize size, const Redaction& redaction) -> std::optional<QRectF> {
        const vorlen::FrameRenderer::FrameTime frame = vorlen::FrameRenderer::frameTime(*state, time);
        if (!frame.isRecordingFrame) {
            return std::nullopt;
        }
        const std::optional<QRectF> rect = redaction.rect(frame.src);
        if (!rect) {
            return std::nullopt;
        }
        return vorlen::FrameRenderer::outputRect(*state, time, size, *rect);
    };
}

Project unmaskedReference(Project project)
{
    project.overlays.clear();
    project.cursor.show = false;
    project.camera.show = false;
    project.captions.show = false;
    project.keystrokes.show = false;
    return project;
}

FrameRenderer movieFrames(const QString& path)
{
    return [path](const std::vector<double>& times, int width) -> Result<std::vector<QImage>> {
        Result<VideoReader> opened = VideoReader::open(path);
        if (!opened) {
            return opened.error();
        }
        VideoReader& reader = opened.value();
        const QSize natural = reader.outputSize();
        const int height = natural.width() > 0
                               ? static_cast<int>(std::lround(double(width) * natural.height() / natural.width()))
                               : natural.height();
        std::vector<QImage> images;
        for (const double time : times) {
            Result<std::optional<VideoFrame>> frame = reader.frameAt(time, QSize(width, height));
            if (!frame) {
                return frame.error();
            }
            if (!frame.value()) {
                break;
            }
            images.push_back(frame.value()->image.copy());
        }
        return images;
    };
}

Result<AuditReport> audit(const Project& project, const std::vector<double>& times, std::optional<int> width,
                          const SecretScanOptions& options, const AuditFrames& frames,
                          const TextRecognizerFactory& recognizers)
{
    const auto start = std::chrono::steady_clock::now();
    if (times.empty()) {
        return AuditReport{};
    }
    int renderWidth = 0;
    if (width) {
        renderWidth = *width;
    } else {
        const QSizeF source = project.recording ? project.recording->pixelSize() : QSizeF(1920, 1080);
        renderWidth = std::min(static_cast<int>(std::floor(project.canvas.size(source).width())), 3840);
    }
    QSet<QString> allowed;
    QHash<QString, QUuid> masks;
    std::vector<const Overlay*> masking;
    for (const Overlay& overlay : project.overlays) {
        if (!overlay.redaction) {
            continue;
        }
        if (overlay.redaction->status == RedactionStatus::rejected) {
            allowed.insert(overlay.redaction->fingerprint);
        } else {
            masks.insert(overlay.redaction->fingerprint, overlay.id);
            masking.push_back(&overlay);
        }
    }
    Result<std::unique_ptr<TextRecognizer>> recognizer = recognizers.make();
    if (!recognizer) {
        return recognizer.error();
    }
    const bool compares = frames.unmasked && frames.place;
    AuditReport report;
    report.times = times;
    for (size_t first = 0; first < times.size(); first += kBatch) {
        const std::vector<double> batch(times.begin() + static_cast<std::ptrdiff_t>(first),
                                        times.begin() +
                                            static_cast<std::ptrdiff_t>(std::min(first + kBatch, times.size())));
        const Result<std::vector<QImage>> output = frames.output(batch, renderWidth);
        if (!output) {
            return output.error();
        }
        std::vector<QImage> unmasked;
        if (compares && !masking.empty()) {
            Result<std::vector<QImage>> rendered = frames.unmasked(batch, renderWidth);
            if (!rendered) {
                return rendered.error();
            }
            unmasked = std::move(rendered.value());
        }
        for (size_t i = 0; i < batch.size(); ++i) {
            const double time = batch[i];
            const size_t before = report.leaks.size();
            bool unread = false;
            if (i >= output.value().size() || output.value()[i].isNull()) {
                report.unread.push_back(time);
                continue;
            }
            const QImage& picture = output.value()[i];
            const Result<std::vector<SecretSighting>> seen = SecretScanner::read(*recognizer.value(), picture, options);
            if (seen) {
                for (const SecretSighting& sighting : seen.value()) {
                    if (allowed.contains(sighting.fingerprint)) {
                        continue;
                    }
                    Leak leak{time, sighting.kind, SecretDetector::mask(sighting.text, sighting.kind),
                              sighting.fingerprint, std::nullopt};
                    if (const auto mask = masks.constFind(sighting.fingerprint); mask != masks.constEnd()) {
                        leak.overlayID = *mask;
                    }
                    report.leaks.push_back(std::move(leak));
                }
            } else {
                unread = true;
            }
            const QRect frameRect = picture.rect();
            for (const Overlay* overlay : masking) {
                const Redaction& redaction = *overlay->redaction;
                if (!compares) {
                    // Without the unmasked frame nothing shows whether this mask hides its secret.
                    const std::vector<TimeRange> ranges = project.timelineRanges(redaction);
                    unread = unread || std::any_of(ranges.begin(), ranges.end(), [&](const TimeRange& range) {
                                 return range.lower <= time && time <= range.upper;
                             });
                    continue;
                }
                const std::optional<QRectF> placed = frames.place(time, picture.size(), redaction);
                if (!placed) {
                    continue;
                }
                const QRect box = placed->toAlignedRect().intersected(frameRect);
                if (box.width() < 2 || box.height() < 2) {
                    continue;
                }
                if (i >= unmasked.size() || unmasked[i].size() != picture.size()) {
                    unread = true;
                    continue;
                }
                if (!showsSecret(picture, unmasked[i], box)) {
                    continue;
                }
                const bool alreadyRead =
                    std::any_of(report.leaks.begin() + static_cast<std::ptrdiff_t>(before), report.leaks.end(),
                                [&](const Leak& leak) { return leak.fingerprint == redaction.fingerprint; });
                if (!alreadyRead) {
                    report.leaks.push_back(Leak{time, redaction.kind, redaction.preview, redaction.fingerprint,
                                                overlay->id, Leak::Evidence::uncovered});
                }
            }
            if (unread) {
                report.unread.push_back(time);
            }
        }
    }
    report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return report;
}

} // namespace SecretShield

} // namespace vorlen
