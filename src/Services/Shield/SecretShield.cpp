/*
 * Turns the findings of a screen scan, or a rectangle drawn by hand, into mask overlays of a
 * project. A scan first resolves the movie's path and then hands over to the scanner, while its
 * result is merged separately by apply(), which changes the project in place. New masks from
 * either source go through overlay(), which takes their time from the timeline and their box from
 * canvasRect(). No state is kept between calls: what one merge needs to know about an earlier one
 * is read from the project's overlays.
 */
#include "Services/Shield/SecretShield.h"

#include "Render/CanvasLayout.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <limits>

namespace vorlen {

namespace SecretShield {

namespace {

QSizeF sourceSize(const Project& project)
{
    if (project.recording) {
        return QSizeF(static_cast<double>(project.recording->pixelWidth),
                      static_cast<double>(project.recording->pixelHeight));
    }
    // Without a recording a 1920 by 1080 frame stands in, so that fractions of the frame still map
    // to pixels.
    return QSizeF(1920, 1080);
}

std::vector<TimeRange> timelineRanges(const Project& project, const Redaction& redaction)
{
    return project.timelineRanges(redaction);
}

// Masks a new scan may replace: found by a scan, not reviewed and not reshaped by the user.
bool isReplaceableScanMask(const Overlay& overlay)
{
    return overlay.redaction && overlay.redaction->origin == Redaction::Origin::scan &&
           overlay.redaction->status == RedactionStatus::pending && !overlay.redaction->userAdjusted;
}

// The user's keys stay as they are; the scan adds only the keys that fall outside their span.
std::vector<RedactionKey> keysAround(const std::vector<RedactionKey>& kept, const std::vector<RedactionKey>& found)
{
    std::vector<RedactionKey> keys = kept;
    for (const RedactionKey& key : found) {
        // The empty test comes first because front() and back() need an element. Keys on the ends
        // of the span count as inside: with kept keys at 2 and 5, found keys at 1, 3, 5 and 6 add
        // only 1 and 6.
        if (kept.empty() || key.t < kept.front().t || key.t > kept.back().t) {
            keys.push_back(key);
        }
    }
    std::stable_sort(keys.begin(), keys.end(), [](const RedactionKey& a, const RedactionKey& b) { return a.t < b.t; });
    return keys;
}

} // namespace

std::optional<QString> screenPath(const Project& project, const QString& bundle)
{
    if (!project.recording) {
        return std::nullopt;
    }
    const QString& file = project.recording->screenFile;
    if (file.startsWith(u'/')) {
        return file;
    }
    const QString folder = QDir::cleanPath(QDir(bundle).absolutePath());
    const QString joined = QDir::cleanPath(folder + u'/' + file);
    // cleanPath() has already folded any ".." away, so a prefix test is enough. The slash matters:
    // for the folder /p/demo, "../demo2/a.mov" becomes /p/demo2/a.mov, which starts with /p/demo
    // but not with /p/demo/.
    if (!joined.startsWith(folder + u'/')) {
        return std::nullopt;
    }
    // A link inside the bundle must not lead out of it either.
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    const QString canonicalFile = QFileInfo(joined).canonicalFilePath();
    // canonicalFilePath() is empty for a file that does not exist. Such a path is still returned,
    // and scan() then reports the missing file.
    if (!canonicalFile.isEmpty() && !canonicalFolder.isEmpty() && !canonicalFile.startsWith(canonicalFolder + u'/')) {
        return std::nullopt;
    }
    return joined;
}

Result<SecretScanResult> scan(const Project& project, const QString& bundle, const SecretScanOptions& options,
                              const SecretScanner::Progress& progress, const TextRecognizerFactory& recognizers,
                              const std::atomic<bool>* cancel)
{
    const std::optional<QString> movie = screenPath(project, bundle);
    if (!movie || !QFileInfo(*movie).isFile()) {
        return SecretShieldErrors::noScreenRecording();
    }
    return SecretScanner::scan(*movie, options, progress, recognizers, cancel);
}

MergeSummary apply(const SecretScanResult& result, Project& project, bool replacePending, bool autoAccept,
                   std::optional<std::pair<double, double>> scannedRange)
{
    MergeSummary summary;
    // Removal runs before matching, so a finding cannot join a dropped mask: it comes back as a
    // new one, without the old mask's style.
    if (replacePending) {
        const auto before = project.overlays.size();
        std::erase_if(project.overlays, [&](const Overlay& overlay) {
            if (!isReplaceableScanMask(overlay)) {
                return false;
            }
            if (!scannedRange) {
                return true;
            }
            // Both ends must lie in the range: after a scan of 10 to 20 s, a pending mask from 9.8
            // to 12 s stays.
            return overlay.redaction->sourceStart >= scannedRange->first &&
                   overlay.redaction->sourceEnd <= scannedRange->second;
        });
        summary.removed = static_cast<int>(before - project.overlays.size());
    }
    // Masks this call made or updated. The same secret shown twice at once (two panes, a repeated line) is two
    // findings at the same time in different places: each keeps a mask of its own, so a finding never joins a mask
    // of this call that it overlaps in time, and among earlier masks it joins the one nearest its place.
    QSet<QUuid> touched;
    for (const Redaction& found : result.redactions) {
        const QRectF place = found.bounds().value_or(QRectF());
        auto match = project.overlays.end();
        // Starts below any overlap ratio, so a mask of the same secret is taken even where the
        // boxes do not meet (ratio 0). On a tie the earlier overlay wins.
        double nearest = -1;
        for (auto o = project.overlays.begin(); o != project.overlays.end(); ++o) {
            if (!o->redaction) {
                continue;
            }
            const Redaction& existing = *o->redaction;
            const bool sameSecret =
                existing.origin == Redaction::Origin::scan && existing.fingerprint == found.fingerprint &&
                found.sourceStart <= existing.sourceEnd + 0.5 && existing.sourceStart <= found.sourceEnd + 0.5;
            // Strict, unlike the test above with its 0.5 s of tolerance: a mask ending at 4.0 s
            // and a finding starting at 4.4 s are the same secret but not at once, so they may
            // join even if this call already touched that mask.
            const bool atOnce = found.sourceStart < existing.sourceEnd && existing.sourceStart < found.sourceEnd;
            if (!sameSecret || (touched.contains(o->id) && atOnce)) {
                continue;
            }
            const double closeness = Redaction::iou(existing.bounds().value_or(QRectF()), place);
            if (closeness > nearest) {
                nearest = closeness;
                match = o;
            }
        }
        if (match != project.overlays.end()) {
            const Redaction& existing = *match->redaction;
            // Starts from the finding, so whatever is not copied back from the existing mask below
            // takes the new scan's value.
            Redaction merged = found;
            merged.status = existing.status;
            merged.style = existing.style;
            // The span becomes the union, including a short gap between the two: 2 to 4 s and 4.4
            // to 6 s give 2 to 6 s.
            merged.sourceStart = std::min(existing.sourceStart, found.sourceStart);
            merged.sourceEnd = std::max(existing.sourceEnd, found.sourceEnd);
            if (existing.userAdjusted) {
                merged.track = keysAround(existing.track, found.track);
                merged.userAdjusted = true;
            } else if (existing.sourceStart < found.sourceStart || existing.sourceEnd > found.sourceEnd) {
                // The old mask reaches beyond the finding on at least one side, so its keys are
                // still needed there: 2 to 6 s merged with 5 to 9 s keeps both tracks. A finding
                // that spans the whole old mask replaces its track instead.
                std::vector<RedactionKey> keys = existing.track;
                keys.insert(keys.end(), found.track.begin(), found.track.end());
                std::stable_sort(keys.begin(), keys.end(),
                                 [](const RedactionKey& a, const RedactionKey& b) { return a.t < b.t; });
                merged.track = std::move(keys);
            }
            // Overwrites what `existing` refers to, so everything needed from it must be read
            // before this. The overlay itself keeps its id, which `touched` relies on.
            match->redaction = std::move(merged);
            touched.insert(match->id);
            ++summary.updated;
            continue;
        }
        Redaction fresh = found;
        // Applies to new masks only; a matched one keeps the status it had, even when pending.
        if (autoAccept) {
            fresh.status = RedactionStatus::accepted;
        }
        // Later findings of this loop see the appended mask too, which is why its id is recorded.
        // Appending may invalidate iterators into the overlays, so `match` must not be used after
        // it.
        project.overlays.push_back(overlay(fresh, project));
        touched.insert(project.overlays.back().id);
        ++summary.added;
    }
    project.secretScan =
        SecretScanInfo(QDateTime::currentDateTimeUtc(), result.interval, result.framesDecoded, result.framesRead,
                       static_cast<std::int64_t>(result.redactions.size()), result.seconds);
    // Runs after all merging, since widened spans change when the masks play.
    project.syncRedactionTimes();
    summary.total = static_cast<int>(project.redactionOverlays().size());
    summary.pending = static_cast<int>(project.pendingRedactionCount());
    return summary;
}

Overlay overlay(const Redaction& redaction, const Project& project)
{
    const std::vector<TimeRange> ranges = timelineRanges(project, redaction);
    double start = 0;
    // A span that plays nowhere on the timeline still gets an overlay, 0.01 s long at the start.
    double end = 0.01;
    if (!ranges.empty()) {
        start = std::numeric_limits<double>::infinity();
        double upper = -std::numeric_limits<double>::infinity();
        // One overlay covers the outermost times, gaps included: ranges 3 to 5 and 8 to 10 give 3
        // to 10.
        for (const TimeRange& range : ranges) {
            start = std::min(start, range.lower);
            upper = std::max(upper, range.upper);
        }
        end = std::max(start + 0.01, upper);
    }
    const QRectF bounds = redaction.bounds().value_or(QRectF());
    Overlay made(Overlay::Kind::blur, start, end, canvasRect(bounds, project));
    made.text = title(redaction.kind);
    made.fontSize = 64;
    made.colorHex = QStringLiteral("#FFFFFF");
    made.backgroundHex = QStringLiteral("#000000AA");
    made.blurRadius = 24;
    made.imagePath.reset();
    made.redaction = redaction;
    return made;
}

QRectF canvasRect(const QRectF& recordingRect, const Project& project)
{
    const QSizeF source = sourceSize(project);
    const QSizeF canvas = project.canvas.size(source);
    if (canvas.width() <= 0 || canvas.height() <= 0 || recordingRect.isNull()) {
        return QRectF(0, 0, 0, 0);
    }
    const CanvasLayout layout(canvas, project, source);
    // Maps a fraction of the recording to canvas pixels through the crop. With a source 1920 wide
    // and a crop 960 wide starting at 480, x = 0.5 is pixel 960 and u = 0.5, the middle of the
    // screen rectangle; x = 0.1 gives u = -0.3, left of it.
    const auto map = [&](QPointF point) {
        const double u = (point.x() * source.width() - layout.sourceCrop.left()) / layout.sourceCrop.width();
        const double v = (point.y() * source.height() - layout.sourceCrop.top()) / layout.sourceCrop.height();
        return QPointF(layout.screenRect.left() + u * layout.screenRect.width(),
                       layout.screenRect.top() + v * layout.screenRect.height());
    };
    // Two corners are enough because each axis is scaled and shifted on its own, without rotation.
    const QPointF topLeft = map(recordingRect.topLeft());
    const QPointF bottomRight = map(recordingRect.bottomRight());
    return QRectF(topLeft.x() / canvas.width(), topLeft.y() / canvas.height(),
                  (bottomRight.x() - topLeft.x()) / canvas.width(), (bottomRight.y() - topLeft.y()) / canvas.height());
}

Overlay manual(const Project& project, double sourceStart, double sourceEnd, const QRectF& rect, RedactionStyle style)
{
    const QString fingerprint =
        QStringLiteral("manual-") + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toLower();
    Redaction redaction(SecretKind::manual, QStringLiteral("Manual mask"), fingerprint, sourceStart, sourceEnd,
                        {RedactionKey{sourceStart, CGRectCodable(rect)}});
    redaction.status = RedactionStatus::accepted;
    redaction.style = style;
    // Keeps later merges away from this mask: apply() removes and updates only masks whose origin
    // is a scan. It has to be set before overlay() stores the redaction in the overlay.
    redaction.origin = Redaction::Origin::manual;
    return overlay(redaction, project);
}

} // namespace SecretShield

} // namespace vorlen
