/*
 * Checks the frame renderer at two levels. The static functions that pick the clip and source
 * time, clamp the output size and place the camera bubble are tested against hand-worked numbers
 * in parameterised rows. Whole frames are then rendered from small synthetic projects and compared
 * by pixel, or byte for byte with another render. Most of the later tests guard what a renderer
 * keeps between frames: a renderer with a history must draw the same picture as a fresh one,
 * whatever its cache, warm-up or threads did before. The fixture gives each test its own renderer,
 * so cache counts start at zero.
 */
#include "Render/FrameRenderer.h"

#include "Core/Settings/Prefs.h"
#include "FrameFixtures.h"
#include "Platform/Image/Frame.h"
#include "Platform/Image/ImageThreads.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace vorlen {
namespace {

using namespace frame_fixtures;

// The pixel positions and rectangles below are worked out by hand for this size, so changing it
// means working them out again. For example, the camera margin of 0.03 is 5.4 pixels because it is
// taken from the height of 180.
const QSize kOutput(320, 180);
// The colour expected where the backdrop shows and no screen is drawn over it.
const QColor kGrey(128, 128, 128);

Clip recordingClip(double sourceStart, double sourceEnd, double speed = 1)
{
    // On the timeline the clip lasts its source length divided by its speed: source 10 to 14 at
    // speed 2 takes 2 seconds.
    Clip clip(sourceStart, sourceEnd, RecordingSource{});
    clip.speed = speed;
    return clip;
}

Clip freezeClip(double sourceStart, double seconds)
{
    // Start and end are the same source time, so the source range is empty and the clip's length
    // on the timeline comes from freezeDuration alone.
    Clip clip(sourceStart, sourceStart, RecordingSource{});
    clip.freezeDuration = seconds;
    return clip;
}

// Timeline: [0, 2) source 0…2; [2, 4) source 10…14 at speed 2; [4, 5) a freeze of source 20.
Project threeClipProject()
{
    Project project = plainProject();
    project.clips = {recordingClip(0, 2), recordingClip(10, 14, 2), freezeClip(20, 1)};
    return project;
}

struct TimeCase {
    const char* name;
    double t;
    int clipIndex; // into Project::clips
    // Expected time in the recording, in seconds, as opposed to t, which is on the timeline.
    double src;
};

class FrameTimeTest : public testing::TestWithParam<TimeCase> {};

TEST_P(FrameTimeTest, PicksTheClipAndSourceTime)
{
    const RenderState state = stateFor(threeClipProject());
    const FrameRenderer::FrameTime time = FrameRenderer::frameTime(state, GetParam().t);
    // Stops the row here when no clip was picked, because the next line reads through the
    // optional.
    ASSERT_TRUE(time.clip);
    EXPECT_EQ(time.clip->index, GetParam().clipIndex);
    EXPECT_DOUBLE_EQ(time.src, GetParam().src);
    EXPECT_TRUE(time.isRecordingFrame);
}

// Clips are half-open on the timeline: at exactly 2 the second clip already applies and gives its
// own start, 10, not the first clip's end. Inside the freeze the source time stays at 20, and past
// the timeline's end at 5 the last clip still answers.
INSTANTIATE_TEST_SUITE_P(Rows, FrameTimeTest,
                         testing::Values(TimeCase{"start", 0, 0, 0}, TimeCase{"insideFirst", 1.5, 0, 1.5},
                                         TimeCase{"atFirstEndTakesNext", 2, 1, 10},
                                         TimeCase{"speedTwo", 3, 1, 12},    // 10 + 1 s × 2
                                         TimeCase{"atSecondEnd", 4, 2, 20}, // the freeze clip
                                         TimeCase{"insideFreeze", 4.9, 2, 20},
                                         TimeCase{"afterTheLastFreeze", 9, 2, 20}), // last clip, held
                         [](const auto& row) { return std::string(row.param.name); });

TEST(FrameRendererTest, AfterTheLastClipTheSourceStaysAtItsEnd)
{
    Project project = plainProject();
    project.clips = {recordingClip(0, 2), recordingClip(10, 14, 2)};
    // The second clip covers the timeline from 2 to 4, so 10 lies 8 seconds after its start. At
    // speed 2 that would be source 26, far beyond the clip's end at 14.
    const FrameRenderer::FrameTime time = FrameRenderer::frameTime(stateFor(project), 10);
    ASSERT_TRUE(time.clip);
    EXPECT_EQ(time.clip->index, 1);
    EXPECT_DOUBLE_EQ(time.src, 14); // min(10 + 8 × 2, 14)
}

TEST(FrameRendererTest, WithoutClipsTheSourceTimeIsTheTimelineTime)
{
    const FrameRenderer::FrameTime time = FrameRenderer::frameTime(stateFor(plainProject()), 3.25);
    // Compares the whole value: no clip, an unchanged time, and still a recording frame. Tests
    // below that set no clips rely on this to get a cursor, a bubble or keystrokes drawn.
    EXPECT_EQ(time, (FrameRenderer::FrameTime{std::nullopt, 3.25, true}));
}

TEST(FrameRendererTest, MediaClipIsNotARecordingFrame)
{
    Project project = plainProject();
    project.clips = {Clip(0, 2, MediaSource{QUuid::createUuid()})};
    EXPECT_FALSE(FrameRenderer::frameTime(stateFor(project), 1).isRecordingFrame);
}

struct RendererSizeCase {
    const char* name;
    QSize requested;
    QSize expected;
};

class OutputSizeTest : public testing::TestWithParam<RendererSizeCase> {};

// Each side is held within 1 to 16384, then the pixel count within 2^27. A size can pass the first
// limit and still fail the second, as 16384 × 16384 does, and then both sides shrink together to
// keep the shape.
TEST_P(OutputSizeTest, ClampsAbsurdSizes)
{
    EXPECT_EQ(FrameRenderer::clampedOutputSize(GetParam().requested), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, OutputSizeTest,
                         testing::Values(RendererSizeCase{"ordinary", {1920, 1080}, {1920, 1080}},
                                         RendererSizeCase{"empty", {0, 0}, {1, 1}},
                                         RendererSizeCase{"negative", {-5, 100}, {1, 100}},
                                         RendererSizeCase{"tooWide", {20000, 10}, {16384, 10}},
                                         // 2^28 pixels shrunk by √½ on both sides: 11585 × 11585 ≤ 2^27.
                                         RendererSizeCase{"tooManyPixels", {16384, 16384}, {11585, 11585}},
                                         RendererSizeCase{"intMax", {std::numeric_limits<int>::max(), 2}, {16384, 2}}),
                         [](const auto& row) { return std::string(row.param.name); });

struct BubbleCase {
    const char* name;
    CameraScene::Layout scene;
    // How far the camera is zoomed in: 0 is not at all, 1 is fully, and larger values count as 1.
    double amount;
    // Empty when the scene shows no bubble at all.
    std::optional<QRectF> expected;
};

class BubblePlacementTest : public testing::TestWithParam<BubbleCase> {};

TEST_P(BubblePlacementTest, RectanglePerScene)
{
    Project project = plainProject(); // padding 0.1: p = 18 on 320 × 180
    project.camera.size = 0.2;
    project.camera.shape = CameraShape::square;
    project.camera.position = GridPosition::bottomRight;
    project.camera.margin = 0.03; // 5.4
    // The bubble's size factor at full zoom. In between it is 1 + amount × (1.2 − 1), so amount 0
    // leaves the plain 0.2 × 320 = 64.
    project.autoZoom.cameraScale = 1.2;
    const std::optional<FrameRenderer::BubblePlacement> placement = FrameRenderer::bubblePlacement(
        project, GetParam().scene, CameraState{2, QPointF(), 0, GetParam().amount}, kOutput, 1);
    // Presence is compared first and ends the row on a mismatch, so the expected rectangle read
    // below is known to exist.
    ASSERT_EQ(placement.has_value(), GetParam().expected.has_value());
    if (placement) {
        const QRectF& expected = *GetParam().expected;
        // The sums involve fractions such as 5.4 that binary floating point cannot hold exactly,
        // hence a tolerance instead of equality.
        EXPECT_NEAR(placement->rect.x(), expected.x(), 1e-9);
        EXPECT_NEAR(placement->rect.y(), expected.y(), 1e-9);
        EXPECT_NEAR(placement->rect.width(), expected.width(), 1e-9);
        EXPECT_NEAR(placement->rect.height(), expected.height(), 1e-9);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, BubblePlacementTest,
    testing::Values(
        // 0.2 × 320 × (1 + 1 × 0.2) = 76.8 = 0.24 W; x = 5.4 + (320 − 10.8 − 76.8) × 1.
        BubbleCase{"pipFullyZoomed", CameraScene::Layout::pictureInPicture, 1, QRectF(237.8, 97.8, 76.8, 76.8)},
        BubbleCase{"pipUnzoomed", CameraScene::Layout::pictureInPicture, 0, QRectF(250.6, 110.6, 64, 64)},
        BubbleCase{"pipAmountClamped", CameraScene::Layout::pictureInPicture, 3, QRectF(237.8, 97.8, 76.8, 76.8)},
        BubbleCase{"sideBySide", CameraScene::Layout::sideBySide, 0, QRectF(204.8, 18, 97.2, 144)},
        BubbleCase{"cameraOnly", CameraScene::Layout::cameraOnly, 0, QRectF(18, 18, 284, 144)},
        BubbleCase{"screenOnly", CameraScene::Layout::screenOnly, 0, std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(FrameRendererTest, SideBySideBubbleTakesTheScreenCornerRule)
{
    Project project = plainProject();
    project.screen.cornerStyle = CornerStyle::squircle;
    project.screen.radius = 10;
    // No camera state is passed, which must be accepted. The expected radius comes from the
    // screen's settings, not the camera's, multiplied by the scale of 2 given as the last
    // argument.
    const auto placement =
        FrameRenderer::bubblePlacement(project, CameraScene::Layout::sideBySide, std::nullopt, kOutput, 2);
    ASSERT_TRUE(placement);
    EXPECT_DOUBLE_EQ(placement->radius, 32); // 2 × 10 × 1.6
}

class FrameRenderTest : public testing::Test {
protected:
    // The preference outlives a single test, so it is removed after each one. GoogleTest calls
    // this even when an assertion ended the test early, which keeps a switched-on watermark out of
    // the tests that follow.
    void TearDown() override { (void)Prefs::remove(Prefs::exportBrandWatermark.key); }

    // GoogleTest builds a new fixture for every test, so caches and their counters never carry
    // over from one test to another.
    FrameRenderer renderer;
    const QImage screen = quadrantPicture();
    const QImage cameraPicture = filled(QSize(64, 64), kBlue);
};

TEST_F(FrameRenderTest, AlwaysGivesAPremultipliedPictureOfTheClampedSize)
{
    const RenderState state = stateFor(plainProject());
    // The empty size must still give a picture, of 1 × 1, rather than a null image.
    for (const QSize requested : {QSize(320, 180), QSize(0, 0), QSize(7, 3)}) {
        const QImage frame = renderer.render(state, &screen, nullptr, 0, requested);
        EXPECT_EQ(frame.size(), FrameRenderer::clampedOutputSize(requested));
        EXPECT_EQ(frame.format(), QImage::Format_ARGB32_Premultiplied);
    }
    // A time that is not finite or lies before the start must draw the same frame as time 0.
    for (const double time : {std::nan(""), -5.0, std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(renderer.render(state, &screen, nullptr, time, kOutput),
                  renderer.render(state, &screen, nullptr, 0, kOutput));
    }
    RenderState zeroCanvas = state;
    zeroCanvas.layout.canvas = QSizeF(0, 180); // k falls back to the output width
    EXPECT_EQ(renderer.render(zeroCanvas, &screen, nullptr, 0, kOutput).size(), kOutput);
}

TEST_F(FrameRenderTest, LayersStackBaseOverlayBubbleEndingCard)
{
    // The overlay is loaded from a path, so the folder has to outlive the renders below. It is
    // deleted when this object goes out of scope.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString overlayPath = QDir(folder.path()).filePath(QStringLiteral("green.png"));
    ASSERT_TRUE(filled(QSize(128, 72), kGreen).save(overlayPath, "PNG"));

    Project project = plainProject();
    Overlay overlay(Overlay::Kind::image, 0, 10, QRectF(0.5, 0.5, 0.4, 0.4)); // x 160…288, y 90…162
    overlay.imagePath = overlayPath;
    project.overlays = {overlay};
    project.camera.show = true;
    project.camera.size = 0.3; // 96 × 96 at x 218.6, y 78.6
    project.camera.shape = CameraShape::square;
    project.camera.position = GridPosition::bottomRight;
    // Roundness, shadow and border are switched off so that the sampled pixels show the camera
    // picture's own colour and nothing blended over it.
    project.camera.roundness = 0;
    project.camera.shadow = ShadowLevel::none;
    project.camera.borderHex.reset();
    RenderState state = stateFor(project);

    const QImage frame = renderer.render(state, &screen, &cameraPicture, 1, kOutput);
    // Each point isolates one step of the stack. (40, 25) lies on the bare screen. (180, 120) is
    // inside the overlay but left of the bubble. (250, 120) is inside both, so blue there proves
    // that the bubble is above the overlay. (300, 170) is in the bubble only.
    EXPECT_TRUE(near(frame.pixel(40, 25), kRed)) << describe(frame.pixel(40, 25));
    EXPECT_TRUE(near(frame.pixel(180, 120), kGreen)) << describe(frame.pixel(180, 120));
    EXPECT_TRUE(near(frame.pixel(250, 120), kBlue)) << describe(frame.pixel(250, 120));
    EXPECT_TRUE(near(frame.pixel(300, 170), kBlue)) << describe(frame.pixel(300, 170));

    state.endingStart = 0; // progress 0.5 at t = 1: the card at full strength darkens everything
    const QImage ending = renderer.render(state, &screen, &cameraPicture, 1, kOutput);
    // One sample on the bubble and one on the screen: both were nearly full strength in their
    // channel before, so a value under 100 shows that the card covers the bubble as well as the
    // base.
    EXPECT_LT(qBlue(ending.pixel(250, 120)), 100);
    EXPECT_LT(qRed(ending.pixel(40, 25)), 100);
}

TEST_F(FrameRenderTest, MediaClipFramesHaveNoCursorBubbleKeysOrCaptions)
{
    RecordingEvents events;
    for (int i = 0; i <= 20; ++i) {
        events.cursor.push_back(CursorSample{i * 0.1, 0.3, 0.3, QStringLiteral("arrow")});
    }
    // Placed just before the rendered time of 1, among cursor samples that run from 0 to 2
    // seconds, so that cursor and click data surround the frame.
    events.clicks.push_back(ClickEvent{0.9, 0.3, 0.3, 0, true});
    Project featured = plainProject();
    featured.cursor.show = true;
    featured.camera.show = true;
    featured.keystrokes.show = true;
    featured.captions.show = true;
    featured.captions.segments = {CaptionSegment(0, 5, QStringLiteral("Hello there"), {})};

    Project media = featured;
    media.clips = {Clip(0, 5, MediaSource{QUuid::createUuid()})};
    Project plainMedia = plainProject();
    // Takes over the same clip, including its random media id, so that the two projects differ
    // only in the features under test.
    plainMedia.clips = media.clips;
    const QImage withEverything = renderer.render(stateFor(media, events), &screen, &cameraPicture, 1, kOutput);
    // Neither events nor a camera picture are given here, so equality means that none of them left
    // a trace in the other frame.
    const QImage bare = renderer.render(stateFor(plainMedia), &screen, nullptr, 1, kOutput);
    EXPECT_EQ(withEverything, bare);

    // The same look on a recording clip does draw them, so the comparison above is not empty.
    Project recording = featured;
    recording.clips = {recordingClip(0, 5)};
    EXPECT_NE(renderer.render(stateFor(recording, events), &screen, &cameraPicture, 1, kOutput), bare);
}

TEST_F(FrameRenderTest, ScenesDecideScreenAndBubble)
{
    Project project = plainProject();
    project.camera.show = true;
    project.camera.shadow = ShadowLevel::none;
    project.camera.borderHex.reset();
    // The two scenes overlap between 0.5 and 1. At 0.7 both contain the time and the first one in
    // the list must win.
    project.scenes = {CameraScene(0, 1, CameraScene::Layout::cameraOnly),
                      CameraScene(0.5, 2, CameraScene::Layout::screenOnly)};
    const RenderState state = stateFor(project);

    // Camera only: no screen; the bubble fills the padded canvas.
    EXPECT_TRUE(near(renderer.render(state, &screen, nullptr, 0.7, kOutput).pixel(40, 25), kGrey));
    EXPECT_TRUE(near(renderer.render(state, &screen, &cameraPicture, 0.7, kOutput).pixel(40, 25), kBlue));
    // At the first scene's end the second applies: screen only, no bubble even with a camera picture.
    const QImage screenOnly = renderer.render(state, &screen, &cameraPicture, 1, kOutput);
    EXPECT_TRUE(near(screenOnly.pixel(40, 25), kRed));
    // Passing the camera picture or leaving it out must make no difference in this scene.
    EXPECT_EQ(screenOnly, renderer.render(state, &screen, nullptr, 1, kOutput));
}

// The renderer never reads the preference: a preview that follows it sets the state's flag when it makes the state.
TEST_F(FrameRenderTest, WatermarkFollowsTheStateNotThePreference)
{
    RenderState preview = stateFor(plainProject());
    RenderState exported = preview;
    exported.isExport = true;
    // Both reference pictures are taken before the preference is switched on, so the comparisons
    // after it can reveal a renderer that reads it.
    const QImage previewOff = renderer.render(preview, &screen, nullptr, 0, kOutput);
    const QImage exportOff = renderer.render(exported, &screen, nullptr, 0, kOutput);
    ASSERT_TRUE(Prefs::set(Prefs::exportBrandWatermark, true));
    EXPECT_EQ(renderer.render(preview, &screen, nullptr, 0, kOutput), previewOff);
    EXPECT_EQ(renderer.render(exported, &screen, nullptr, 0, kOutput), exportOff);
    preview.watermark = true;
    exported.watermark = true;
    EXPECT_NE(renderer.render(preview, &screen, nullptr, 0, kOutput), previewOff);
    EXPECT_NE(renderer.render(exported, &screen, nullptr, 0, kOutput), exportOff);
}

TEST_F(FrameRenderTest, BaseCacheServesAStillScreenOnExportOnly)
{
    RenderState state = stateFor(plainProject());
    for (int i = 0; i < 3; ++i) {
        // The last argument numbers the source frame. The same number stays in use below, so the
        // export renders start after three previews of that very frame.
        renderer.render(state, &screen, nullptr, 0.1 * i, kOutput, 7);
    }
    EXPECT_EQ(renderer.baseCache().stats().hits, 0); // the preview never uses it

    state.isExport = true;
    const QImage first = renderer.render(state, &screen, nullptr, 0, kOutput, 7);
    renderer.render(state, &screen, nullptr, 0.1, kOutput, 7);
    const QImage third = renderer.render(state, &screen, nullptr, 0.2, kOutput, 7);
    // Three renders of frame 7 give one hit, not two: one of the two repeats is still drawn rather
    // than served. The times differ between them, which must not prevent the hit because nothing
    // in the base changes with time here.
    EXPECT_EQ(renderer.baseCache().stats().hits, 1);
    EXPECT_EQ(third, first);
    renderer.render(state, &screen, nullptr, 0.3, kOutput, 8); // a new source frame draws again
    EXPECT_EQ(renderer.baseCache().stats().hits, 1);
    renderer.render(state, &screen, nullptr, 0.3, kOutput); // no number: drawn directly
    EXPECT_EQ(renderer.baseCache().stats().hits, 1);
}

TEST_F(FrameRenderTest, BaseCacheNeverServesTheBaseOfAnotherDocument)
{
    RenderState state = stateFor(plainProject());
    state.isExport = true;
    // Three renders, since the test above shows that this many are needed before a hit can be
    // relied on. The cache is then certain to hold a base for source frame 1.
    for (int i = 0; i < 3; ++i) {
        renderer.render(state, &screen, nullptr, 0, kOutput, 1);
    }
    Project other = plainProject();
    other.background.colorHex = QStringLiteral("#FF8000");
    RenderState edited = stateFor(other);
    edited.isExport = true;
    // Source frame number, size and time all equal those of the cached renders. Only the
    // background colour differs, so a cache that looked at the number alone would return the old
    // base.
    const QImage frame = renderer.render(edited, &screen, nullptr, 0, kOutput, 1);
    FrameRenderer fresh;
    EXPECT_EQ(frame, fresh.render(edited, &screen, nullptr, 0, kOutput, 1));
    // The corner pixel lies in the padding, where only the backdrop is drawn: #FF8000 is 255, 128,
    // 0.
    EXPECT_TRUE(near(frame.pixel(0, 0), QColor(255, 128, 0)));
}

TEST_F(FrameRenderTest, MissingBackgroundPictureIsReportedEveryRender)
{
    Project project = plainProject();
    project.background.kind = BackgroundKind::image;
    project.background.imagePath = QStringLiteral("/nonexistent/vorlen-background.png");
    RenderState state = stateFor(project);
    state.isExport = true;
    // An export with one repeated frame number is the pattern that leads to a cache hit. The
    // warning must arrive on those renders too, not just when the background is first drawn.
    for (int i = 0; i < 3; ++i) {
        // A new collector for each render, so a count of 1 means that this render reported the
        // picture once.
        RenderWarnings warnings;
        renderer.render(state, &screen, nullptr, 0, kOutput, 3, &warnings);
        ASSERT_EQ(warnings.items().size(), 1u) << "render " << i;
        EXPECT_EQ(warnings.items()[0].kind, RenderWarning::Kind::missingBackgroundImage);
    }
}

// A zoomed, rounded, shadowed, bordered screen with a cursor: every path of the base layer at once.
RenderState busyState(bool isExport)
{
    Project project = plainProject();
    project.screen.cornerStyle = CornerStyle::rounded;
    project.screen.radius = 60;
    project.screen.shadow = ShadowLevel::strong;
    project.screen.borderWidth = 12;
    project.screen.deviceMockup = true;
    project.cursor.show = true;
    // The zoom covers 0 to 10 seconds, so every time used with this state, 1.9 to 2.2, lies inside
    // it.
    project.zooms = {ZoomSegment(0, 10, 1.7, FixedFocus{0.2, 0.3})};
    RecordingEvents events;
    for (int i = 0; i <= 40; ++i) {
        // The cursor moves right by 0.01 every 0.1 seconds, from 0.2 to 0.6, so renders at
        // different times are different pictures.
        events.cursor.push_back(CursorSample{i * 0.1, 0.2 + 0.01 * i, 0.3, QStringLiteral("arrow")});
    }
    events.clicks.push_back(ClickEvent{1.8, 0.3, 0.3, 0, true});
    RenderState state = stateFor(project, events);
    state.isExport = isExport;
    return state;
}

TEST_F(FrameRenderTest, WarmingUpKeepsTheBackdropAndLeavesTheFrameAsItWas)
{
    const RenderState state = busyState(true);
    // The last argument says whether a screen will be drawn; the renderer without one is checked
    // at the end.
    renderer.warmUp(state, 2, kOutput, true);
    EXPECT_EQ(renderer.shadowCache().count(), 1); // the screen's shadow, painted ahead
    // Holding this copy keeps the pixel buffer alive, so the address compared below cannot be
    // reused by a new picture. QImage shares its pixels between copies, and constBits reads the
    // address without detaching.
    const QImage background = renderer.baseLayer().background(state.project->background, kOutput);
    const QImage warmed = renderer.render(state, &screen, nullptr, 2, kOutput, 5);
    EXPECT_EQ(renderer.baseLayer().background(state.project->background, kOutput).constBits(),
              background.constBits()); // the frame used the background painted ahead
    // Still one: the render found the shadow made ahead and did not add a second under another
    // key.
    EXPECT_EQ(renderer.shadowCache().count(), 1);
    FrameRenderer cold;
    EXPECT_EQ(warmed, cold.render(state, &screen, nullptr, 2, kOutput, 5));

    FrameRenderer screenless;
    screenless.warmUp(state, 2, kOutput, false);
    EXPECT_EQ(screenless.shadowCache().count(), 0); // no screen, no shadow
}

// A look that uses every picture a renderer keeps between frames: the camera bubble, a glass keystroke pill over
// the screen and a screen picture checked for opacity.
RenderState keptPicturesState(const QString& label)
{
    Project project = plainProject();
    project.screen.cornerStyle = CornerStyle::rounded;
    project.screen.radius = 12;
    project.camera.show = true;
    project.keystrokes.show = true;
    project.keystrokes.style = KeystrokeStyle::glass;
    RenderState state = stateFor(project);
    // The label is set directly at 0.5 seconds instead of being derived from key events, so a test
    // can change the text and nothing else. The renders at 1 come shortly after it.
    state.keyLabels =
        std::make_shared<const std::vector<RenderState::KeyLabel>>(std::vector<RenderState::KeyLabel>{{0.5, label}});
    state.isExport = true;
    return state;
}

// Each step changes one input of a renderer that has drawn the steps before; the renderer must draw what a fresh
// one draws, and the changed input must show.
TEST_F(FrameRenderTest, KeptPicturesAreDrawnAgainWhenTheirInputChanges)
{
    // Local copies that can be changed, unlike the fixture's constant pictures. Both lambdas
    // capture by reference and so always render the current contents.
    QImage screenPicture = quadrantPicture();
    QImage camera = quadrantPicture(64, 48);
    RenderState state = keptPicturesState(QStringLiteral("⌘C"));
    const auto drawn = [&] { return renderer.render(state, &screenPicture, &camera, 1, kOutput); };
    const auto fresh = [&] {
        FrameRenderer own;
        return own.render(state, &screenPicture, &camera, 1, kOutput);
    };

    const QImage first = drawn();
    EXPECT_EQ(first, fresh());
    EXPECT_EQ(drawn(), first) << "the same inputs again";

    // The address passed to the renderer stays the same, so a kept bubble that is recognised by
    // its pointer alone would go stale here.
    camera.fill(kGreen); // the same QImage, its pixels changed
    const QImage greenCamera = drawn();
    EXPECT_NE(greenCamera, first);
    EXPECT_EQ(greenCamera, fresh()) << "camera changed in place";

    camera = quadrantPicture(64, 48); // another picture with the first one's pixels
    EXPECT_EQ(drawn(), first) << "camera picture as at first";

    state = keptPicturesState(QStringLiteral("⌘V"));
    // The new state has the same settings and a label at the same time, so only the text can tell
    // the kept pill from the one needed now.
    const QImage otherLabel = drawn();
    EXPECT_NE(otherLabel, first);
    EXPECT_EQ(otherLabel, fresh()) << "another label";

    // A transparent hole in the lower middle of the screen, beneath the pill: the backdrop shows through and the
    // pill blurs what is there now.
    for (int y = 24; y < 36; ++y) {
        for (int x = 16; x < 48; ++x) {
            // The value 0 has alpha 0. The screen was checked for opacity in earlier renders, and
            // an answer kept from then would be wrong from here on.
            screenPicture.setPixel(x, y, 0);
        }
    }
    const QImage holed = drawn();
    EXPECT_NE(holed, otherLabel);
    EXPECT_EQ(holed, fresh()) << "screen changed in place";
}

// With the background removed, the bubble of one camera picture follows the person mask linked to it.
TEST_F(FrameRenderTest, KeptBubbleFollowsTheLinkedPersonMask)
{
    Project project = plainProject();
    project.camera.show = true;
    project.camera.removeBackground = true;
    project.camera.shadow = ShadowLevel::none;
    const RenderState state = stateFor(project);
    const QImage camera = quadrantPicture(64, 48);
    const auto halfMask = [](bool left) {
        // The flag is captured by value because the returned function runs after this call has
        // ended.
        return [left](const QImage&) -> Result<QImage> {
            QImage mask(16, 12, QImage::Format_Grayscale8);
            mask.fill(0);
            for (int y = 0; y < mask.height(); ++y) {
                // One byte per pixel: 8 of the 16 columns are set to 255, starting at column 0 for
                // the left half or at column 8 for the right.
                std::fill_n(mask.scanLine(y) + (left ? 0 : 8), 8, uchar(255));
            }
            return mask;
        };
    };
    PersonMaskFrame leftPerson(camera, nullptr, halfMask(true));
    PersonMaskFrame rightPerson(camera, nullptr, halfMask(false));
    // Both renders use the same camera picture, state and time. Only the mask differs, so a bubble
    // kept for the camera picture alone would show the left half twice.
    const QImage left = renderer.render(state, &screen, &camera, 1, kOutput, std::nullopt, nullptr, false, &leftPerson);
    const QImage right =
        renderer.render(state, &screen, &camera, 1, kOutput, std::nullopt, nullptr, false, &rightPerson);
    EXPECT_NE(left, right);
    FrameRenderer own;
    EXPECT_EQ(right, own.render(state, &screen, &camera, 1, kOutput, std::nullopt, nullptr, false, &rightPerson));
    // Going back to the first mask must bring back the first frame, not the bubble kept last.
    EXPECT_EQ(left, renderer.render(state, &screen, &camera, 1, kOutput, std::nullopt, nullptr, false, &leftPerson));
}

TEST_F(FrameRenderTest, SameBytesWithOneImageThreadOrMany)
{
    for (const bool isExport : {false, true}) {
        const RenderState state = busyState(isExport);
        // No source frame number is given, so the export pass draws its base directly and a cached
        // picture cannot hide a difference.
        const QImage many = renderer.render(state, &screen, nullptr, 2, kOutput);
        setImageThreadCount(1);
        const QImage one = renderer.render(state, &screen, nullptr, 2, kOutput);
        // Undoes the limit before the next pass. Left at 1, it would make the second pass compare
        // one thread with one thread.
        setImageThreadCount(0);
        EXPECT_EQ(one, many);
    }
}

TEST_F(FrameRenderTest, ConcurrentRendersThroughOneRendererMatchSerialOnes)
{
    const RenderState state = busyState(true);
    const std::vector<double> times{1.9, 2.0, 2.1, 2.2};
    std::vector<QImage> serial;
    for (const double time : times) {
        // A separate renderer for each reference frame, so the expected pictures depend on no
        // earlier render.
        FrameRenderer own;
        serial.push_back(own.render(state, &screen, nullptr, time, kOutput));
    }
    // Sized before the threads start: each thread writes only its own element, and the vector
    // never reallocates under them.
    std::vector<QImage> concurrent(times.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < times.size(); ++i) {
        // The index is captured by value because the loop goes on changing it while the thread
        // runs. Everything else is shared by reference and lives until the joins below.
        threads.emplace_back([&, i] {
            // Several rounds make it likelier that the renders overlap, since the threads do not
            // start together.
            for (int round = 0; round < 3; ++round) {
                concurrent[i] = renderer.render(state, &screen, nullptr, times[i], kOutput);
            }
        });
    }
    for (std::thread& thread : threads) {
        // All threads must have finished before the results are read below.
        thread.join();
    }
    for (size_t i = 0; i < times.size(); ++i) {
        EXPECT_EQ(concurrent[i], serial[i]) << "time " << times[i];
    }
}

} // namespace
} // namespace vorlen
