#include "Services/Shield/SecretShield.h"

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
    const double E = std::max(D - 0.02, 0.0);
    for (double& time : times) {
        time = std::isnan(time) || time < 0 ? 0 : std::min(time, E);
    }
    std::sort(times.begin(), times.end());
    std::vector<double> thinned;
    for (const double time : times) {
        if (thinned.empty() || time > thinned.back() + 0.03) {
            thinned.push_back(time);
        }
    }
    return thinned;
}

Result<AuditReport> audit(const Project& project, const std::vector<double>& times, std::optional<int> width,
                          const SecretScanOptions& options, const FrameRenderer& render,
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
    for (const Overlay& overlay : project.overlays) {
        if (!overlay.redaction) {
            continue;
        }
        if (overlay.redaction->status == RedactionStatus::rejected) {
            allowed.insert(overlay.redaction->fingerprint);
        } else {
            masks.insert(overlay.redaction->fingerprint, overlay.id);
        }
    }
    Result<std::unique_ptr<TextRecognizer>> recognizer = recognizers.make();
    if (!recognizer) {
        return recognizer.error();
    }
    AuditReport report;
    report.times = times;
    for (size_t first = 0; first < times.size(); first += kBatch) {
        const std::vector<double> batch(times.begin() + static_cast<std::ptrdiff_t>(first),
                                        times.begin() +
                                            static_cast<std::ptrdiff_t>(std::min(first + kBatch, times.size())));
        const Result<std::vector<QImage>> frames = render(batch, renderWidth);
        if (!frames) {
            return frames.error();
        }
        for (size_t i = 0; i < batch.size() && i < frames.value().size(); ++i) {
            const Result<std::vector<SecretSighting>> seen =
                SecretScanner::read(*recognizer.value(), frames.value()[i], options);
            if (!seen) {
                return Error::make(seen.error().code,
                                   QStringLiteral("Text recognition failed on the frame at %1 s, so the audit cannot "
                                                  "tell whether it is clean.")
                                       .arg(batch[i], 0, 'f', 3),
                                   seen.error().message);
            }
            for (const SecretSighting& sighting : seen.value()) {
                if (allowed.contains(sighting.fingerprint)) {
                    continue;
                }
                Leak leak{batch[i], sighting.kind, SecretDetector::mask(sighting.text, sighting.kind),
                          sighting.fingerprint, std::nullopt};
                if (const auto mask = masks.constFind(sighting.fingerprint); mask != masks.constEnd()) {
                    leak.overlayID = *mask;
                }
                report.leaks.push_back(std::move(leak));
            }
        }
    }
    report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return report;
}

} // namespace SecretShield

} // namespace vorlen
