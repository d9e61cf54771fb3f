#pragma once

#include "Platform/Capture/ScreenSource.h"

#include <QString>

#include <memory>

namespace vorlen {

// Captures the X screen, part of it or one window on a thread of its own: MIT-SHM grabs into a small pool of
// shared-memory segments that the delivered pictures borrow (no copy), DAMAGE to deliver idle slots while nothing
// changed, and Composite to read a window's own contents, covered or not, renewing its pixmap when it is
// resized; and, while a window the request leaves out lies over the area, pictures put together without it (see
// X11CompositeGrab). A followed display is read where RandR shows it now, so its pictures change size with its mode.
// Slots follow absolute deadlines of the host clock; a grab that runs late skips the slots it missed.
// The cursor is never in the picture.
// Thread: as ScreenSource; the grabber thread is named "vorlen-x11-grab", the handlers run on "vorlen-x11-hand"
// (see ScreenFrameHandOff).
class X11ScreenSource final : public ScreenSource {
public:
    // `displayName` as for X11Connection::open; nothing is connected until start().
    explicit X11ScreenSource(QString displayName = {});
    ~X11ScreenSource() override;

    [[nodiscard]] Result<void> start(const ScreenSourceRequest& request, FrameHandler onFrame,
                                     StopHandler onStop) override;
    void stop() override;
    ScreenSourceCounters counters() const override;

private:
    struct Grabber;
    QString displayName_;
    std::unique_ptr<Grabber> grabber_;
};

} // namespace vorlen
