#pragma once

#include "Platform/Capture/ScreenSource.h"

#include <QString>

#include <functional>
#include <memory>

namespace vorlen {

// Where a PipeWireScreenSource reaches the portal and keeps its restore token.
struct PipeWireScreenSourceOptions {
    // The session bus the portal is on; empty: the session's.
    QString busAddress;
    // The restore token kept from the last take, and where a new one is kept; either may be null.
    std::function<QString()> loadRestoreToken;
    std::function<void(const QString& token)> saveRestoreToken;
    // The cursor as metadata, drawn into the picture here, where the portal offers that; else drawn in by the
    // desktop where it can (embedCursor); else left out where the desktop can leave it out. With neither, the
    // pointer is asked to be left out.
    bool cursorAsMetadata = true;
    bool embedCursor = true;
};

// Captures a Wayland screen, or part of it, through the desktop's screen cast portal: the portal grants a PipeWire
// stream (its dialog chooses the screen, unless an earlier choice is restored by its token). It asks for more
// buffers than the back end's default and gives each back as soon as its picture (or the area cut out of it;
// a followed screen's pictures take its new size when it changes) is copied into a reused picture; the slot thread
// turns only the pictures it delivers into the writer's format. It takes DMA-BUFs where the desktop offers them in
// the linear layout, reading them as shared memory (no GPU is involved); one it cannot map makes it ask the desktop
// for shared memory instead, once, said in the log ("vorlen.screencast"), and the take goes on.
// The compositor sends frames only when the screen changes; slots follow absolute deadlines of the host clock, a
// picture received since the last slot going out as a complete frame, otherwise an idle one. A desktop drawing about
// as often as the slots come (or less) has every picture delivered, one slot late when two came between two slots;
// one drawing faster has its newest delivered at each slot.
// No window can be named on Wayland: a request naming one fails; a request for a window from the desktop's dialog
// asks the portal for a window source, where it has one, and no restore token is used or kept for it (each window
// take picks anew). The cursor is in the picture when the portal gives it as metadata or can draw it there;
// counters() says which.
// A handler slow to return (the writer's first picture, a busy encoder) costs no slot: the deliveries wait for it,
// each with its slot's time, and while 16 pictures wait the slots go out idle.
// Thread: as ScreenSource; start() blocks while the portal asks the user, running a local event loop; the pacing
// thread is named "vorlen-wl-grab", the handlers run on "vorlen-wl-hand" (see ScreenFrameHandOff).
class PipeWireScreenSource final : public ScreenSource {
public:
    using Options = PipeWireScreenSourceOptions;

    explicit PipeWireScreenSource(Options options = {});
    ~PipeWireScreenSource() override;

    // Fails when the portal refuses or is cancelled (its dialog, or request.isCancelled), does not start the cast
    // within 15 seconds when a kept choice is restored (90 with its dialog), no stream delivers a picture within
    // five seconds, or the area lies outside the granted screen; the message says which. A failure while a kept
    // choice was restored, unless cancelled here, forgets its token, so the next start opens a fresh session.
    [[nodiscard]] Result<void> start(const ScreenSourceRequest& request, FrameHandler onFrame,
                                     StopHandler onStop) override;
    void stop() override;
    ScreenSourceCounters counters() const override;

private:
    struct Stream;
    Options options_;
    std::unique_ptr<Stream> stream_;
    ScreenSourceCounters stoppedCounters_;
};

} // namespace vorlen
