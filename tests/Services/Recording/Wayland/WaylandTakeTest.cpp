#include "Services/Recording/RecordingEngine.h"

#include "Core/Settings/Prefs.h"
#include "Core/Settings/PrefsStore.h"
#include "Platform/Capture/PulseServerFixture.h"
#include "Platform/Capture/SessionBusFixture.h"
#include "Platform/Process/HostClock.h"
#include "Platform/Wayland/FakeScreenCastPortal.h"
#include "Platform/Wayland/WaylandDesktop.h"
#include "Platform/Wayland/WaylandDesktopInfo.h"
#include "Services/Recorder/RecordingEngineTake.h"
#include "Services/Recording/RecordingSources.h"
#include "Services/Recording/TakeProbe.h"
#include "helpers/MovingWindowClock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vorlen {
namespace {

constexpr int kWaylandTakeRate = 30;
constexpr double kWaylandTakeSeconds = 10;
// The window's clock advances every 16 ms: every slot has a newer picture to take.
constexpr int kWaylandTakeStepMs = 16;

// A real take on the headless Wayland desktop: the screen through the portal and PipeWire while a window moves on
// it, the system audio from a private PulseAudio daemon, checked as the X11 take is.
class WaylandTakeTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        desktop_ = test::WaylandDesktop::start(&failure_, kWaylandTakeStepMs);
        if (desktop_) {
            pulse_ = test::PulseServer::start(&failure_);
        }
    }
    static void TearDownTestSuite()
    {
        pulse_.reset();
        desktop_.reset();
    }
    void SetUp() override
    {
        ASSERT_TRUE(desktop_ && pulse_) << failure_.toStdString();
        // The portal's restore token lands in the preferences.
        PrefsStore::standard().setFilePathForTesting(root_.filePath(QStringLiteral("preferences.json")));
    }

    QString projects() const { return root_.filePath(QStringLiteral("Projects")); }

    CaptureTarget displayTarget() const
    {
        Result<std::unique_ptr<WaylandDesktopInfo>> desktop = WaylandDesktopInfo::open();
        EXPECT_TRUE(desktop);
        const ShareableContent content =
            shareableContent(desktop ? (*desktop)->screens() : std::vector<DesktopScreen>{}, {});
        EXPECT_FALSE(content.displays.empty());
        return CaptureTarget::display(content.displays.front(), content.displays.size());
    }

    RecordingSourceAddresses addresses(const QString& sessionBus = {}) const
    {
        RecordingSourceAddresses addresses;
        addresses.soundServer = pulse_->address();
        addresses.buses.session = sessionBus;
        addresses.buses.system = QStringLiteral("unix:path=/nonexistent/system_bus");
        return addresses;
    }

    RecordingOptions displayOptions() const
    {
        RecordingOptions options(displayTarget(), projects());
        options.projectsFolder = projects();
        options.frameRate = kWaylandTakeRate;
        options.codec = QStringLiteral("h264");
        return options;
    }

    CaptureSettings captureSettings() const
    {
        CaptureSettings settings;
        settings.saving.projectsFolder = projects();
        return settings;
    }

    QTemporaryDir root_;
    inline static std::unique_ptr<test::WaylandDesktop> desktop_;
    inline static std::unique_ptr<test::PulseServer> pulse_;
    inline static QString failure_;
};

TEST_F(WaylandTakeTest, ATenSecondTakeHasEveryFrameOnItsSlotAndSoundAlongside)
{
    RecordingOptions options(displayTarget(), projects());
    options.projectsFolder = projects();
    options.frameRate = kWaylandTakeRate;
    options.codec = QStringLiteral("h264");
    CaptureSettings settings;
    settings.saving.projectsFolder = projects();
    Result<std::unique_ptr<RecordingEngine>> made = RecordingEngine::create(options, settings);
    ASSERT_TRUE(made) << made.error().message.toStdString();
    RecordingEngine& engine = **made;

    RecordingSourceAddresses addresses;
    addresses.soundServer = pulse_->address();
    addresses.buses.system = QStringLiteral("unix:path=/nonexistent/system_bus");
    RecordingSources sources = RecordingSources::wayland(addresses);
    sources.secureFields = nullptr;
    EXPECT_EQ(sources.platform.name, QStringLiteral("Wayland"));

    const Result<void> started = engine.start(std::move(sources));
    ASSERT_TRUE(started) << started.error().message.toStdString();
    std::optional<double> first;
    const double deadline = hostTimeNow() + 5;
    while (!(first = engine.writer().currentTimeline().start) && hostTimeNow() < deadline) {
        sleepUntilHostTime(hostTimeNow() + 0.005);
    }
    ASSERT_TRUE(first) << "no frame within 5 s";
    const double stopHost = *first + kWaylandTakeSeconds;
    sleepUntilHostTime(stopHost);
    engine.writer().markStop(stopHost);
    const ScreenSourceCounters counters = engine.screenSession()->screenCounters();
    const Result<RecordingOutput> output = engine.stop(stopHost);
    ASSERT_TRUE(output) << output.error().message.toStdString();

    // Where pictures were lost, if any: never reaching us, replaced before their slot.
    std::printf("screen source: %lld new pictures, %lld idle (%lld while overloaded), %lld missed; lost %lld / %lld; "
                "writer: %s\n",
                static_cast<long long>(counters.complete), static_cast<long long>(counters.idle),
                static_cast<long long>(counters.idleWhileBusy), static_cast<long long>(counters.missedSlots),
                static_cast<long long>(counters.streamGaps), static_cast<long long>(counters.replaced),
                output->writer.stats.compact().constData());
    const QDir bundle(output->url);
    // The window's clock in each frame of the movie (its luma plane shows the blocks white and black).
    std::vector<int> clockSteps;
    int unreadable = 0;
    const std::optional<takeprobe::ProbedStream> screen =
        takeprobe::probeStream(bundle.filePath(QStringLiteral("screen.mov")), [&](const AVFrame& frame) {
            const QImage luma(frame.data[0], frame.width, frame.height, frame.linesize[0], QImage::Format_Grayscale8);
            if (const std::optional<int> step = test::movingclock::read(luma)) {
                clockSteps.push_back(*step);
            } else {
                ++unreadable;
            }
        });
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->width, test::WaylandDesktop::kScreenSize.width());
    EXPECT_EQ(screen->height, test::WaylandDesktop::kScreenSize.height());
    // Frame count: one per slot of the ten seconds at most, nearly every one a new picture of the clock. A sanitized
    // encoder on a busy machine misses a few slots (bench/ holds the share lost to its goal); a source that runs out
    // of buffers or stamps pictures off the writer's grid loses many, and freezes for a second or more. While the
    // machine itself was stopped nothing painted or took a picture: those slots and that time are not the take's.
    const auto slotCount = double(kWaylandTakeSeconds * kWaylandTakeRate);
    const double runningSlots = slotCount - desktop_->pausedSeconds(*first, stopHost) * kWaylandTakeRate;
    const auto frames = double(screen->packetTimes.size());
    EXPECT_LE(frames, slotCount + 1);
    EXPECT_GE(frames, 0.8 * runningSlots);
    EXPECT_EQ(unreadable, 0);
    ASSERT_FALSE(clockSteps.empty());
    EXPECT_TRUE(std::is_sorted(clockSteps.begin(), clockSteps.end()));
    int longestGap = 0;
    double longestRunningGap = 0;
    std::size_t longestGapAt = 0;
    for (std::size_t i = 1; i < clockSteps.size(); ++i) {
        longestGap = std::max(longestGap, clockSteps[i] - clockSteps[i - 1]);
        const double running = desktop_->runningMilliseconds(clockSteps[i - 1], clockSteps[i]);
        if (running > longestRunningGap) {
            longestRunningGap = running;
            longestGapAt = i;
        }
    }
    std::vector<int> distinctSteps = clockSteps;
    distinctSteps.erase(std::unique(distinctSteps.begin(), distinctSteps.end()), distinctSteps.end());
    std::printf("movie: %zu frames, %zu distinct pictures in %.0f slots the machine ran, longest gap %d ms, longest "
                "while it ran %.0f ms before frame %zu\n",
                clockSteps.size(), distinctSteps.size(), runningSlots, longestGap * kWaylandTakeStepMs,
                longestRunningGap, longestGapAt);
    EXPECT_GE(double(distinctSteps.size()), 0.8 * runningSlots);
    EXPECT_LE(longestRunningGap, 400);
    EXPECT_NEAR(screen->duration, kWaylandTakeSeconds, 1.0 / kWaylandTakeRate + 1e-6);
    // Pacing: every frame on the slot grid, none closer than one slot to the one before.
    std::vector<double> times = screen->packetTimes;
    std::sort(times.begin(), times.end());
    int offGrid = 0;
    for (std::size_t i = 1; i < times.size(); ++i) {
        const double slotSpan = (times[i] - times[i - 1]) * kWaylandTakeRate;
        offGrid += slotSpan < 0.999 || std::abs(slotSpan - std::round(slotSpan)) > 0.03 ? 1 : 0;
    }
    EXPECT_EQ(offGrid, 0);
    // The source had a new picture for nearly every slot the machine ran.
    EXPECT_GE(double(counters.complete), 0.8 * runningSlots);

    // A/V offset: the system audio spans the same time as the picture, within one frame.
    const std::optional<takeprobe::ProbedStream> audio =
        takeprobe::probeStream(bundle.filePath(QStringLiteral("system.m4a")));
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->sampleRate, 48000);
    EXPECT_NEAR(audio->duration, screen->duration, 1.0 / kWaylandTakeRate + 1e-3);
    // The next take may skip the portal's dialog.
    EXPECT_FALSE(Prefs::value(Prefs::screenCastRestoreToken).isEmpty());
}

// After PipeWire restarted, the portal accepts Start and never answers it. The take fails within the short wait
// of a restored choice with a sentence a person reads, forgets the choice, and the next take asks the portal
// afresh and records.
TEST_F(WaylandTakeTest, ATakeTheDesktopLeavesUnansweredFailsInTimeAndTheNextTakeStartsAfresh)
{
    QString failure;
    const std::unique_ptr<test::SessionBus> bus = test::SessionBus::start(&failure);
    ASSERT_TRUE(bus) << failure.toStdString();
    const std::unique_ptr<test::FakeScreenCastPortal> hung =
        test::FakeScreenCastPortal::start(bus->address(), test::FakeScreenCastPortal::Hang::response, &failure);
    ASSERT_TRUE(hung) << failure.toStdString();
    ASSERT_TRUE(Prefs::set(Prefs::screenCastRestoreToken, QStringLiteral("choice-before-the-restart")));

    {
        Result<std::unique_ptr<RecordingEngine>> made = RecordingEngine::create(displayOptions(), captureSettings());
        ASSERT_TRUE(made) << made.error().message.toStdString();
        RecordingEngine& engine = **made;
        QStringList notes;
        engine.onStartNote = [&](const QString& note) { notes.push_back(note); };
        RecordingSources sources = RecordingSources::wayland(addresses(bus->address()));
        sources.secureFields = nullptr;
        QElapsedTimer clock;
        clock.start();
        const Result<void> started = engine.start(std::move(sources));
        const double seconds = double(clock.elapsed()) / 1000;
        ASSERT_FALSE(started);
        EXPECT_EQ(engine.failedStartStep(), RecordingStartStep::screen);
        EXPECT_TRUE(started.error().message.contains(
            QStringLiteral("The desktop did not start sharing the screen within 15 seconds. Try again: the next "
                           "recording asks the desktop afresh.")))
            << started.error().message.toStdString();
        EXPECT_LT(seconds, 20.0);
        EXPECT_EQ(notes, (QStringList{QStringLiteral("Asking the desktop to share the screen\u2026"), QString()}));
        EXPECT_EQ(hung->calls().restoreTokens, QStringList{QStringLiteral("choice-before-the-restart")});
        EXPECT_TRUE(Prefs::value(Prefs::screenCastRestoreToken).isEmpty());
    }

    // The working portal of the desktop: a fresh session, no stale token, and a take that records.
    Result<std::unique_ptr<RecordingEngine>> made = RecordingEngine::create(displayOptions(), captureSettings());
    ASSERT_TRUE(made) << made.error().message.toStdString();
    RecordingEngine& engine = **made;
    RecordingSources sources = RecordingSources::wayland(addresses());
    sources.secureFields = nullptr;
    const Result<void> started = engine.start(std::move(sources));
    ASSERT_TRUE(started) << started.error().message.toStdString();
    std::optional<double> first;
    const double deadline = hostTimeNow() + 5;
    while (!(first = engine.writer().currentTimeline().start) && hostTimeNow() < deadline) {
        sleepUntilHostTime(hostTimeNow() + 0.005);
    }
    ASSERT_TRUE(first) << "no frame within 5 s";
    sleepUntilHostTime(*first + 1);
    engine.writer().markStop(*first + 1);
    const Result<RecordingOutput> output = engine.stop(*first + 1);
    ASSERT_TRUE(output) << output.error().message.toStdString();
    const std::optional<takeprobe::ProbedStream> screen =
        takeprobe::probeStream(QDir(output->url).filePath(QStringLiteral("screen.mov")));
    ASSERT_TRUE(screen);
    EXPECT_GE(screen->packetTimes.size(), std::size_t(kWaylandTakeRate / 2));
    EXPECT_FALSE(Prefs::value(Prefs::screenCastRestoreToken).isEmpty());
}

// Cancel while the take waits on the desktop: the recorder's take gives up the wait at once, not when it times out,
// and says nothing more.
TEST_F(WaylandTakeTest, CancellingATakeWaitingOnTheDesktopEndsTheWaitAtOnce)
{
    QString failure;
    const std::unique_ptr<test::SessionBus> bus = test::SessionBus::start(&failure);
    ASSERT_TRUE(bus) << failure.toStdString();
    const std::unique_ptr<test::FakeScreenCastPortal> hung =
        test::FakeScreenCastPortal::start(bus->address(), test::FakeScreenCastPortal::Hang::call, &failure);
    ASSERT_TRUE(hung) << failure.toStdString();

    RecordingEngineTake take(displayOptions(), {}, captureSettings());
    take.startSources = [sources = addresses(bus->address())](RecordingEngine& engine) {
        RecordingSources wayland = RecordingSources::wayland(sources);
        wayland.secureFields = nullptr;
        return engine.start(std::move(wayland));
    };
    QString note;
    take.onStartNote = [&](const QString& said) { note = said; };
    std::optional<Result<void>> answer;
    take.start([&](const Result<void>& started) { answer = started; });
    QElapsedTimer clock;
    clock.start();
    while (note.isEmpty() && clock.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_EQ(note, QStringLiteral("Asking the desktop to share the screen\u2026"));

    clock.restart();
    take.abort();
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(5000)) << "the start went on waiting for the desktop";
    EXPECT_LT(clock.elapsed(), 5000);
    // The recorder hears the start end (it frees its start for the next take) as cancelled, which it shows nobody.
    clock.restart();
    while (!answer && clock.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_TRUE(answer);
    ASSERT_FALSE(*answer);
    EXPECT_EQ(answer->error().code, Error::Code::cancelled);
    EXPECT_FALSE(take.isRunning());
    EXPECT_EQ(hung->calls().closedSessions, hung->calls().sessions);
}

} // namespace
} // namespace vorlen
