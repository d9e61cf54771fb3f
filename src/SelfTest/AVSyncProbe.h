#pragma once

#include "Base/Result.h"
#include "SelfTest/AVSyncSchedule.h"

#include <QRect>
#include <QString>

#include <memory>
#include <vector>

namespace vorlen::CaptureSelfTest {

// The signal generator of the sync test: a 160 x 160 black window near the bottom-left corner of the primary
// screen that turns white on the refresh chosen for each event (AVSyncSchedule) while the sound server plays a
// 4 ms 1,500 Hz click aimed at that same host time. Refreshes are the display's rate (60 Hz when it reports none)
// on the host clock, ticked by a thread of the probe's own.
// Thread: start and stop from one thread; setEvents from that thread while running.
class AVSyncProbe {
public:
    // Shows the window on `display` (empty: $DISPLAY) and starts the sound stream on `pulseServer` (empty: the
    // environment's); returns once the sound stream knows when its samples play. Fails with the display's or the
    // sound server's sentence, having closed what it opened.
    [[nodiscard]] static Result<std::unique_ptr<AVSyncProbe>> start(int captureFPS, const QString& display = {},
                                                                    const QString& pulseServer = {});
    // Stops.
    ~AVSyncProbe();
    AVSyncProbe(const AVSyncProbe&) = delete;
    AVSyncProbe& operator=(const AVSyncProbe&) = delete;

    // The window in pixels of the X screen, and the screen's height.
    QRect windowGeometry() const;
    int screenHeight() const;
    // The events to flash and the capture grid's origin (host seconds).
    void setEvents(std::vector<ProbeEvent> events, double gridOrigin);
    // Stops ticking, closes the window and the sound stream; the events as the probe scheduled, showed and played
    // them.
    std::vector<ProbeEvent> stop();
    // The click's 192 samples: a square wave of ±0.6, six periods.
    static std::vector<float> clickSamples();

private:
    AVSyncProbe() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace vorlen::CaptureSelfTest
