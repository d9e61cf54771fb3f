#include "Platform/Wayland/PipeWireScreenSource.h"

#include "Platform/Process/HostClock.h"
#include "Platform/Wayland/PortalScreenCast.h"
#include "Platform/Wayland/WaylandDesktop.h"
#include "Platform/Wayland/WaylandDesktopInfo.h"
#include "Services/Recording/CapturePlatform.h"
#include "helpers/MovingWindowClock.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace vorlen {
namespace {

constexpr QRgb kMovingGreen = qRgb(0x10, 0x80, 0x20);
constexpr QRgb kMovingRed = qRgb(0xff, 0, 0);

// What a source delivered: every delivery's kind and time, the first and last pictures, and the moving window's
// clock as each new picture showed it.
struct PipeWireDeliveries {
    std::mutex mutex;
    std::vector<ScreenFrame::Status> statuses;
    std::vector<double> times;
    std::vector<int> clockSteps;
    QImage first;
    QImage last;

    // Waits up to five seconds for the first delivery.
    bool waitForFirst()
    {
        const double deadline = hostTimeNow() + 5;
        while (hostTimeNow() < deadline) {
            {
                const std::scoped_lock lock(mutex);
                if (!statuses.empty()) {
                    return true;
                }
            }
            sleepUntilHostTime(hostTimeNow() + 0.01);
        }
        return false;
    }

    ScreenSource::FrameHandler handler()
    {
        return [this](const ScreenFrame& frame) {
            const std::scoped_lock lock(mutex);
            statuses.push_back(frame.status);
            times.push_back(frame.hostTime);
            if (frame.status == ScreenFrame::Status::complete) {
                if (first.isNull()) {
                    first = frame.image;
                }
                last = frame.image;
                if (const std::optional<int> step = test::movingclock::read(frame.image)) {
                    clockSteps.push_back(*step);
                }
            }
        };
    }
};

class PipeWireScreenSourceTest : public testing::Test {
protected:
    static void SetUpTestSuite() { desktop_ = test::WaylandDesktop::start(&failure_); }
    static void TearDownTestSuite() { desktop_.reset(); }
    // Never skipped: a chain that does not come up is a failure to see.
    void SetUp() override { ASSERT_TRUE(desktop_) << failure_.toStdString(); }

    PipeWireScreenSource::Options tokenOptions()
    {
        PipeWireScreenSource::Options options;
        options.loadRestoreToken = [this] {
            ++loads_;
            return token_;
        };
        options.saveRestoreToken = [this](const QString& token) { token_ = token; };
        return options;
    }

    QString token_;
    int loads_ = 0;
    inline static std::unique_ptr<test::WaylandDesktop> desktop_;
    inline static QString failure_;
};

TEST_F(PipeWireScreenSourceTest, TheScreenArrivesOnEverySlotAndShowsTheWindow)
{
    for (int attempt = 1;; ++attempt) {
        // A run measured again starts as the first did: no token kept, none loaded yet.
        token_.clear();
        loads_ = 0;
        PipeWireScreenSource source(tokenOptions());
        PipeWireDeliveries deliveries;
        ScreenSourceRequest request;
        request.frameRate = 30;
        const double asked = hostTimeNow();
        ASSERT_TRUE(source.start(request, deliveries.handler(), {}));
        const double started = hostTimeNow();
        desktop_->sleepRunning(3);
        const double stopping = hostTimeNow();
        source.stop();
        const double stopped = hostTimeNow();
        // The moment the machine comes back from a stop, not the source, decides what a short run keeps: such a run
        // is measured again.
        if (desktop_->pausedSeconds(asked, stopped) > 0 && attempt < 5) {
            std::printf("the machine stopped during run %d; measuring again\n", attempt);
            continue;
        }
        const ScreenSourceCounters counters = source.counters();
        std::printf("start %.0f ms, %lld new pictures, %lld idle, %lld missed, %.1f ms to convert one\n",
                    (started - asked) * 1000, static_cast<long long>(counters.complete),
                    static_cast<long long>(counters.idle), static_cast<long long>(counters.missedSlots),
                    counters.complete > 0 ? counters.grabSeconds * 1000 / double(counters.complete) : 0.0);

        const std::scoped_lock lock(deliveries.mutex);
        ASSERT_FALSE(deliveries.statuses.empty());
        EXPECT_EQ(deliveries.statuses.front(), ScreenFrame::Status::complete);
        EXPECT_EQ(deliveries.first.size(), test::WaylandDesktop::kScreenSize);
        EXPECT_EQ(deliveries.first.format(), QImage::Format_RGB32);
        EXPECT_EQ(deliveries.last.pixel(320, 180), kMovingRed);
        EXPECT_EQ(deliveries.last.pixel(960, 180), kMovingGreen);
        // One delivery per slot while it ran, new pictures among them as the window moves (the compositor sends a
        // picture only when the screen changed, as often as it manages).
        const auto slotCount = std::int64_t(deliveries.statuses.size()) + counters.missedSlots;
        EXPECT_GE(double(slotCount), (stopping - started) * request.frameRate - 6);
        EXPECT_LE(double(slotCount), (stopped - started) * request.frameRate + 6);
        EXPECT_EQ(counters.complete + counters.idle, std::int64_t(deliveries.statuses.size()));
        // The window's clock advances every 16 ms, so each slot has a newer picture to take: nearly every slot brings
        // one, from the first second on, and no freeze holds the take on an old picture for long. (Two buffers held
        // while converting kept 4-11 pictures of the first 3 s, and froze for up to 2 s.) The slots and the time the
        // machine was stopped, when nothing on it painted or took a picture, are no one's to fill.
        const double pausedSlots = desktop_->pausedSeconds(started, stopped) * request.frameRate;
        ASSERT_FALSE(deliveries.clockSteps.empty());
        EXPECT_EQ(deliveries.clockSteps.size(), std::size_t(counters.complete)) << "a picture without the clock";
        EXPECT_TRUE(std::is_sorted(deliveries.clockSteps.begin(), deliveries.clockSteps.end()));
        int longestGap = 0;
        double longestRunningGap = 0;
        for (std::size_t i = 1; i < deliveries.clockSteps.size(); ++i) {
            const int from = deliveries.clockSteps[i - 1];
            const int to = deliveries.clockSteps[i];
            longestGap = std::max(longestGap, to - from);
            longestRunningGap = std::max(longestRunningGap, desktop_->runningMilliseconds(from, to));
        }
        std::vector<int> steps = deliveries.clockSteps;
        const auto distinct = std::int64_t(std::unique(steps.begin(), steps.end()) - steps.begin());
        std::printf("%lld distinct pictures in %lld slots (%.0f of them with the machine stopped), longest gap %d ms "
                    "(%.0f ms of it running)\n",
                    static_cast<long long>(distinct), static_cast<long long>(slotCount), pausedSlots, longestGap * 16,
                    longestRunningGap);
        EXPECT_GE(double(distinct), 0.8 * (double(slotCount) - pausedSlots));
        EXPECT_LE(longestRunningGap, 400);
        // The slot thread only hands over the newest picture, so converting (well over a slot in a sanitized build on a
        // busy machine) never holds it up; a few late wake-ups under load are the scheduler's, not the source's.
        EXPECT_LE(double(counters.missedSlots), double(slotCount) / 4 + pausedSlots);
        EXPECT_TRUE(std::is_sorted(deliveries.times.begin(), deliveries.times.end()));
        // Stamped on the host clock: the first picture was taken while the source started.
        EXPECT_GE(deliveries.times.front(), asked);
        EXPECT_LT(deliveries.times.front(), started + 0.5);
        // The portal handed back a token, kept for the next take.
        EXPECT_EQ(loads_, 1);
        EXPECT_FALSE(token_.isEmpty());
        // This portal gives no cursor metadata: the desktop draws the cursor into the picture, and the take says so.
        EXPECT_EQ(counters.cursor, QStringLiteral("embedded"));
        break;
    }
}

// The handler takes 1.2 s over the first picture, as the writer may while its movie opens on a busy machine: the
// pacing goes on meanwhile, each slot of that wait keeps its own delivery, the first of them with pictures of their
// own and the rest idle once 16 pictures wait, and they all come in order once the handler is free.
TEST_F(PipeWireScreenSourceTest, ASlowHandlerCostsThePacingNoSlot)
{
    struct Delivery {
        double hostTime;
        std::optional<int> clockStep;
    };
    for (int attempt = 1;; ++attempt) {
        PipeWireScreenSource source;
        std::mutex mutex;
        std::vector<Delivery> delivered;
        double released = 0;
        ScreenSourceRequest request;
        request.frameRate = 30;
        const double asked = hostTimeNow();
        ASSERT_TRUE(source.start(request,
                                 [&](const ScreenFrame& frame) {
                                     std::optional<int> step;
                                     if (frame.status == ScreenFrame::Status::complete) {
                                         step = test::movingclock::read(frame.image);
                                     }
                                     bool isFirst = false;
                                     {
                                         const std::scoped_lock lock(mutex);
                                         isFirst = delivered.empty();
                                         delivered.push_back({frame.hostTime, step});
                                     }
                                     if (isFirst) {
                                         std::this_thread::sleep_for(std::chrono::milliseconds(1200));
                                         const std::scoped_lock lock(mutex);
                                         released = hostTimeNow();
                                     }
                                 },
                                 {}));
        desktop_->sleepRunning(2.5);
        source.stop();
        if (desktop_->pausedSeconds(asked, hostTimeNow()) > 0 && attempt < 5) {
            std::printf("the machine stopped during run %d; measuring again\n", attempt);
            continue;
        }
        const ScreenSourceCounters counters = source.counters();
        const std::scoped_lock lock(mutex);
        ASSERT_GT(released, 0);
        ASSERT_FALSE(delivered.empty());
        // 36 slots of 1/30 s lie in the wait; a loaded machine may wake the pacing late for some of them.
        int duringTheWait = 0;
        int picturesInTheWait = 0;
        int newPictures = 0;
        std::optional<int> lastStep = delivered.front().clockStep;
        for (std::size_t i = 1; i < delivered.size(); ++i) {
            EXPECT_GT(delivered[i].hostTime, delivered[i - 1].hostTime) << "delivery " << i;
            if (delivered[i].hostTime >= released - 0.05) {
                continue;
            }
            ++duringTheWait;
            picturesInTheWait += delivered[i].clockStep ? 1 : 0;
            if (delivered[i].clockStep && (!lastStep || *delivered[i].clockStep > *lastStep)) {
                ++newPictures;
                lastStep = delivered[i].clockStep;
            }
        }
        std::printf("%d deliveries during the wait, %d of them pictures, %d new ones; %lld slots missed\n",
                    duringTheWait, picturesInTheWait, newPictures, static_cast<long long>(counters.missedSlots));
        EXPECT_GE(duringTheWait, 18) << counters.missedSlots << " slots missed";
        // The window changes in every slot: the slots of the wait took pictures of their own, not the one after it.
        EXPECT_GE(newPictures, 7);
        // Beside the first, in the handler all along, at most 15 more pictures waited for it.
        EXPECT_LE(picturesInTheWait, 15);
        break;
    }
}

TEST_F(PipeWireScreenSourceTest, TheNextTakeOffersTheKeptToken)
{
    QString offered;
    {
        PipeWireScreenSource first(tokenOptions());
        PipeWireDeliveries deliveries;
        ASSERT_TRUE(first.start(ScreenSourceRequest{}, deliveries.handler(), {}));
        deliveries.waitForFirst();
        first.stop();
    }
    const QString kept = token_;
    ASSERT_FALSE(kept.isEmpty());
    PipeWireScreenSource::Options options = tokenOptions();
    options.loadRestoreToken = [&] {
        offered = token_;
        return token_;
    };
    PipeWireScreenSource second(options);
    PipeWireDeliveries deliveries;
    ASSERT_TRUE(second.start(ScreenSourceRequest{}, deliveries.handler(), {}));
    EXPECT_TRUE(deliveries.waitForFirst());
    second.stop();
    EXPECT_EQ(offered, kept);
    const std::scoped_lock lock(deliveries.mutex);
    EXPECT_EQ(deliveries.first.size(), test::WaylandDesktop::kScreenSize);
}

TEST_F(PipeWireScreenSourceTest, AnAreaIsCutFromTheScreen)
{
    PipeWireScreenSource source;
    PipeWireDeliveries deliveries;
    ScreenSourceRequest request;
    // Across the corner of the red quarter.
    request.area = QRect(620, 340, 40, 40);
    request.frameRate = 30;
    ASSERT_TRUE(source.start(request, deliveries.handler(), {}));
    const double started = hostTimeNow();
    EXPECT_TRUE(deliveries.waitForFirst());
    desktop_->sleepRunning(2);
    source.stop();
    const double pausedSlots = desktop_->pausedSeconds(started, hostTimeNow()) * request.frameRate;
    const ScreenSourceCounters counters = source.counters();
    const std::scoped_lock lock(deliveries.mutex);
    // The screen changes in every slot: an area keeps its pictures as a whole screen does (cutting each into a
    // new allocation kept half of them), the slots the machine was stopped aside.
    EXPECT_GE(double(counters.complete),
              0.8 * (double(deliveries.statuses.size() + counters.missedSlots) - pausedSlots));
    ASSERT_EQ(deliveries.first.size(), QSize(40, 40));
    EXPECT_EQ(deliveries.first.pixel(5, 5), kMovingRed);
    EXPECT_EQ(deliveries.first.pixel(35, 5), kMovingGreen);
    EXPECT_EQ(deliveries.first.pixel(5, 35), kMovingGreen);
}

// Asks sway to show its one output at `size`; false when it refuses.
bool setOutputSize(QSize size)
{
    QProcess swaymsg;
    swaymsg.start(QStringLiteral("swaymsg"),
                  {QStringLiteral("output"), QStringLiteral("HEADLESS-1"), QStringLiteral("resolution"),
                   QStringLiteral("%1x%2").arg(size.width()).arg(size.height())});
    return swaymsg.waitForFinished(10000) && swaymsg.exitStatus() == QProcess::NormalExit && swaymsg.exitCode() == 0;
}

// A display take follows its screen when the output is resized: the later pictures come whole at the new size,
// not cut to the old one.
TEST_F(PipeWireScreenSourceTest, AFollowedScreenIsDeliveredAtItsNewSize)
{
    PipeWireScreenSource source;
    PipeWireDeliveries deliveries;
    ScreenSourceRequest request;
    request.area = QRect(QPoint(0, 0), test::WaylandDesktop::kScreenSize);
    request.followedDisplay = 0;
    ASSERT_TRUE(source.start(request, deliveries.handler(), {}));
    EXPECT_TRUE(deliveries.waitForFirst());
    const QSize larger(1600, 1200);
    ASSERT_TRUE(setOutputSize(larger));
    bool followed = false;
    const double deadline = hostTimeNow() + 15;
    while (!followed && hostTimeNow() < deadline) {
        sleepUntilHostTime(hostTimeNow() + 0.05);
        const std::scoped_lock lock(deliveries.mutex);
        followed = deliveries.last.size() == larger;
    }
    source.stop();
    EXPECT_TRUE(setOutputSize(test::WaylandDesktop::kScreenSize));
    EXPECT_TRUE(followed);
}

TEST_F(PipeWireScreenSourceTest, WhatWaylandCannotCaptureFailsToStart)
{
    struct Case {
        const char* name;
        ScreenSourceRequest request;
        const char* words;
    };
    ScreenSourceRequest offScreen;
    offScreen.area = QRect(5000, 5000, 10, 10);
    ScreenSourceRequest window;
    window.windowID = 42;
    // The chain's portal shares screens only.
    ScreenSourceRequest dialogWindow;
    dialogWindow.windowFromDialog = true;
    for (const Case& c : {Case{"area off the screen", offScreen, "outside"}, Case{"a window", window, "Wayland"},
                          Case{"a window from the dialog", dialogWindow, "cannot record a window"}}) {
        PipeWireScreenSource source;
        PipeWireDeliveries deliveries;
        const Result<void> started = source.start(c.request, deliveries.handler(), {});
        ASSERT_FALSE(started) << c.name;
        EXPECT_TRUE(started.error().message.contains(QLatin1String(c.words))) << started.error().message.toStdString();
        const std::scoped_lock lock(deliveries.mutex);
        EXPECT_TRUE(deliveries.statuses.empty()) << c.name;
    }
}

TEST_F(PipeWireScreenSourceTest, ThePortalOffersScreensOnlyWithTheCursorHiddenOrDrawnIn)
{
    const Result<PortalScreenCast::Offer> offer = PortalScreenCast::offer();
    ASSERT_TRUE(offer) << offer.error().message.toStdString();
    EXPECT_EQ(offer->sourceTypes, 1u);
    EXPECT_EQ(offer->cursorModes, 1u | 2u);
    // What the plans and the window picker are told.
    const CapturePlatform platform = CapturePlatform::current();
    EXPECT_EQ(platform.name, QStringLiteral("Wayland"));
    EXPECT_FALSE(platform.recordsWindowsThroughDialog);
    EXPECT_TRUE(platform.whyNoWindows());
}

TEST(PortalCursorModeTest, MetadataFirstThenDrawnInThenHidden)
{
    struct Case {
        const char* name;
        std::uint32_t offered;
        bool asMetadata;
        bool embed;
        PortalCursorMode chosen;
    };
    const std::vector<Case> cases{
        {"all offered", 1 | 2 | 4, true, true, PortalCursorMode::metadata},
        {"the chain's portal", 1 | 2, true, true, PortalCursorMode::embedded},
        {"metadata not wanted", 1 | 2 | 4, false, true, PortalCursorMode::embedded},
        {"nothing drawn wanted", 1 | 2, false, false, PortalCursorMode::hidden},
        {"only metadata, not wanted", 4, false, true, PortalCursorMode::unspecified},
        {"an old portal with no cursor modes", 0, true, true, PortalCursorMode::unspecified},
    };
    for (const Case& c : cases) {
        PortalCastRequest request;
        request.cursorAsMetadata = c.asMetadata;
        request.embedCursor = c.embed;
        EXPECT_EQ(PortalScreenCast::chooseCursorMode(c.offered, request), c.chosen) << c.name;
    }
}

TEST_F(PipeWireScreenSourceTest, TheCompositorListsItsScreenAndNoWindows)
{
    Result<std::unique_ptr<WaylandDesktopInfo>> desktop = WaylandDesktopInfo::open();
    ASSERT_TRUE(desktop) << desktop.error().message.toStdString();
    const std::vector<DesktopScreen> screens = (*desktop)->screens();
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens.front().name, QStringLiteral("HEADLESS-1"));
    EXPECT_EQ(screens.front().pixelRect, QRect(QPoint(0, 0), test::WaylandDesktop::kScreenSize));
    EXPECT_TRUE(screens.front().isPrimary);
    EXPECT_TRUE((*desktop)->windows().empty());
    EXPECT_FALSE(WaylandDesktopInfo::open(QStringLiteral("/nonexistent/wayland-wl44")));
}

} // namespace
} // namespace vorlen
