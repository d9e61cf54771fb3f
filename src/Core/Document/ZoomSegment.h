#pragma once

#include "Base/Coding.h"

#include <QUuid>

#include <variant>

namespace vorlen {

// The zoom camera follows the recorded cursor ...
struct FollowCursorFocus {
    bool operator==(const FollowCursorFocus&) const = default;
};
// ... or aims at a fixed point in fractions of the screen picture as placed on the canvas (0 left/top, 1
// right/bottom); not clamped.
struct FixedFocus {
    double x = 0.5;
    double y = 0.5;
    bool operator==(const FixedFocus&) const = default;
};

// Coded as {"followCursor":{}} or {"fixed":{"x":…,"y":…}}.
using ZoomFocus = std::variant<FollowCursorFocus, FixedFocus>;

template <> struct Coder<ZoomFocus> {
    static JSONValue encode(const ZoomFocus& focus);
    // Exactly one of "followCursor" and "fixed" (others are ignored); keys inside "followCursor" are ignored,
    // "fixed" needs both "x" and "y".
    static ZoomFocus decode(const DecodeNode& node);
};

// A stretch of the timeline in which the recording is magnified. Times are timeline seconds; nothing is enforced
// (end may precede start).
// Thread: a plain value.
struct ZoomSegment {
    QUuid id = QUuid::createUuid();
    double start = 0;
    double end = 0;
    double scale = 1.5; // magnification at full strength; 1 is none
    ZoomFocus focus = FollowCursorFocus{};
    double easeIn = 0.6;  // seconds of ramp up from start; 0 or less: none
    double easeOut = 0.6; // seconds of ramp down to end; 0 or less: none
    bool isAuto = false;  // made by the automatic zoom generator

    ZoomSegment() = default;
    // A fresh id, eases of 0.6 s, made by hand.
    ZoomSegment(double start, double end, double scale, ZoomFocus focus);

    // end − start, negative when end precedes start.
    double duration() const { return end - start; }

    bool operator==(const ZoomSegment&) const = default;

    JSONValue toJSON() const;
    // Every key is required.
    static ZoomSegment fromJSON(const DecodeNode& node);
};

} // namespace vorlen
