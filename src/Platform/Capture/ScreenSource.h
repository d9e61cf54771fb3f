#pragma once

#include "Base/Result.h"

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QString>

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>

namespace vorlen {

// One delivery of a screen source at a frame slot. A complete frame carries a new picture (Format_RGB32, opaque,
// top-left origin, its pixels shared and never written again); an idle one says the screen did not change and
// carries no picture, so the writer repeats the last one.
struct ScreenFrame {
    enum class Status { complete, idle };

    Status status = Status::complete;
    QImage image;
    // CLOCK_MONOTONIC seconds when the picture was taken, or the time of the slot it was taken for (X11: the first
    // slot after a picture read on a change between slots; a grab that woke late belongs to the slot the clock is in,
    // and so does a change reported a moment after a slot that had none while the screen was changing)
    double hostTime = 0;
    // As CaptureVideoFrame::changes, for a complete frame.
    std::int64_t changes = 1;
};

// What a screen source captures. Pixels in the coordinates of the X screen (origin top left, y downward).
struct ScreenSourceRequest {
    // A window (its top-level frame, decorations included) followed as it moves and resizes; 0: the screen.
    std::uint32_t windowID = 0;
    // Part of the screen; absent: all of it. Ignored for a window.
    std::optional<QRect> area;
    int frameRate = 60;
    // A window the desktop's own dialog lets the person pick, where no program may name one (Wayland); its picture
    // keeps the window's size. windowID and area are ignored then.
    bool windowFromDialog = false;
    // A display take: the display `area` lies on (its RandR output on X11, 0 on a server without RandR; on Wayland
    // the shared screen itself). When that display changes size or place, the picture follows it with `area`'s
    // margins inside it kept (a left-out panel), so later pictures come at the display's new size. Absent: `area`
    // stays as asked.
    std::optional<std::uint32_t> followedDisplay;
    // Where start() waits on the desktop (its screen sharing portal): polled during the wait, true gives up at once
    // with Error::Code::cancelled; and told, on the thread calling start(), what the wait is for as a person reads
    // it, then an empty note when it ends. Either may be empty.
    std::function<bool()> isCancelled;
    std::function<void(const QString& note)> onWaiting;
    // Windows a display or area picture leaves out (client or top-level windows), showing what lies under them;
    // and, asked at each picture, those that come and go (this program's chrome). Called on the source's thread.
    // Ignored for a window.
    std::set<std::uint32_t> leaveOut;
    std::function<std::set<std::uint32_t>()> leaveOutNow;
};

// The X screen's pixels under `points`, a rectangle in points in the X screen's orientation (origin top left, y
// downward), at `pixelsPerPoint`: the corner rounded down, the size rounded down and at least 2 by 2.
QRect pixelArea(const QRectF& points, double pixelsPerPoint);

struct ScreenSourceCounters {
    std::int64_t complete = 0;
    std::int64_t idle = 0;
    // Slots passed without a delivery because a grab ran late.
    std::int64_t missedSlots = 0;
    // Time spent taking the complete frames' pictures.
    double grabSeconds = 0;
    // Complete frames put together without the left-out windows (the rest were read from the screen as it is).
    std::int64_t composed = 0;
    // How the cursor reached the picture: "none" (left out: the recorded cursor events draw it later), "embedded"
    // (drawn in by the desktop), "metadata" (its position and image came beside the picture and were drawn in
    // here), "hidden" (left out, and no events can draw it), "desktop" (the desktop's own choice: it offered
    // neither hiding it nor what was asked).
    QString cursor = QStringLiteral("none");
    // Pictures the desktop handed over (Wayland: each copied out of its buffer; some may be replaced before their
    // slot when the desktop draws faster than the slots come), and of those, the ones read from a DMA-BUF it shared
    // (the rest came in shared memory).
    std::int64_t arrived = 0;
    std::int64_t dmaBufPictures = 0;
    // Where Wayland pictures were lost on the way (the rest of the desktop's losses it never numbers): numbered by
    // the desktop but never handed to us (the stream had no buffer free for them, or PipeWire dropped them), and
    // copied but replaced by a newer one before their slot came.
    std::int64_t streamGaps = 0;
    std::int64_t replaced = 0;
    // Idle slots (no new picture from the desktop) while the machine was overloaded: its load over the last minute
    // above the processors it has. A desktop that sends pictures only when the screen changes may then have failed
    // to draw what changed.
    std::int64_t idleWhileBusy = 0;
};

// The slot to deliver after `slot`, `elapsed` seconds after slot 0 began, slots `period` long: the next one, or
// at once the one the clock is already in when a delivery ran late, so its frame still lands in it. `missed` gets
// the slots wholly passed.
inline std::int64_t nextScreenSlot(std::int64_t slot, double elapsed, double period, std::int64_t& missed)
{
    const auto current = std::int64_t(std::floor(elapsed / period));
    if (current > slot) {
        missed = current - slot - 1;
        return current;
    }
    missed = 0;
    return slot + 1;
}

// A live screen picture delivered at a fixed frame rate on deadlines of the host clock. Implementations: X11 now,
// a portal and PipeWire source for Wayland later; tests use a fake.
// Thread: start, stop and counters from one owner thread; the handlers run on the source's own thread, one call at
// a time, and must not call start or stop.
class ScreenSource {
public:
    using FrameHandler = std::function<void(const ScreenFrame& frame)>;
    // The source ended on its own (the window closed, the display server went away); called once, after which no
    // frame follows.
    using StopHandler = std::function<void(const Error& error)>;

    virtual ~ScreenSource() = default;

    // Checks the request and starts delivering; the first delivery is a complete frame. Fails without starting
    // when the server lacks what the request needs, the window does not exist or the area lies outside the
    // screen; the message says which. Call once.
    [[nodiscard]] virtual Result<void> start(const ScreenSourceRequest& request, FrameHandler onFrame,
                                             StopHandler onStop) = 0;
    // Stops delivering; returns after the last handler call has returned. Idempotent.
    virtual void stop() = 0;
    virtual ScreenSourceCounters counters() const = 0;
};

} // namespace vorlen
