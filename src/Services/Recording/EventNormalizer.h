#pragma once

#include "Core/Bundle/RecordedEvents.h"
#include "Core/Document/Redaction.h"
#include "Core/Document/ZoomSegment.h"
#include "Services/Recording/CaptureTimeline.h"

#include <QPointF>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// Turns what the event recorder collected during a take (host times, global points with y upward) into what the
// project keeps: events.json in recording time with positions as fractions of the captured area (origin top left,
// y downward, not clamped), zoom segments from held zoom keys, and masks over focused password fields.
//
// A raw record is kept only when the timeline has a start, its host time is at or after it and outside every
// pause, and (with a duration) its recording time is at most the duration plus 1 ms. Stored times and positions
// are rounded to four decimals, halves away from zero.
// Thread: pure functions; any thread.
namespace vorlen::EventNormalizer {

struct RawCursor {
    double t = 0;
    QPointF point;
    // The captured area at that moment.
    QRectF rect;
    // The pointer shape's name; absent when not recognised.
    std::optional<QString> shape;

    bool operator==(const RawCursor&) const = default;
};

struct RawClick {
    double t = 0;
    QPointF point;
    QRectF rect;
    // 0 left (primary), 1 right, 2 any other.
    std::int64_t button = 0;
    bool isDown = true;

    bool operator==(const RawClick&) const = default;
};

struct RawKey {
    double t = 0;
    std::int64_t keyCode = 0;
    // The key's characters ignoring modifiers; empty for modifier changes.
    QString characters;
    // Modifier bits with the low 16 bits clear.
    std::uint64_t modifiers = 0;
    bool isDown = true;

    bool operator==(const RawKey&) const = default;
};

// A focused password field seen at host time t.
struct RawSecureField {
    double t = 0;
    QRectF frame;
    QRectF rect;

    bool operator==(const RawSecureField&) const = default;
};

// Everything an event recorder hands over when a take stops.
struct RawEvents {
    std::vector<RawCursor> cursor;
    std::vector<RawClick> clicks;
    std::vector<RawKey> keys;
    // Held zoom keys as (pressed, released) host times.
    std::vector<std::pair<double, double>> zoomHolds;
    std::vector<RawSecureField> secureFields;

    bool operator==(const RawEvents&) const = default;
};

// The events of a take. Cursor samples keep input order and drop every sample whose stored (rounded) recording
// time is not strictly later than the last one taken, so the stored times always increase; clicks and keys are
// stable-sorted by time.
RecordingEvents build(const std::vector<RawCursor>& cursor, const std::vector<RawClick>& clicks,
                      const std::vector<RawKey>& keys, const CaptureTimeline& timeline, std::optional<double> duration);

// The point as fractions of `rect` (origin top left, y downward); (0, 0) for an empty rectangle.
QPointF normalize(const QPointF& point, const QRectF& rect);

// One zoom per hold of at least `minimumHold` seconds, from minimumHold after the press to the release (instants
// inside a pause move to where the pause sits), when longer than 0.2 s; in hold order, following the cursor, eased
// 0.6 s in and out, made by hand.
std::vector<ZoomSegment> zoomSegments(const std::vector<std::pair<double, double>>& holds,
                                      const CaptureTimeline& timeline, double minimumHold, double scale);

// One accepted solid mask per run of sightings (a new run after a gap longer than `gap` seconds or a change of
// width or height of 0.02 or more), from `poll` before its first sighting to `poll` after its last, within the
// recording. Fingerprints "secure-field-0", "secure-field-1" ... in run order.
std::vector<Redaction> secureFieldRedactions(const std::vector<RawSecureField>& fields, const CaptureTimeline& timeline,
                                             double duration, double poll, double gap);

} // namespace vorlen::EventNormalizer
