#include "Platform/Capture/X11ScreenSource.h"

#include "Platform/Capture/X11CompositeGrab.h"
#include "Platform/Capture/X11Connection.h"
#include "Platform/Capture/X11DesktopInfo.h"
#include "Platform/Capture/X11DisplayModes.h"
#include "Platform/Capture/XServerSuite.h"
#include "Platform/Process/HostClock.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vorlen {
namespace {

using test::TestWindow;
using test::waitUntil;
using test::XServer;

// What a source delivered, collected from its thread.
class Deliveries {
public:
    ScreenSource::FrameHandler frameHandler()
    {
        return [this](const ScreenFrame& frame) {
            const std::scoped_lock lock(mutex_);
            frames_.push_back(frame);
        };
    }
    ScreenSource::StopHandler stopHandler()
    {
        return [this](const Error& error) {
            const std::scoped_lock lock(mutex_);
            stopError_ = error;
        };
    }
    std::vector<ScreenFrame> frames() const
    {
        const std::scoped_lock lock(mutex_);
        return frames_;
    }
    std::optional<Error> stopError() const
    {
        const std::scoped_lock lock(mutex_);
        return stopError_;
    }
    // True once a complete frame after `after` deliveries satisfies `test`.
    bool waitForComplete(std::size_t after, const std::function<bool(const QImage&)>& test) const
    {
        return waitUntil([&] {
            const std::scoped_lock lock(mutex_);
            for (std::size_t i = after; i < frames_.size(); ++i) {
                if (frames_[i].status == ScreenFrame::Status::complete && test(frames_[i].image)) {
                    return true;
                }
            }
            return false;
        });
    }
    std::size_t count() const
    {
        const std::scoped_lock lock(mutex_);
        return frames_.size();
    }

private:
    mutable std::mutex mutex_;
    std::vector<ScreenFrame> frames_;
    std::optional<Error> stopError_;
};

bool isFilledWith(const QImage& image, const QColor& color)
{
    if (image.isNull()) {
        return false;
    }
    for (const QPoint point :
         {QPoint(0, 0), QPoint(image.width() - 1, image.height() - 1), QPoint(image.width() / 2, image.height() / 2)}) {
        if ((image.pixel(point) & 0xFFFFFF) != (color.rgb() & 0xFFFFFF)) {
            return false;
        }
    }
    return true;
}

using X11ScreenSourceTest = test::XServerSuite<>;

TEST_F(X11ScreenSourceTest, AreaDeliversTheScreenThenIdleSlotsThenTheChange)
{
    TestWindow window(server().display(), QRect(100, 100, 200, 120), Qt::red);
    X11ScreenSource source(server().display());
    Deliveries deliveries;
    ASSERT_TRUE(source.start({0, QRect(100, 100, 200, 120), 60}, deliveries.frameHandler(), deliveries.stopHandler()));

    ASSERT_TRUE(deliveries.waitForComplete(0, [](const QImage& image) { return isFilledWith(image, Qt::red); }));
    const std::vector<ScreenFrame> first = deliveries.frames();
    EXPECT_EQ(first.front().status, ScreenFrame::Status::complete);
    EXPECT_EQ(first.front().image.size(), QSize(200, 120));
    EXPECT_EQ(first.front().image.format(), QImage::Format_RGB32);
    // Nothing drawn: the slots that follow are idle.
    ASSERT_TRUE(waitUntil([&] {
        const auto frames = deliveries.frames();
        return std::count_if(frames.begin(), frames.end(),
                             [](const ScreenFrame& f) { return f.status == ScreenFrame::Status::idle; }) >= 10;
    }));

    const std::size_t before = deliveries.count();
    window.fill(Qt::blue);
    EXPECT_TRUE(deliveries.waitForComplete(before, [](const QImage& image) { return isFilledWith(image, Qt::blue); }));
    source.stop();

    const std::vector<ScreenFrame> frames = deliveries.frames();
    for (std::size_t i = 1; i < frames.size(); ++i) {
        EXPECT_GT(frames[i].hostTime, frames[i - 1].hostTime) << "delivery " << i;
    }
    const ScreenSourceCounters counters = source.counters();
    EXPECT_EQ(counters.complete + counters.idle, std::int64_t(frames.size()));
    EXPECT_FALSE(deliveries.stopError());
}

// An area take leaving out a window named at the start and one that shows up later (the program's chrome): the
// pictures show what lies under each while it is over the area, and are read from the screen as it is otherwise.
using X11ScreenSourceLeaveOutTest = test::XServerSuite<true>;

TEST_F(X11ScreenSourceLeaveOutTest, PicturesShowWhatLiesUnderTheLeftOutWindows)
{
    test::setWallpaper(server().display(), Qt::darkGreen);
    const TestWindow under(server().display(), QRect(100, 100, 400, 300), Qt::red, QStringLiteral("Under"));
    TestWindow excluded(server().display(), QRect(150, 150, 100, 100), Qt::blue, QStringLiteral("Clock"));
    std::mutex mutex;
    std::set<std::uint32_t> chrome;
    ScreenSourceRequest request{0, QRect(0, 0, 640, 480), 60};
    request.leaveOut = {excluded.id()};
    request.leaveOutNow = [&] {
        const std::scoped_lock lock(mutex);
        return chrome;
    };
    // Points inside the red window, inside the excluded one, and over bare root.
    const auto shows = [](const QImage& image, const QColor& inExcluded, const QColor& inPill) {
        return QColor(image.pixel(120, 120)) == QColor(Qt::red) && QColor(image.pixel(200, 200)) == inExcluded &&
               QColor(image.pixel(580, 440)) == inPill;
    };
    auto onScreen = X11CompositeGrab::open(server().display());
    ASSERT_TRUE(onScreen);
    const auto showsNow = [&](const QPoint& point, const QColor& color) {
        return QColor((*onScreen)->grab(QRect(point, QSize(1, 1)), {}).pixel(0, 0)) == color;
    };
    ASSERT_TRUE(waitUntil([&] { return showsNow({200, 200}, Qt::blue); }));
    X11ScreenSource source(server().display());
    Deliveries deliveries;
    ASSERT_TRUE(source.start(request, deliveries.frameHandler(), deliveries.stopHandler()));
    EXPECT_TRUE(
        deliveries.waitForComplete(0, [&](const QImage& image) { return shows(image, Qt::red, Qt::darkGreen); }));

    const TestWindow pill(server().display(), QRect(540, 420, 80, 40), Qt::magenta, QStringLiteral("Pill"));
    {
        const std::scoped_lock lock(mutex);
        chrome.insert(pill.id());
    }
    ASSERT_TRUE(waitUntil([&] { return showsNow({580, 440}, Qt::magenta); }));
    const std::size_t before = deliveries.count();
    excluded.fill(Qt::cyan); // a change the take must see
    EXPECT_TRUE(deliveries.waitForComplete(before, [&](const QImage& image) {
        return shows(image, Qt::red, Qt::darkGreen) && QColor(image.pixel(10, 10)) == QColor(Qt::darkGreen);
    }));
    const ScreenSourceCounters counters = source.counters();
    EXPECT_GT(counters.composed, 0);
    source.stop();
    EXPECT_FALSE(deliveries.stopError());
    for (const ScreenFrame& frame : deliveries.frames()) {
        if (frame.status == ScreenFrame::Status::complete) {
            EXPECT_EQ(QColor(frame.image.pixel(200, 200)), QColor(Qt::red)) << "the excluded window, in any frame";
        }
    }
}

// The display shrinks under the recorded area (a smaller mode, a monitor unplugged): the source ends with a reason
// instead of handing on its last picture.
TEST(X11ScreenSourceResizeTest, AnAreaThatLeavesTheScreenEndsTheSource)
{
    QString why;
    XServer::Options options;
    options.width = 800;
    options.height = 600;
    options.nested = true;
    const auto server = XServer::start(options, &why);
    if (!server) {
        GTEST_SKIP() << why.toStdString();
    }
    auto desktop = X11DesktopInfo::open(server->display());
    ASSERT_TRUE(desktop);
    const std::uint32_t displayID = (*desktop)->screens().front().displayID;
    auto modes = X11DisplayModes::open(server->display());
    ASSERT_TRUE(modes);
    const std::optional<DisplayMode> original = (*modes)->currentMode(displayID);
    ASSERT_TRUE(original);
    const std::vector<DisplayMode> all = (*modes)->modes(displayID);
    const auto smaller = std::find_if(all.begin(), all.end(),
                                      [](const DisplayMode& mode) { return mode.width < 700 && mode.height < 500; });
    ASSERT_NE(smaller, all.end());

    X11ScreenSource source(server->display());
    Deliveries deliveries;
    ASSERT_TRUE(source.start({0, QRect(500, 400, 200, 120), 30}, deliveries.frameHandler(), deliveries.stopHandler()));
    ASSERT_TRUE(waitUntil([&] { return deliveries.count() >= 5; }));
    ASSERT_TRUE((*modes)->apply(displayID, smaller->id));
    EXPECT_TRUE(waitUntil([&] { return deliveries.stopError().has_value(); }));
    source.stop();
    (void)(*modes)->apply(displayID, original->id);
    ASSERT_TRUE(deliveries.stopError());
    EXPECT_EQ(deliveries.stopError()->message,
              QStringLiteral("The recorded display changed and the recorded area is no longer on screen."));
}

// A display take follows its display through a larger and a smaller mode, keeping the margin it left out at the
// top (a panel), instead of recording the old corner or ending.
TEST(X11ScreenSourceResizeTest, AFollowedDisplayIsReadAtItsNewSize)
{
    QString why;
    XServer::Options options;
    options.nested = true;
    const auto server = XServer::start(options, &why);
    if (!server) {
        GTEST_SKIP() << why.toStdString();
    }
    auto desktop = X11DesktopInfo::open(server->display());
    ASSERT_TRUE(desktop);
    const std::uint32_t displayID = (*desktop)->screens().front().displayID;
    auto modes = X11DisplayModes::open(server->display());
    ASSERT_TRUE(modes);
    const std::vector<DisplayMode> all = (*modes)->modes(displayID);
    const auto sized = [&](int width, int height) {
        return std::find_if(all.begin(), all.end(),
                            [&](const DisplayMode& mode) { return mode.width == width && mode.height == height; });
    };
    ASSERT_NE(sized(1600, 1200), all.end()) << "Xephyr offers 1600 x 1200";
    ASSERT_NE(sized(800, 600), all.end());

    X11ScreenSource source(server->display());
    Deliveries deliveries;
    ScreenSourceRequest request{0, QRect(0, 24, 1280, 696), 30};
    request.followedDisplay = displayID;
    ASSERT_TRUE(source.start(request, deliveries.frameHandler(), deliveries.stopHandler()));
    ASSERT_TRUE(deliveries.waitForComplete(0, [](const QImage& image) { return image.size() == QSize(1280, 696); }));

    for (const QSize size : {QSize(1600, 1200), QSize(800, 600)}) {
        const std::size_t before = deliveries.count();
        ASSERT_TRUE((*modes)->apply(displayID, sized(size.width(), size.height())->id)) << size.width();
        EXPECT_TRUE(deliveries.waitForComplete(before, [&](const QImage& image) {
            return image.size() == size - QSize(0, 24);
        })) << size.width();
    }
    source.stop();
    EXPECT_FALSE(deliveries.stopError());
}

// The window of a nested server is made larger: its screen grows, and a display take follows it instead of
// recording the old top-left corner, as it follows a change of mode.
TEST(X11ScreenSourceResizeTest, AFollowedDisplayFollowsItsNestedServersWindow)
{
    QString why;
    XServer::Options options;
    options.nested = true;
    options.resizeable = true;
    const auto server = XServer::start(options, &why);
    if (!server) {
        GTEST_SKIP() << why.toStdString();
    }
    auto desktop = X11DesktopInfo::open(server->display());
    ASSERT_TRUE(desktop);
    const std::uint32_t displayID = (*desktop)->screens().front().displayID;

    X11ScreenSource source(server->display());
    Deliveries deliveries;
    ScreenSourceRequest request{0, QRect(0, 0, 1280, 720), 30};
    request.followedDisplay = displayID;
    ASSERT_TRUE(source.start(request, deliveries.frameHandler(), deliveries.stopHandler()));
    ASSERT_TRUE(deliveries.waitForComplete(0, [](const QImage& image) { return image.size() == QSize(1280, 720); }));

    QString window;
    ASSERT_TRUE(server->host()->run(QStringLiteral("xdotool"),
                                    {QStringLiteral("search"), QStringLiteral("--class"), QStringLiteral("Xephyr")},
                                    &window));
    const std::size_t before = deliveries.count();
    ASSERT_TRUE(server->host()->run(QStringLiteral("xdotool"),
                                    {QStringLiteral("windowsize"), window.trimmed().section(QLatin1Char('\n'), 0, 0),
                                     QStringLiteral("1920"), QStringLiteral("1080")}));
    EXPECT_TRUE(
        deliveries.waitForComplete(before, [](const QImage& image) { return image.size() == QSize(1920, 1080); }));
    source.stop();
    EXPECT_FALSE(deliveries.stopError());
}

// The handler takes 600 ms over the first picture, as the writer does while its encoder starts: the grabs go on
// meanwhile, each slot of that wait keeps its own note, and they all come in order once the handler is free.
TEST_F(X11ScreenSourceTest, ASlowHandlerCostsTheGrabsNoSlot)
{
    TestWindow window(server().display(), QRect(0, 0, 64, 64), Qt::green);
    X11ScreenSource source(server().display());
    Deliveries deliveries;
    const ScreenSource::FrameHandler collect = deliveries.frameHandler();
    bool isFirst = true;
    double released = 0;
    ASSERT_TRUE(source.start({0, QRect(0, 0, 64, 64), 30},
                             [&](const ScreenFrame& frame) {
                                 collect(frame);
                                 if (std::exchange(isFirst, false)) {
                                     std::this_thread::sleep_for(std::chrono::milliseconds(600));
                                     released = hostTimeNow();
                                 }
                             },
                             {}));
    ASSERT_TRUE(waitUntil([&] { return deliveries.count() >= 30; }));
    source.stop();
    const std::vector<ScreenFrame> frames = deliveries.frames();
    // 18 slots of 1/30 s lie in the wait; a loaded machine may wake the grabber late for a few of them.
    const auto duringTheWait = std::count_if(
        frames.begin() + 1, frames.end(), [&](const ScreenFrame& frame) { return frame.hostTime < released - 0.05; });
    EXPECT_GE(duringTheWait, 9) << source.counters().missedSlots << " slots missed";
    for (std::size_t i = 1; i < frames.size(); ++i) {
        EXPECT_GT(frames[i].hostTime, frames[i - 1].hostTime) << "delivery " << i;
    }
}

// Two pictures drawn within one slot of a 2 fps take, the second a quarter of a second after the first: each keeps
// a slot of its own, in order, as each picture of a window painting at the take's rate does when one comes a moment
// before its slot and the next a moment after its own. Read only when its slot comes, the first is lost under the
// second and the slot after repeats it.
TEST_F(X11ScreenSourceTest, TwoPicturesDrawnWithinOneSlotKeepASlotEach)
{
    constexpr int kRate = 2;
    constexpr double kPeriod = 1.0 / kRate;
    TestWindow window(server().display(), QRect(0, 0, 64, 64), Qt::green);
    X11ScreenSource source(server().display());
    Deliveries deliveries;
    ASSERT_TRUE(source.start({0, QRect(0, 0, 64, 64), kRate}, deliveries.frameHandler(), deliveries.stopHandler()));
    ASSERT_TRUE(deliveries.waitForComplete(0, [](const QImage& image) { return isFilledWith(image, Qt::green); }));

    // The slots lie a period apart from the first one's stamp; both pictures go into the one after the next. That
    // slot follows one that repeated the first picture, so it takes nothing drawn after it began.
    const std::size_t before = deliveries.count();
    const double first = deliveries.frames().front().hostTime;
    const double slotStart = first + (std::ceil((hostTimeNow() - first) / kPeriod) + 1) * kPeriod;
    sleepUntilHostTime(slotStart + 0.05);
    window.fill(Qt::blue);
    sleepUntilHostTime(slotStart + 0.3);
    window.fill(Qt::yellow);
    ASSERT_TRUE(
        deliveries.waitForComplete(before, [](const QImage& image) { return isFilledWith(image, Qt::yellow); }));
    source.stop();

    std::vector<std::string> shown;
    for (const ScreenFrame& frame : deliveries.frames()) {
        if (frame.status == ScreenFrame::Status::complete && frame.hostTime > slotStart + kPeriod / 2) {
            shown.emplace_back(isFilledWith(frame.image, Qt::blue)     ? "blue"
                               : isFilledWith(frame.image, Qt::yellow) ? "yellow"
                                                                       : "other");
        }
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"blue", "yellow"}));
    EXPECT_FALSE(deliveries.stopError());
}

// A change drawn a moment after a slot began, while nothing new came in the slot before it, as a window painting at
// the take's rate draws one that is a little late: when the screen had a new picture in each of the slots before,
// that slot shows the late picture instead of repeating the one before it; a screen new every other slot (a 30 fps
// video in a 60 fps take) keeps its even pace, the late picture in the next slot.
struct LateChangeCase {
    const char* name;
    // When each colour is drawn, in periods after a slot's start, and what each slot after that start shows.
    std::vector<std::pair<double, QColor>> drawn;
    std::vector<std::string> shown;
};

class X11ScreenSourceLateChangeTest : public X11ScreenSourceTest, public testing::WithParamInterface<LateChangeCase> {};

TEST_P(X11ScreenSourceLateChangeTest, ShowsTheLateChangeWhereItsPaceSaysItBelongs)
{
    constexpr int kRate = 2;
    constexpr double kPeriod = 1.0 / kRate;
    const LateChangeCase& scenario = GetParam();
    TestWindow window(server().display(), QRect(0, 0, 64, 64), Qt::green);
    X11ScreenSource source(server().display());
    Deliveries deliveries;
    ASSERT_TRUE(source.start({0, QRect(0, 0, 64, 64), kRate}, deliveries.frameHandler(), deliveries.stopHandler()));
    ASSERT_TRUE(deliveries.waitForComplete(0, [](const QImage& image) { return isFilledWith(image, Qt::green); }));

    const double first = deliveries.frames().front().hostTime;
    const double slotStart = first + std::ceil((hostTimeNow() - first) / kPeriod) * kPeriod;
    for (const auto& [when, colour] : scenario.drawn) {
        sleepUntilHostTime(slotStart + when * kPeriod);
        window.fill(colour);
        ASSERT_LT(hostTimeNow(), slotStart + (when + 0.25) * kPeriod) << "drawn late";
    }
    const auto slotCount = double(scenario.shown.size());
    ASSERT_TRUE(waitUntil([&] {
        return deliveries.count() > 0 && deliveries.frames().back().hostTime >= slotStart + slotCount * kPeriod - 0.01;
    }));
    source.stop();

    const std::vector<std::pair<QColor, std::string>> names{
        {Qt::blue, "blue"}, {Qt::red, "red"}, {Qt::cyan, "cyan"}, {Qt::magenta, "magenta"}, {Qt::yellow, "yellow"}};
    std::vector<std::string> shown;
    for (const ScreenFrame& frame : deliveries.frames()) {
        if (frame.hostTime > slotStart + kPeriod / 2 && frame.hostTime < slotStart + (slotCount + 0.5) * kPeriod) {
            std::string name = frame.status == ScreenFrame::Status::idle ? "idle" : "other";
            for (const auto& [colour, colourName] : names) {
                name = frame.status == ScreenFrame::Status::complete && isFilledWith(frame.image, colour) ? colourName
                                                                                                          : name;
            }
            shown.push_back(name);
        }
    }
    EXPECT_EQ(shown, scenario.shown);
    EXPECT_FALSE(deliveries.stopError());
}

INSTANTIATE_TEST_SUITE_P(
    Paces, X11ScreenSourceLateChangeTest,
    ::testing::Values(
        LateChangeCase{"NewEverySlot",
                       {{0.5, Qt::blue}, {1.5, Qt::red}, {2.5, Qt::cyan}, {3.5, Qt::magenta}, {5.04, Qt::yellow}},
                       {"blue", "red", "cyan", "magenta", "yellow", "idle"}},
        LateChangeCase{"NewEveryOtherSlot",
                       {{0.5, Qt::blue}, {2.5, Qt::red}, {4.04, Qt::yellow}},
                       {"blue", "idle", "red", "idle", "yellow", "idle"}}),
    [](const ::testing::TestParamInfo<LateChangeCase>& info) { return std::string(info.param.name); });

TEST_F(X11ScreenSourceTest, PicturesOutliveTheSource)
{
    TestWindow window(server().display(), QRect(0, 0, 64, 64), Qt::green);
    QImage kept;
    {
        X11ScreenSource source(server().display());
        Deliveries deliveries;
        ASSERT_TRUE(source.start({0, QRect(0, 0, 64, 64), 30}, deliveries.frameHandler(), {}));
        ASSERT_TRUE(deliveries.waitForComplete(0, [](const QImage& image) { return isFilledWith(image, Qt::green); }));
        kept = deliveries.frames().front().image;
    }
    EXPECT_TRUE(isFilledWith(kept, Qt::green));
}

TEST_F(X11ScreenSourceTest, WindowIsReadEvenWhenCoveredAndFollowsResizes)
{
    auto window = std::make_unique<TestWindow>(server().display(), QRect(50, 50, 160, 90), Qt::yellow);
    const TestWindow cover(server().display(), QRect(0, 0, 400, 300), Qt::black);
    X11ScreenSource source(server().display());
    Deliveries deliveries;
    ASSERT_TRUE(source.start({window->id(), std::nullopt, 60}, deliveries.frameHandler(), deliveries.stopHandler()));
    ASSERT_TRUE(deliveries.waitForComplete(
        0, [](const QImage& image) { return image.size() == QSize(160, 90) && isFilledWith(image, Qt::yellow); }));

    std::size_t before = deliveries.count();
    window->moveResize(QRect(300, 200, 240, 100));
    window->fill(Qt::cyan);
    EXPECT_TRUE(deliveries.waitForComplete(
        before, [](const QImage& image) { return image.size() == QSize(240, 100) && isFilledWith(image, Qt::cyan); }));

    window.reset();
    ASSERT_TRUE(waitUntil([&] { return deliveries.stopError().has_value(); }));
    EXPECT_EQ(deliveries.stopError()->message, QStringLiteral("The window is no longer available."));
    before = deliveries.count();
    source.stop();
    EXPECT_EQ(deliveries.count(), before);
}

struct RefusalCase {
    const char* name;
    ScreenSourceRequest request;
    const char* message;
};

class X11ScreenSourceRefusalTest : public X11ScreenSourceTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(X11ScreenSourceRefusalTest, RefusesWithoutStarting)
{
    X11ScreenSource source(server().display());
    Deliveries deliveries;
    const Result<void> started = source.start(GetParam().request, deliveries.frameHandler(), {});
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().message, QString::fromUtf8(GetParam().message));
    source.stop();
    EXPECT_EQ(deliveries.count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, X11ScreenSourceRefusalTest,
    testing::Values(
        // The test screen is 1280 x 720.
        RefusalCase{
            "areaOutsideTheScreen", {0, QRect(1279, 100, 50, 50), 60}, "The selected area is outside the display."},
        RefusalCase{"missingWindow", {0x3FFFFF, std::nullopt, 60}, "The window is no longer available."}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(X11ConnectionTest, NamesTheUnreachableDisplay)
{
    const auto connection = X11Connection::open(QStringLiteral(":987"));
    ASSERT_FALSE(connection);
    EXPECT_EQ(connection.error().message, QStringLiteral("The X server at :987 cannot be reached."));
}

TEST(X11ConnectionTest, NamesTheMissingExtensions)
{
    QString why;
    XServer::Options options;
    options.disabledExtensions = {QStringLiteral("DAMAGE"), QStringLiteral("Composite")};
    const auto server = XServer::start(options, &why);
    if (!server) {
        GTEST_SKIP() << why.toStdString();
    }
    auto connection = X11Connection::open(server->display());
    ASSERT_TRUE(connection);
    EXPECT_TRUE((*connection)->require({X11Extension::sharedMemory, X11Extension::randr}, QStringLiteral("x")));
    const Result<void> ready =
        (*connection)
            ->require({X11Extension::sharedMemory, X11Extension::damage, X11Extension::composite},
                      QStringLiteral("recording a window"));
    ASSERT_FALSE(ready);
    EXPECT_EQ(ready.error().message, QStringLiteral("The X server at %1 lacks DAMAGE and Composite, which "
                                                    "recording a window needs.")
                                         .arg(server->display()));

    X11ScreenSource source(server->display());
    const Result<void> started = source.start({}, [](const ScreenFrame&) {}, {});
    ASSERT_FALSE(started);
    EXPECT_TRUE(started.error().message.contains(QStringLiteral("lacks DAMAGE,")));
}

} // namespace
} // namespace vorlen
