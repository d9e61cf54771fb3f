/*
 * Paints a small window white and queues a click for the same host time, then returns the events
 * with what was reported back about them. start() opens the window, then the sound stream, and
 * starts the ticker thread last because that thread uses both. Once per refresh the thread asks
 * the schedule what to paint and what to play; setEvents() feeds that schedule under the mutex.
 * stop() joins the thread before it frees the player and the window.
 */
#include "SelfTest/AVSyncProbe.h"

#include "Platform/Capture/PulseClickPlayer.h"
#include "Platform/Capture/X11DesktopInfo.h"
#include "Platform/Capture/X11FlashWindow.h"
#include "Platform/Process/HostClock.h"

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

namespace vorlen::CaptureSelfTest {

namespace {

constexpr int kProbeWindowSize = 160;
constexpr int kProbeWindowMargin = 24;
constexpr double kProbeTimingTimeout = 5.0;
// An upper bound in seconds: run() also caps the lead at a quarter of a refresh, so 60 Hz gives 4
// ms and 144 Hz about 1.7 ms.
constexpr double kProbePaintLead = 0.004;
// A tenth of a second of test sound queued: a probe held up for less than that does not let the stream run dry.
constexpr double kProbeQueuedSeconds = 0.1;

} // namespace

struct AVSyncProbe::Impl {
    explicit Impl(int captureFPS) : schedule(captureFPS) {}

    std::unique_ptr<X11FlashWindow> window;
    std::unique_ptr<PulseClickPlayer> player;
    int screenHeight = 0;
    double refreshPeriod = 1.0 / 60;
    std::thread ticker;
    std::atomic<bool> stopping{false};

    std::mutex mutex;
    // Guarded by mutex:
    AVSyncSchedule schedule;

    // Works one refresh ahead: each tick decides the colour for the refresh after `next`, and the
    // following pass paints it shortly before that refresh is due.
    void run()
    {
        const std::vector<float> click = clickSamples();
        // The picture shown at a refresh is drawn before it, as a compositor does; the screen source grabbing at
        // that instant then sees it.
        const double lead = std::min(kProbePaintLead, refreshPeriod / 4);
        // Until a grid origin is set, refreshes fall on whole multiples of the period on the host
        // clock.
        double next = std::ceil(hostTimeNow() / refreshPeriod) * refreshPeriod;
        std::optional<double> phasedTo;
        std::optional<bool> pending;
        while (!stopping.load()) {
            sleepUntilHostTime(next - lead);
            if (pending) {
                window->paint(*pending);
            }
            AVSyncSchedule::Tick tick;
            {
                // Held only for the schedule, not while playing or painting, so setEvents() does
                // not wait for the sound server or the display.
                const std::scoped_lock lock(mutex);
                // Refreshes on the capture grid, as when the display and the capture share one vsync.
                if (schedule.gridOrigin && phasedTo != schedule.gridOrigin) {
                    phasedTo = schedule.gridOrigin;
                    // Moves `next` forward to the new grid by less than one period. With origin
                    // 10.005, next 10.100 and 60 Hz, 0.095 s is 5.7 periods, so it becomes 6
                    // periods after the origin, 10.105.
                    next = *phasedTo + std::ceil((next - *phasedTo) / refreshPeriod) * refreshPeriod;
                }
                tick = schedule.tick(next, next + refreshPeriod);
            }
            for (const double at : tick.clicksAt) {
                player->play(at, click);
            }
            pending = tick.paintWhite;
            next += refreshPeriod;
            // A tick that ran late skips the refreshes it missed, as a display does.
            while (next - lead < hostTimeNow()) {
                next += refreshPeriod;
            }
        }
    }
};

std::vector<float> AVSyncProbe::clickSamples()
{
    std::vector<float> samples(192);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // The sign flips every 16 samples, so a period is 32 samples; 1,500 Hz over 4 ms therefore
        // needs a stream of 48,000 samples a second.
        samples[i] = (i & 16) == 0 ? 0.6f : -0.6f;
    }
    return samples;
}

Result<std::unique_ptr<AVSyncProbe>> AVSyncProbe::start(int captureFPS, const QString& display,
                                                        const QString& pulseServer)
{
    Result<std::unique_ptr<X11DesktopInfo>> desktop = X11DesktopInfo::open(display);
    if (!desktop) {
        return desktop.error();
    }
    const std::vector<DesktopScreen> screens = (*desktop)->screens();
    QRect work(0, 0, 640, 480);
    double refresh = 0;
    for (const DesktopScreen& screen : screens) {
        if (screen.isPrimary || screens.size() == 1) {
            work = screen.workArea.isEmpty() ? screen.pixelRect : screen.workArea;
            refresh = screen.refreshRate;
        }
    }
    std::unique_ptr<AVSyncProbe> probe(new AVSyncProbe());
    probe->impl_ = std::make_unique<Impl>(captureFPS);
    Impl& impl = *probe->impl_;
    impl.refreshPeriod = 1.0 / (refresh > 0 ? refresh : 60.0);
    int screenHeight = 0;
    for (const DesktopScreen& screen : screens) {
        screenHeight = std::max(screenHeight, screen.pixelRect.bottom() + 1);
    }
    impl.screenHeight = screenHeight;
    // QRect::bottom() is the last row inside, hence the + 1. A work area of 1920 x 1040 at 0,0
    // puts the window at 24,856, its lower edge 24 pixels above the area's.
    const QRect geometry(work.left() + kProbeWindowMargin, work.bottom() + 1 - kProbeWindowMargin - kProbeWindowSize,
                         kProbeWindowSize, kProbeWindowSize);
    Result<std::unique_ptr<X11FlashWindow>> window = X11FlashWindow::show(geometry, display);
    if (!window) {
        return window.error();
    }
    impl.window = std::move(*window);
    Result<std::unique_ptr<PulseClickPlayer>> player =
        PulseClickPlayer::start(pulseServer, 1, QStringLiteral("Vorlen self-test sounds"), kProbeQueuedSeconds);
    if (!player) {
        return player.error();
    }
    impl.player = std::move(*player);
    if (!impl.player->waitUntilTimed(kProbeTimingTimeout)) {
        return Error::make(Error::Code::io, QStringLiteral("The sound server never said when the test sounds play."));
    }
    // Impl lives on the heap and keeps its address when the probe is moved to the caller, so the
    // thread may hold a reference to it.
    impl.ticker = std::thread([&impl] { impl.run(); });
    return probe;
}

AVSyncProbe::~AVSyncProbe()
{
    // Also runs when start() fails halfway; stop() copes with a missing thread, player or window,
    // and with a second call.
    if (impl_) {
        stop();
    }
}

QRect AVSyncProbe::windowGeometry() const
{
    // Valid only until stop(), which destroys the window.
    return impl_->window->geometry();
}

int AVSyncProbe::screenHeight() const
{
    return impl_->screenHeight;
}

void AVSyncProbe::setEvents(std::vector<ProbeEvent> events, double gridOrigin)
{
    // Events and origin change under one lock, so a tick never pairs new events with an old grid.
    const std::scoped_lock lock(impl_->mutex);
    impl_->schedule.events = std::move(events);
    impl_->schedule.gridOrigin = gridOrigin;
}

std::vector<ProbeEvent> AVSyncProbe::stop()
{
    impl_->stopping.store(true);
    if (impl_->ticker.joinable()) {
        impl_->ticker.join();
    }
    // The reports must be read before the player is freed on the next step.
    const std::vector<PulseClickPlayer::PlayedSound> played =
        impl_->player ? impl_->player->playedSounds() : std::vector<PulseClickPlayer::PlayedSound>{};
    impl_->player.reset();
    impl_->window.reset();
    const std::scoped_lock lock(impl_->mutex);
    std::vector<ProbeEvent> events = impl_->schedule.events;
    for (ProbeEvent& event : events) {
        for (const PulseClickPlayer::PlayedSound& sound : played) {
            // Exact equality is enough only while the target reaches the player and comes back as
            // the same double; any arithmetic on it in between would lose the match.
            if (event.target > 0 && sound.hostTime == event.target) {
                event.soundOffBy = sound.offBySeconds;
            }
        }
    }
    return events;
}

} // namespace vorlen::CaptureSelfTest
