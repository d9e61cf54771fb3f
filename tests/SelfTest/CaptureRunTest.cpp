/*
 * Tests how a Config becomes a capture target with an expected picture size, and how a real take
 * is recorded and judged. The target tests need no display: they hand makeTarget made-up screens
 * and windows and pass its choice on to expectedPixels. The run tests record from the rig's
 * private X server and sound server, which are started once for the suite and shared, so these
 * tests skip where the rig cannot start. runCapture answers with a report of named checks, which
 * the tests look up by name or compare whole.
 */
#include "SelfTest/CaptureRun.h"

#include "SelfTest/CaptureRig.h"
#include "SelfTest/RunFolder.h"
#include "helpers/MachinePauseWatch.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace vorlen::CaptureSelfTest {
namespace {

// Builds the smallest desktop makeTarget accepts here: one primary screen. An empty work area is
// allowed, and the rows and window cases that do not depend on it pass {}.
std::vector<DesktopScreen> oneScreen(QRect frame, QRect work)
{
    DesktopScreen screen;
    screen.displayID = 7;
    screen.pixelRect = frame;
    screen.workArea = work;
    screen.isPrimary = true;
    return {screen};
}

// The position in the list matters as well as the fields: the tests put the window that is to
// count as frontmost first.
DesktopWindow windowOf(std::uint32_t id, QRect bounds, const char* owner)
{
    DesktopWindow window;
    window.id = id;
    window.bounds = bounds;
    window.ownerName = QString::fromLatin1(owner);
    return window;
}

TEST(CaptureTargetTest, AreaIsCentredOnTheWorkAreaAndClippedToTheScreen)
{
    Config config;
    config.mode = QStringLiteral("area");
    // The work area starts 25 pixels down, so its centre is at 25 + 875 / 2 = 462.5 and not at the
    // screen's 450. A target centred on the whole screen would fail here.
    const Result<TargetChoice> choice =
        makeTarget(config, oneScreen(QRect(0, 0, 1440, 900), QRect(0, 25, 1440, 875)), {});
    ASSERT_TRUE(choice.has_value());
    // Centre (720, 462.5) less (400.5, 225.5), rounded half away from zero: (320, 237).
    EXPECT_EQ(choice->pixels, QRect(320, 237, 801, 451));
    EXPECT_EQ(choice->target.kind, CaptureTarget::Kind::area);
    // Global points run upward from the bottom of the 900-pixel screen.
    EXPECT_EQ(choice->target.rect, QRectF(320, 900 - 237 - 451, 801, 451));
    EXPECT_EQ(choice->description.at(QStringLiteral("points")), QStringLiteral("801x451"));
    // The area keeps its odd size of 801x451 as a target; the even size appears only in the
    // picture, where each side is rounded down.
    EXPECT_EQ(expectedPixels(*choice, QStringLiteral("hevc"), true, {}), QSize(800, 450));
}

TEST(CaptureTargetTest, WindowModeTakesTheFrontmostLargeEnoughWindowOfTheNamedOwner)
{
    Config config;
    config.mode = QStringLiteral("window");
    config.windowApp = QStringLiteral("term");
    // Window 2 has the right owner but is 299 wide, window 3 is large enough but belongs to
    // another owner. The name is matched as a part and without regard to case: "term" finds
    // "XTerm".
    const std::vector<DesktopWindow> windows{windowOf(1, QRect(0, 0, 800, 600), "XTerm"),
                                             windowOf(2, QRect(0, 0, 299, 600), "XTerm"),
                                             windowOf(3, QRect(0, 0, 800, 600), "Editor")};
    const Result<TargetChoice> choice = makeTarget(config, oneScreen(QRect(0, 0, 1280, 720), {}), windows);
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(choice->windowID, 1u);
    EXPECT_EQ(choice->description.at(QStringLiteral("app")), QStringLiteral("XTerm"));
    // An owner that matches nothing is an error. There is no falling back to another window,
    // although two of the three are large enough.
    config.windowApp = QStringLiteral("browser");
    const Result<TargetChoice> none = makeTarget(config, oneScreen(QRect(0, 0, 1280, 720), {}), windows);
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error().message, QStringLiteral("no suitable on-screen window"));
}

// One row of the size table. The name becomes part of the test's name, so it has to be unique and
// made of letters and digits. Rows that include the menu bar leave the work area empty, since the
// whole frame counts for them.
struct ExpectedCase {
    const char* name;
    QRect frame;
    QRect work;
    const char* codec;
    bool includeMenuBar;
    QSize expected;
};
class ExpectedPixelsTest : public testing::TestWithParam<ExpectedCase> {};
TEST_P(ExpectedPixelsTest, DisplaySizesAreLimitedAndEven)
{
    Config config;
    const std::vector<DesktopScreen> screens = oneScreen(GetParam().frame, GetParam().work);
    const Result<TargetChoice> choice = makeTarget(config, screens, {});
    ASSERT_TRUE(choice.has_value());
    // Without the menu bar the height is that of the work area: 1964 - 74 = 1890. For h264 the
    // long side is held to 4096, and the other side shrinks by the same factor: 4096 / 5120 = 0.8
    // and 2880 * 0.8 = 2304.
    EXPECT_EQ(expectedPixels(*choice, QString::fromLatin1(GetParam().codec), GetParam().includeMenuBar, screens),
              GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(
    Rows, ExpectedPixelsTest,
    testing::Values(ExpectedCase{"withoutThePanelStrip", QRect(0, 0, 3024, 1964), QRect(0, 74, 3024, 1890), "hevc",
                                 false, QSize(3024, 1890)},
                    ExpectedCase{"h264LimitsTheLongSide", QRect(0, 0, 5120, 2880), {}, "h264", true, QSize(4096, 2304)},
                    ExpectedCase{"hevcKeeps5120", QRect(0, 0, 5120, 2880), {}, "hevc", true, QSize(5120, 2880)},
                    ExpectedCase{"oddRoundsDown", QRect(0, 0, 801, 451), {}, "hevc", true, QSize(800, 450)},
                    ExpectedCase{"neverBelowTwo", QRect(0, 0, 1, 1), {}, "hevc", true, QSize(2, 2)}),
    [](const auto& row) { return std::string(row.param.name); });

class CaptureRunTest : public test::CaptureRigTest {
protected:
    // Dereferences both servers, so it may be called from a test body but not before SetUp has
    // run: on a rig that did not start they are null, and the skip in SetUp keeps the body from
    // running.
    static CaptureEnvironment environment()
    {
        return CaptureEnvironment{rig_.display->display(), rig_.sound->address()};
    }
};

// Returns the first check of that name, or null when the run never got as far as adding it. The
// pointer leads into the report's own list, so the report has to outlive it and its checks must
// stay unchanged.
const Check* captureCheck(const CaptureReport& report, const char* name)
{
    for (const Check& check : report.checks) {
        if (check.name == QString::fromUtf8(name)) {
            return &check;
        }
    }
    return nullptr;
}

TEST_F(CaptureRunTest, RecordsAnAreaWithSoundAndAPauseAndJudgesTheBundle)
{
    Config config;
    config.mode = QStringLiteral("area");
    config.codec = QStringLiteral("h264");
    config.fps = 30;
    config.seconds = 3.0;
    config.systemAudio = true;
    config.pauseAt = 1.2;
    config.resumeAt = 1.7;
    // Something on the otherwise black screen, inside the centred area.
    const test::TestWindow window(rig_.display->display(), QRect(400, 250, 480, 220), QColor(200, 60, 40));
    // Set up before the start time is read, so that the watch covers the whole span it is asked
    // about below.
    const test::MachinePauseWatch pauses;
    const double started = hostTimeNow();
    const CaptureReport report = runCapture(config, environment());
    const double paused = pauses.pausedSeconds(started, hostTimeNow());
    const QByteArray json = report.toJSON().pretty();
    // Pacing and timing figures depend on the machine's load; the structure of the take does not.
    for (const char* name :
         {"start", "stop / finalize", "files", "duration", "pixel size", "even size", "video duration",
          "timestamps start at 0", "codec", "not black", "audio format", "tone sync", "pause removed",
          "ProjectBundle.load", "CompositionBuilder.build", "Exporter (1 s draft)"}) {
        // A missing check ends the test with the full report printed; a failed one is noted and
        // the loop goes on, so that one run shows all the failures among these names.
        const Check* check = captureCheck(report, name);
        ASSERT_NE(check, nullptr) << name << json.constData();
        EXPECT_TRUE(check->passed) << name << json.constData();
    }
    EXPECT_EQ(report.label, QStringLiteral("area h264 30fps +audio pause 1.2-1.7"));
    // The pause is taken out of the expected length: 3.0 - (1.7 - 1.2) = 2.5 s. It also splits the
    // take, hence two clips.
    EXPECT_EQ(report.expectedDuration, 2.5);
    EXPECT_EQ(report.clips, 2);
    // 60 a second over 2.5 s, half of them at least, of the time the machine ran.
    EXPECT_GE(double(report.events.at(QStringLiteral("cursor"))), 75 - 60 * paused) << json.constData();
    ASSERT_TRUE(report.audio.has_value());
    EXPECT_EQ(report.exportResult.count(QStringLiteral("duration")), 1u);
}

// The rig is started without a window manager and the other test's window is gone with its scope,
// so the screen holds no window to choose. The run ends at its target, before anything is
// recorded, which is why there is a single check.
TEST_F(CaptureRunTest, AWindowTakeWithoutWindowsFailsItsTarget)
{
    Config config;
    config.mode = QStringLiteral("window");
    const CaptureReport report = runCapture(config, environment());
    ASSERT_EQ(report.checks.size(), 1u);
    EXPECT_EQ(report.checks[0],
              (Check{QStringLiteral("target"), false, QStringLiteral("no suitable on-screen window")}));
    EXPECT_FALSE(report.passed);
    // A failed run keeps its folder, and its report says where.
    ASSERT_TRUE(report.keptFolder);
    EXPECT_TRUE(QFileInfo(*report.keptFolder).isDir());
    EXPECT_EQ(report.toJSON()[QStringLiteral("keptFolder")]->stringValue(), report.keptFolder);
    // Comes last because the lines above still look at the folder. A failed run leaves its folder
    // in place, so without this call the test would leave one behind each time.
    removeRunFolder(*report.keptFolder, false);
}

} // namespace
} // namespace vorlen::CaptureSelfTest
