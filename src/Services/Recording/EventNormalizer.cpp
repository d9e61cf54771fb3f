#include "Services/Recording/EventNormalizer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorlen::EventNormalizer {

namespace {

constexpr double kDurationSlack = 0.001;
constexpr double kShortestZoom = 0.2;
constexpr double kMaskGrowth = 0.004;
constexpr double kTrackSizeTolerance = 0.02;

double rounded(double value)
{
    return RecordingEvents::roundedToFourDecimals(value);
}

// The recording time of a record that is kept, else nothing.
std::optional<double> keptTime(double hostSeconds, const CaptureTimeline& timeline, double limit)
{
    const std::optional<double> time = timeline.timelineTime(hostSeconds);
    if (!time || *time > limit) {
        return std::nullopt;
    }
    return time;
}

double limitFor(std::optional<double> duration)
{
    return duration ? *duration + kDurationSlack : std::numeric_limits<double>::infinity();
}

template <class T> void sortByTime(std::vector<T>& items)
{
    std::stable_sort(items.begin(), items.end(), [](const T& a, const T& b) { return a.t < b.t; });
}

} // namespace

QPointF normalize(const QPointF& point, const QRectF& rect)
{
    if (!(rect.width() > 0 && rect.height() > 0)) {
        return QPointF(0, 0);
    }
    return QPointF((point.x() - rect.x()) / rect.width(), (rect.y() + rect.height() - point.y()) / rect.height());
}

RecordingEvents build(const std::vector<RawCursor>& cursor, const std::vector<RawClick>& clicks,
                      const std::vector<RawKey>& keys, const CaptureTimeline& timeline, std::optional<double> duration)
{
    RecordingEvents events;
    if (!timeline.start) {
        return events;
    }
    const double limit = limitFor(duration);
    double lastTaken = -1;
    events.cursor.reserve(cursor.size());
    for (const RawCursor& sample : cursor) {
        const std::optional<double> time = keptTime(sample.t, timeline, limit);
        // Compared as stored: two samples a few microseconds apart (a sampler catching up under load) would
        // otherwise be written with the same time.
        if (!time || !(rounded(*time) > lastTaken)) {
            continue;
        }
        const QPointF position = normalize(sample.point, sample.rect);
        events.cursor.push_back(
            CursorSample{rounded(*time), rounded(position.x()), rounded(position.y()), sample.shape});
        lastTaken = rounded(*time);
    }
    for (const RawClick& click : clicks) {
        if (const std::optional<double> time = keptTime(click.t, timeline, limit)) {
            const QPointF position = normalize(click.point, click.rect);
            events.clicks.push_back(
                ClickEvent{rounded(*time), rounded(position.x()), rounded(position.y()), click.button, click.isDown});
        }
    }
    for (const RawKey& key : keys) {
        if (const std::optional<double> time = keptTime(key.t, timeline, limit)) {
            events.keys.push_back(KeyEvent{rounded(*time), key.keyCode, key.characters, key.modifiers, key.isDown});
        }
    }
    sortByTime(events.clicks);
    sortByTime(events.keys);
    return events;
}

std::vector<ZoomSegment> zoomSegments(const std::vector<std::pair<double, double>>& holds,
                                      const CaptureTimeline& timeline, double minimumHold, double scale)
{
    std::vector<ZoomSegment> segments;
    if (!timeline.start) {
        return segments;
    }
    for (const auto& [pressed, released] : holds) {
        if (released - pressed < minimumHold) {
            continue;
        }
        const double start = timeline.clampedTimelineTime(pressed + minimumHold);
        const double end = timeline.clampedTimelineTime(released);
        if (end - start > kShortestZoom) {
            segments.emplace_back(start, end, scale, FollowCursorFocus{});
        }
    }
    return segments;
}

std::vector<Redaction> secureFieldRedactions(const std::vector<RawSecureField>& fields, const CaptureTimeline& timeline,
                                             double duration, double poll, double gap)
{
    std::vector<std::vector<RedactionKey>> tracks;
    const double limit = duration + kDurationSlack;
    for (const RawSecureField& field : fields) {
        const std::optional<double> time = keptTime(field.t, timeline, limit);
        if (!time) {
            continue;
        }
        const QPointF topLeft = normalize(QPointF(field.frame.x(), field.frame.y() + field.frame.height()), field.rect);
        const QPointF bottomRight =
            normalize(QPointF(field.frame.x() + field.frame.width(), field.frame.y()), field.rect);
        const QRectF grown(topLeft.x() - kMaskGrowth, topLeft.y() - kMaskGrowth,
                           bottomRight.x() - topLeft.x() + 2 * kMaskGrowth,
                           bottomRight.y() - topLeft.y() + 2 * kMaskGrowth);
        const QRectF visible = grown.intersected(QRectF(0, 0, 1, 1));
        if (!(visible.width() > 0 && visible.height() > 0)) {
            continue;
        }
        const CGRectCodable rect(rounded(visible.x()), rounded(visible.y()), rounded(visible.width()),
                                 rounded(visible.height()));
        const RedactionKey key{*time, rect};
        if (!tracks.empty()) {
            const RedactionKey& last = tracks.back().back();
            if (*time - last.t <= gap && std::abs(rect.width - last.rect.width) < kTrackSizeTolerance &&
                std::abs(rect.height - last.rect.height) < kTrackSizeTolerance) {
                tracks.back().push_back(key);
                continue;
            }
        }
        tracks.push_back({key});
    }

    std::vector<Redaction> masks;
    masks.reserve(tracks.size());
    for (std::size_t index = 0; index < tracks.size(); ++index) {
        std::vector<RedactionKey>& keys = tracks[index];
        const double first = keys.front().t;
        const double last = keys.back().t;
        Redaction mask(SecretKind::secureField, QStringLiteral("Password field"),
                       QStringLiteral("secure-field-%1").arg(index), std::max(0.0, first - poll),
                       std::min(last + poll, duration), std::move(keys));
        mask.status = RedactionStatus::accepted;
        mask.style = RedactionStyle::solid;
        mask.confidence = 1.0;
        mask.origin = Redaction::Origin::recording;
        masks.push_back(std::move(mask));
    }
    return masks;
}

} // namespace vorlen::EventNormalizer
