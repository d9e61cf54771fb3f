#include "Services/Recording/ScreenPlan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace vorlen {
namespace {

constexpr std::int32_t kPlanOwnPID = 4242;

// A 3456 × 2234-point display at 2 pixels per point whose top panel takes 24 points, with this program and a
// player running; window 5 is the player's.
ScreenPlan::Inputs inputs()
{
    ScreenPlan::Inputs in;
    in.content.displays = {
        DisplayInfo{1, QStringLiteral("eDP-1"), QRectF(0, 0, 3456, 2234), QRectF(0, 0, 3456, 2210), 2.0}};
    in.content.applications = {{kPlanOwnPID, QStringLiteral("app.vorlen.Vorlen"), QStringLiteral("Vorlen")},
                               {300, QStringLiteral("org.example.Player"), QStringLiteral("Player")}};
    WindowEntry player;
    player.id = 5;
    player.ownerPID = 300;
    player.bounds = QRectF(200, 100, 640, 360);
    WindowEntry own;
    own.id = 6;
    own.ownerPID = kPlanOwnPID;
    own.bounds = QRectF(0, 0, 400, 300);
    in.content.windows = {player, own};
    in.ownPID = kPlanOwnPID;
    return in;
}

RecordingOptions optionsFor(CaptureTarget::Kind kind, QRectF rect = QRectF(0, 0, 3456, 2234))
{
    CaptureTarget target;
    target.kind = kind;
    target.displayID = 1;
    target.rect = rect;
    target.windowID = kind == CaptureTarget::Kind::window ? 5 : 0;
    RecordingOptions options(target);
    options.workFolder = QStringLiteral("/unused");
    return options;
}

struct GeometryCase {
    const char* name;
    CaptureTarget::Kind kind;
    QRectF targetRect;
    const char* codec;
    bool includeMenuBar;
    QRectF expectedRect;
    std::optional<QRectF> expectedSourceRect;
    QSize expectedPixels;
};

class ScreenPlanGeometryTest : public testing::TestWithParam<GeometryCase> {};

TEST_P(ScreenPlanGeometryTest, PlansTheRegionAndTheMovieSize)
{
    const GeometryCase& row = GetParam();
    RecordingOptions options = optionsFor(row.kind, row.targetRect);
    options.codec = QString::fromUtf8(row.codec);
    options.includeMenuBar = row.includeMenuBar;
    const Result<ScreenPlan, CaptureError> plan = ScreenPlan::make(options, inputs());
    ASSERT_TRUE(plan) << plan.error().errorDescription().toStdString();
    EXPECT_EQ(plan->rect, row.expectedRect);
    EXPECT_EQ(plan->sourceRect, row.expectedSourceRect);
    EXPECT_EQ(QSize(plan->pixelWidth, plan->pixelHeight), row.expectedPixels);
    EXPECT_EQ(plan->scale, 2.0);
}

const QRectF kPlanDisplay(0, 0, 3456, 2234);

INSTANTIATE_TEST_SUITE_P(
    Rows, ScreenPlanGeometryTest,
    testing::Values(
        // 6912 × 4468 pixels scaled by 5120 / 6912: 3309.6 rounds down to even.
        GeometryCase{"displayHevc", CaptureTarget::Kind::display, kPlanDisplay, "hevc", true, kPlanDisplay,
                     std::nullopt, QSize(5120, 3308)},
        // By 4096 / 6912: 2647.7 → 2646.
        GeometryCase{"displayH264", CaptureTarget::Kind::display, kPlanDisplay, "h264", true, kPlanDisplay,
                     std::nullopt, QSize(4096, 2646)},
        // The 24-point panel left out: 2210 points high, from 24 below the display's top.
        GeometryCase{"displayWithoutPanel", CaptureTarget::Kind::display, kPlanDisplay, "hevc", false,
                     QRectF(0, 0, 3456, 2210), QRectF(0, 24, 3456, 2210), QSize(5120, 3274)},
        // Rounded outward to (100, 200)–(401, 301); its top is 2234 − 301 = 1933 below the display's top.
        GeometryCase{"areaRoundedOutward", CaptureTarget::Kind::area, QRectF(100.4, 200.6, 300.2, 100.1), "h264", true,
                     QRectF(100, 200, 301, 101), QRectF(100, 1933, 301, 101), QSize(602, 202)},
        // Clipped to the display: 3456 − 3356 = 100 wide.
        GeometryCase{"areaClipped", CaptureTarget::Kind::area, QRectF(3356, 0, 500, 100), "h264", true,
                     QRectF(3356, 0, 100, 100), QRectF(3356, 2134, 100, 100), QSize(200, 200)},
        // The window list lost it: the target's own rectangle; the size is the window's own, 640 × 360 points.
        GeometryCase{"windowFallsBackToTheTarget", CaptureTarget::Kind::window, QRectF(10, 20, 640, 360), "h264", true,
                     QRectF(10, 20, 640, 360), std::nullopt, QSize(1280, 720)}),
    [](const auto& row) { return std::string(row.param.name); });

struct RefusalCase {
    const char* name;
    CaptureTarget::Kind kind;
    QRectF targetRect;
    bool withoutDisplays;
    const char* expectedSentence;
};

class ScreenPlanRefusalTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(ScreenPlanRefusalTest, SaysWhyNothingCanBeCaptured)
{
    const RefusalCase& row = GetParam();
    RecordingOptions options = optionsFor(row.kind, row.targetRect);
    options.target.windowID = row.kind == CaptureTarget::Kind::window ? 77 : 0;
    ScreenPlan::Inputs in = inputs();
    if (row.withoutDisplays) {
        in.content.displays.clear();
    }
    const Result<ScreenPlan, CaptureError> plan = ScreenPlan::make(options, in);
    ASSERT_FALSE(plan);
    EXPECT_EQ(plan.error().kind, CaptureError::Kind::targetUnavailable);
    EXPECT_EQ(plan.error().errorDescription(), QString::fromUtf8(row.expectedSentence));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ScreenPlanRefusalTest,
    testing::Values(
        RefusalCase{"noDisplay", CaptureTarget::Kind::display, kPlanDisplay, true,
                    "No display can be captured right now (the display is asleep or the screen is locked)."},
        RefusalCase{"windowGone", CaptureTarget::Kind::window, QRectF(0, 0, 100, 100), false,
                    "The window is no longer available."},
        // Overlaps the display by one point only.
        RefusalCase{"areaOffTheDisplay", CaptureTarget::Kind::area, QRectF(3455, 100, 300, 300), false,
                    "The selected area is outside the display."},
        RefusalCase{"phoneScreen", CaptureTarget::Kind::device, QRectF(), false,
                    "Phone and tablet screens cannot be recorded on Linux: no system service delivers their picture "
                    "to a computer."}),
    [](const auto& row) { return std::string(row.param.name); });

struct AudioRouteCase {
    const char* name;
    CaptureTarget::Kind kind;
    const char* source;
    bool expectedVideoAudio;
    std::optional<ContentFilter::Kind> expectedAudioFilter;
    bool expectedOwnAudioNote;
};

class ScreenPlanAudioTest : public testing::TestWithParam<AudioRouteCase> {};

TEST_P(ScreenPlanAudioTest, RoutesSystemAudioAndSaysWhatX11CannotLeaveOut)
{
    const AudioRouteCase& row = GetParam();
    RecordingOptions options = optionsFor(row.kind);
    options.systemAudioSource = QString::fromUtf8(row.source);
    options.hideSelf = false; // the filter leaves nothing out, so only audio notes appear
    const Result<ScreenPlan, CaptureError> plan = ScreenPlan::make(options, inputs());
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->videoAudio, row.expectedVideoAudio);
    EXPECT_EQ(plan->audioFilter ? std::optional(plan->audioFilter->kind) : std::nullopt, row.expectedAudioFilter);
    const bool hasOwnAudioNote = std::any_of(plan->limitations.begin(), plan->limitations.end(),
                                             [](const QString& note) { return note.contains("own sounds"); });
    EXPECT_EQ(hasOwnAudioNote, row.expectedOwnAudioNote);
    const StreamPlan stream = plan->streamPlan(options, std::nullopt);
    EXPECT_EQ(stream.configuration.capturesAudio, row.expectedVideoAudio);
    EXPECT_EQ(stream.configuration.excludesCurrentProcessAudio, row.expectedVideoAudio);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ScreenPlanAudioTest,
    testing::Values(AudioRouteCase{"displayAll", CaptureTarget::Kind::display, "all", true, std::nullopt, true},
                    AudioRouteCase{"displayNone", CaptureTarget::Kind::display, "none", false, std::nullopt, false},
                    AudioRouteCase{"windowAll", CaptureTarget::Kind::window, "all", false, ContentFilter::Kind::display,
                                   true},
                    AudioRouteCase{"windowNone", CaptureTarget::Kind::window, "none", false, std::nullopt, false},
                    // One program's sound alone holds none of this program's sounds.
                    AudioRouteCase{"displayOneApplication", CaptureTarget::Kind::display, "org.example.Player", false,
                                   ContentFilter::Kind::onlyApplications, false},
                    // A program that only plays sound has no window among the content.
                    AudioRouteCase{"areaOneProgramWithoutWindows", CaptureTarget::Kind::area, "Tone A", false,
                                   ContentFilter::Kind::display, false}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ScreenPlanTest, SaysWhenHiddenWindowsAreRecorded)
{
    RecordingOptions options = optionsFor(CaptureTarget::Kind::display);
    options.systemAudioSource = QStringLiteral("none");
    // An X server with Composite leaves them out: nothing to say.
    const Result<ScreenPlan, CaptureError> hidden = ScreenPlan::make(options, inputs());
    ASSERT_TRUE(hidden);
    EXPECT_EQ(hidden->filter.excludedApplications, std::vector<std::int32_t>{kPlanOwnPID});
    EXPECT_TRUE(hidden->limitations.empty());

    ScreenPlan::Inputs plain = inputs();
    plain.platform = CapturePlatform::x11(false);
    const Result<ScreenPlan, CaptureError> shown = ScreenPlan::make(options, plain);
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->limitations.size(), 1u);
    EXPECT_TRUE(shown->limitations[0].startsWith(QStringLiteral("X11 cannot leave windows out")));
    EXPECT_TRUE(plain.platform.whyWindowsStay()->contains(QStringLiteral("Composite")));
    EXPECT_FALSE(inputs().platform.whyWindowsStay());
    EXPECT_TRUE(CapturePlatform::wayland().whyWindowsStay());

    // An area of this program alone is beyond X11 either way.
    RecordingOptions ownArea = optionsFor(CaptureTarget::Kind::area, QRectF(0, 0, 500, 500));
    ownArea.ownAppOnly = true;
    ownArea.systemAudioSource = QStringLiteral("none");
    const Result<ScreenPlan, CaptureError> own = ScreenPlan::make(ownArea, inputs());
    ASSERT_TRUE(own);
    EXPECT_EQ(own->filter.kind, ContentFilter::Kind::onlyApplications);
    ASSERT_EQ(own->limitations.size(), 1u);
    EXPECT_TRUE(own->limitations[0].contains(QStringLiteral("alone")));
}

TEST(ScreenPlanTest, SaysWhatWaylandCannotDo)
{
    ScreenPlan::Inputs wayland = inputs();
    wayland.platform = CapturePlatform::wayland();
    RecordingOptions area = optionsFor(CaptureTarget::Kind::area, QRectF(100, 100, 500, 500));
    area.systemAudioSource = QStringLiteral("none");
    area.hideSelf = false;
    const Result<ScreenPlan, CaptureError> cropped = ScreenPlan::make(area, wayland);
    ASSERT_TRUE(cropped);
    // The area is still a part of the display's picture; the plan says how it is found and what input is missing.
    EXPECT_EQ(cropped->sourceRect, QRectF(100, 1634, 500, 500));
    ASSERT_EQ(cropped->limitations.size(), 2u);
    EXPECT_TRUE(cropped->limitations[0].startsWith(QStringLiteral("Wayland does not tell programs where windows are")));
    EXPECT_TRUE(cropped->limitations[1].contains(QStringLiteral("pointer, clicks and keys")));

    // A portal with screens only: no window can be picked, and the refusal says what to record instead.
    RecordingOptions windowOptions = optionsFor(CaptureTarget::Kind::window);
    windowOptions.systemAudioSource = QStringLiteral("none");
    const Result<ScreenPlan, CaptureError> window = ScreenPlan::make(windowOptions, wayland);
    ASSERT_FALSE(window);
    EXPECT_EQ(window.error().toError().message, wayland.platform.whyNoWindows());
    EXPECT_TRUE(window.error().toError().message.contains(QStringLiteral("Record the screen, or an area of it")));

    // A portal with a window source: the plan leaves the window to the desktop's dialog (no window named), on the
    // display's size until the stream tells the window's.
    wayland.platform = CapturePlatform::wayland(1 | 2);
    EXPECT_FALSE(wayland.platform.whyNoWindows());
    const Result<ScreenPlan, CaptureError> dialog = ScreenPlan::make(windowOptions, wayland);
    ASSERT_TRUE(dialog) << dialog.error().toError().message.toStdString();
    EXPECT_EQ(dialog->filter.kind, ContentFilter::Kind::window);
    EXPECT_EQ(dialog->filter.windowID, 0u);
    ASSERT_EQ(dialog->limitations.size(), 2u);
    EXPECT_TRUE(dialog->limitations[0].contains(QStringLiteral("dialog pick the window")));

    const CapturePlatform x11 = CapturePlatform::x11();
    EXPECT_TRUE(x11.listsWindows && x11.knowsGlobalPositions && x11.recordsGlobalInput);
}

TEST(ScreenPlanTest, StreamPlanCarriesTheFrameRateAreaAndMicrophone)
{
    RecordingOptions options = optionsFor(CaptureTarget::Kind::area, QRectF(100, 200, 300, 100));
    options.frameRate = 30;
    const Result<ScreenPlan, CaptureError> plan = ScreenPlan::make(options, inputs());
    ASSERT_TRUE(plan);

    const StreamPlan withDefault = plan->streamPlan(options, QStringLiteral("default"));
    EXPECT_EQ(withDefault.filter, plan->filter);
    EXPECT_EQ(withDefault.configuration.width, 600);
    EXPECT_EQ(withDefault.configuration.height, 200);
    EXPECT_EQ(withDefault.configuration.frameRate, 30);
    EXPECT_EQ(withDefault.configuration.queueDepth, 8);
    EXPECT_FALSE(withDefault.configuration.showsCursor);
    EXPECT_EQ(withDefault.configuration.sourceRect, plan->sourceRect);
    EXPECT_TRUE(withDefault.configuration.capturesMicrophone);
    EXPECT_FALSE(withDefault.configuration.microphoneDeviceID);

    const StreamPlan named = plan->streamPlan(options, QStringLiteral("alsa_input.usb-mic"));
    EXPECT_EQ(named.configuration.microphoneDeviceID, QStringLiteral("alsa_input.usb-mic"));
    EXPECT_FALSE(plan->streamPlan(options, std::nullopt).configuration.capturesMicrophone);
}

} // namespace
} // namespace vorlen
