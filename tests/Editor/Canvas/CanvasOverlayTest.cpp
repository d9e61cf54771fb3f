/*
 * Opens a project in a shown 960 × 540 window, sends pointer and key events to the canvas overlay
 * on it, and checks what the model ends up with: project values, selection and the number of undo
 * steps. A test builds its project first, then calls `open`, which creates the model, the stage
 * and the overlay that the other fixture helpers dereference. Rects in a project are fractions of
 * the canvas or of the recording, while pointer positions are window points, so the numbers are
 * mostly conversions between the two at scale 0.5. Undo counts also depend on the harness clock:
 * edits made without advancing it may join into one step. Later tests change the project in the
 * middle of a drag, to pin down that the drag goes on from the new state or ends. The pictures
 * saved along the way are not compared with anything.
 */
#include "Editor/Canvas/CanvasOverlay.h"

#include "Core/Document/Redaction.h"
#include "Core/Settings/Prefs.h"
#include "Design/Symbols.h"
#include "Editor/Canvas/CanvasGeometry.h"
#include "Editor/Canvas/CanvasHandle.h"
#include "Editor/Canvas/CropBar.h"
#include "Editor/Model/EditorFixtures.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QDir>
#include <QEnterEvent>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

namespace vorlen {
namespace {

using editor_fixtures::EditorHarness;
using editor_fixtures::recordedProject;

// Where the pictures of the editors go, for a person to look at.
QString canvasShotFolder()
{
    // Runs share this folder, so a picture overwrites the earlier one of the same name. `mkpath`
    // also succeeds when the folder already exists; its result is not looked at here, and a folder
    // that can't be made shows up as a failed save in `shoot`.
    const QString folder = QDir::temp().filePath(QStringLiteral("vorlen-canvas-shots"));
    QDir().mkpath(folder);
    return folder;
}

// A stand-in for the preview under the overlay: a gradient backdrop and the screen picture where the layout puts
// it, so the pictures show the editors in place.
class CanvasStage final : public QWidget {
public:
    // Asked on each paint instead of stored as a rect, because the screen moves when the crop or
    // padding changes. It gives points, not canvas pixels.
    std::function<QRectF()> screen;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QLinearGradient backdrop(0, 0, width(), height());
        backdrop.setColorAt(0, QColor(64, 92, 160));
        backdrop.setColorAt(1, QColor(150, 82, 140));
        painter.fillRect(rect(), backdrop);
        // Empty until `open` sets it; calling an empty `std::function` would throw from inside the
        // paint event.
        if (screen) {
            const QRectF area = screen();
            painter.fillRect(area, QColor(36, 38, 44));
            painter.fillRect(QRectF(area.left(), area.top(), area.width(), area.height() * 0.06), QColor(58, 60, 68));
            // All sizes are shares of the area, so the fake text follows the screen when it is
            // refitted. Tops run from 0.14 to 0.70 of the height and widths cycle through 0.30,
            // 0.36, 0.42 and 0.48, so the last bar still ends inside, at 0.73.
            for (int line = 0; line < 8; ++line) {
                painter.fillRect(QRectF(area.left() + area.width() * 0.06,
                                        area.top() + area.height() * (0.14 + 0.08 * line),
                                        area.width() * (0.3 + 0.06 * (line % 4)), area.height() * 0.03),
                                 QColor(120, 200, 140));
            }
        }
    }
};

// One second of virtual time, more than the coalescing window: the next edit is an undo step of its own.
constexpr double kCanvasPause = 2;

// A 10 s take on a 1920 × 1080 canvas with the screen over the whole canvas and a camera file, shown at 960 × 540
// points (scale 0.5).
Project canvasProject()
{
    // The project must come with a recording, as the camera file is set through it without a
    // check.
    Project project = recordedProject(10);
    // Without padding the screen rect equals the canvas, so a point divided by 960 or 540 is a
    // fraction of both. Tests that need the two to differ set a padding of their own.
    project.background.padding = 0;
    project.recording->cameraFile = QStringLiteral("camera.mov");
    // The camera file is there but the bubble is off, so it can't take clicks meant for overlays;
    // `cameraProject` turns it on.
    project.camera.show = false;
    return project;
}

// Fixture that owns one editor per test. Helpers other than `open` use the harness, stage and
// overlay without null checks, so `open` has to come first.
class CanvasOverlayTest : public testing::Test {
protected:
    // Takes the finished project, so selections, seeks and edits a test makes afterwards go
    // through the returned model. The reference is valid as long as `harness_` holds this harness.
    EditorModel& open(const Project& project)
    {
        harness_ = std::make_unique<EditorHarness>(project);
        EditorModel& model = harness_->open();
        stage_ = std::make_unique<CanvasStage>();
        stage_->resize(960, 540);
        // The stage is passed as the parent, so it deletes the overlay; the raw pointer kept here
        // must not be deleted.
        overlay_ = new CanvasOverlay(model, stage_.get());
        // Same origin and size as the stage, so window points and overlay points are the same
        // numbers in the tests.
        overlay_->setGeometry(0, 0, 960, 540);
        // The layout is in canvas pixels and the stage paints in points, hence the scaling. Set
        // before `show`, so the first paint already has a screen to draw.
        stage_->screen = [this] { return CanvasGeometry::scaled(overlay_->layout().screenRect, overlay_->scale()); };
        stage_->show();
        // The pointer helpers send to `windowHandle()`, so the native window must exist and be on
        // screen before a test clicks.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(stage_.get()));
        return model;
    }

    // Pointer events through the window, so Qt finds the widget under the pointer and keeps the press's grab.
    void press(QPoint point) { QTest::mousePress(stage_->windowHandle(), Qt::LeftButton, {}, point); }
    void moveTo(QPoint point) { QTest::mouseMove(stage_->windowHandle(), point); }
    void release(QPoint point) { QTest::mouseRelease(stage_->windowHandle(), Qt::LeftButton, {}, point); }
    void click(QPoint point)
    {
        press(point);
        release(point);
    }
    // A press at `from`, moves in `steps` equal parts to `to`, and a release there.
    void drag(QPoint from, QPoint to, int steps = 4)
    {
        press(from);
        for (int step = 1; step <= steps; ++step) {
            // Multiplying before dividing keeps the rounding of integer points from adding up, and
            // the last step lands exactly on `to`. For a drag by (96, −54) in 4 steps, step 4
            // gives (96, −54) × 4 / 4.
            moveTo(from + (to - from) * step / steps);
        }
        release(to);
    }

    // A canvas with one mask of `status`, selected.
    EditorModel& openSelectedMask(RedactionStatus status);

    void shoot(const QString& name)
    {
        // Lets pending layout and paint work run first, so the picture shows the state the test
        // has just set up.
        QCoreApplication::processEvents();
        const QString path = QDir(canvasShotFolder()).filePath(name + QStringLiteral(".png"));
        EXPECT_TRUE(stage_->grab().save(path)) << path.toStdString();
    }

    // `at` throws on a missing index, so an overlay that is gone fails the test instead of reading
    // past the end. The reference points into the model's project: fetch it again after an edit.
    const Overlay& overlayAt(std::size_t index) const { return harness_->model->project().overlays.at(index); }
    EditorHarness& harness() { return *harness_; }
    CanvasOverlay& overlay() { return *overlay_; }

    // Members are destroyed in reverse order, so the stage and its child overlay go while the
    // model they refer to still exists. Keep the harness declared before the stage.
    std::unique_ptr<EditorHarness> harness_;
    std::unique_ptr<CanvasStage> stage_;
    CanvasOverlay* overlay_ = nullptr;
};

// Compares the four numbers one by one, so a failure names the side that is off. The default
// tolerance only absorbs floating-point error, far below one point (about 0.001 of the width).
void expectOverlayRectNear(const QRectF& actual, const QRectF& expected, double tolerance = 1e-9)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
    EXPECT_NEAR(actual.width(), expected.width(), tolerance);
    EXPECT_NEAR(actual.height(), expected.height(), tolerance);
}

// ---- Geometry and selection by clicking

TEST_F(CanvasOverlayTest, ScaleIsTheOverlaysWidthOverTheCanvasWidth)
{
    open(canvasProject());
    EXPECT_DOUBLE_EQ(overlay().scale(), 0.5);
    // 480 points over 1920 canvas pixels give 0.25: the scale has to follow a resize without the
    // project being touched.
    overlay().setGeometry(0, 0, 480, 270);
    EXPECT_DOUBLE_EQ(overlay().scale(), 0.25);
}

// The overlays overlap between 0.3 and 0.5 on both axes, and the later one in the list is the
// upper one. Clicks in that shared area tell a hit test from the top apart from one in list order.
TEST_F(CanvasOverlayTest, AClickSelectsTheTopOverlayAndAnEmptyClickClearsOnlyAnOverlaySelection)
{
    Project project = canvasProject();
    const Overlay lower(Overlay::Kind::text, 0, 10, QRectF(0.1, 0.1, 0.4, 0.4));
    const Overlay upper(Overlay::Kind::image, 0, 10, QRectF(0.3, 0.3, 0.4, 0.4));
    project.overlays = {lower, upper};
    EditorModel& model = open(project);

    click(QPoint(150, 100)); // (0.16, 0.19): the lower one only
    EXPECT_EQ(model.selection(), EditorSelection(OverlaySelection{lower.id}));
    click(QPoint(900, 500)); // empty canvas
    EXPECT_EQ(model.selection(), EditorSelection(std::monostate{}));
    click(QPoint(400, 250)); // inside both
    EXPECT_EQ(model.selection(), EditorSelection(OverlaySelection{upper.id}));
    // A click inside the selected overlay's frame belongs to its editor, even over another overlay.
    click(QPoint(300, 200));
    EXPECT_EQ(model.selection(), EditorSelection(OverlaySelection{upper.id}));
    click(QPoint(900, 500));
    EXPECT_EQ(model.selection(), EditorSelection(std::monostate{}));

    // A clip selection belongs to another part of the editor, so an empty click on the canvas must
    // leave it alone, unlike the overlay selection cleared just before.
    const EditorSelection clips = ClipsSelection{{model.project().clips.front().id}};
    model.setSelection(clips);
    click(QPoint(900, 500));
    EXPECT_EQ(model.selection(), clips);
    // Selecting is not an edit: after all these clicks there is still nothing to undo.
    EXPECT_FALSE(model.canUndo());
}

// The clip selection serves as a witness: had the canvas seen the click on the handle, the overlay
// below it, at (0, 0, 192, 108) points, would have been selected instead.
TEST_F(CanvasOverlayTest, ClicksOnAnEditorNeverReachTheCanvas)
{
    Project project = canvasProject();
    const Overlay under(Overlay::Kind::highlight, 0, 10, QRectF(0, 0, 0.2, 0.2));
    project.overlays = {under};
    EditorModel& model = open(project);
    model.setShowCrop(true);
    const EditorSelection clips = ClipsSelection{{model.project().clips.front().id}};
    model.setSelection(clips);

    // The top-left crop handle sits on the overlay: the click stays with the handle.
    ASSERT_TRUE(overlay().cropCorner(0).isVisible());
    click(QPoint(3, 3));
    EXPECT_EQ(model.selection(), clips);
    // Beside the handle, on the overlay and inside the crop frame, the canvas takes it.
    click(QPoint(60, 60));
    EXPECT_EQ(model.selection(), EditorSelection(OverlaySelection{under.id}));
}

// While a fixed-focus zoom is selected, a canvas click sets its focus and doesn't select. The
// focus is a fraction of the screen rect, not of the canvas: (360 − 240) / 480 = 0.25 across and
// (202 − 135) / 270 down.
TEST_F(CanvasOverlayTest, AFixedFocusZoomTakesTheClickAsItsFocusOneStepEach)
{
    Project project = canvasProject();
    project.background.padding = 0.25; // the screen shows at (240, 135, 480, 270) points
    ZoomSegment zoom(2, 6, 2, FixedFocus{0.5, 0.5});
    const Overlay box(Overlay::Kind::text, 0, 10, QRectF(0.3, 0.3, 0.4, 0.4));
    project.zooms = {zoom};
    project.overlays = {box};
    EditorModel& model = open(project);
    model.setSelection(ZoomSelection{zoom.id});

    click(QPoint(360, 202)); // over the overlay: still the focus
    EXPECT_EQ(model.selection(), EditorSelection(ZoomSelection{zoom.id}));
    // Reads the model afresh on each call. `std::get` throws when the zoom follows the cursor, so
    // it is used only before the focus kind changes below.
    const auto focus = [&] { return std::get<FixedFocus>(model.project().zooms.front().focus); };
    EXPECT_DOUBLE_EQ(focus().x, 0.25);
    EXPECT_NEAR(focus().y, 67.0 / 270, 1e-12);
    click(QPoint(100, 500)); // left of and below the screen
    // Unclamped, this click would give −140 / 480 and 365 / 270; both are held to the range 0 to
    // 1.
    EXPECT_EQ(focus(), (FixedFocus{0, 1}));
    // The clock was not advanced between the two clicks, so the two steps show that focus clicks
    // don't join each other.
    EXPECT_EQ(model.history().undoCount(), 2U);
    shoot(QStringLiteral("zoom-focus"));

    // With a zoom that follows the cursor there is no point to place, so clicks go back to
    // selecting: first the overlay at the centre, then, with the zoom selected again, an empty
    // spot that leaves that selection as it is.
    model.edit(std::nullopt, [](Project& edited) { edited.zooms.front().focus = FollowCursorFocus{}; });
    click(QPoint(480, 270));
    EXPECT_EQ(model.selection(), EditorSelection(OverlaySelection{box.id}));
    model.setSelection(ZoomSelection{zoom.id});
    click(QPoint(250, 480));
    EXPECT_EQ(model.selection(), EditorSelection(ZoomSelection{zoom.id}));
}

// The marker needs both the zoom and the preference. It appears right after the preference is set,
// with no seek or edit in between, so the overlay must react to the preference itself.
TEST_F(CanvasOverlayTest, ZoomTargetFollowsThePreference)
{
    Project project = canvasProject();
    ZoomSegment zoom(0, 10, 2, FixedFocus{0.5, 0.5});
    // Without easing the zoom is at its full amount for its whole 10 s, so the seek to 5 s needs
    // no thought about ramps.
    zoom.easeIn = zoom.easeOut = 0;
    project.zooms = {zoom};
    EditorModel& model = open(project);
    EXPECT_FALSE(overlay().markers().isVisible());
    model.seek(5, true);
    EXPECT_FALSE(overlay().markers().isVisible());
    ASSERT_TRUE(Prefs::set(Prefs::showAutoZoomTarget, true).has_value());
    EXPECT_TRUE(overlay().markers().isVisible());
    model.setSelection(ZoomSelection{zoom.id});
    shoot(QStringLiteral("zoom-target"));
    // The markers lie over the canvas and must let clicks through to what is below.
    EXPECT_TRUE(overlay().markers().testAttribute(Qt::WA_TransparentForMouseEvents));
}

// ---- Camera bubble

Project cameraProject()
{
    Project project = canvasProject();
    project.camera.show = true;
    project.camera.position = GridPosition::topRight;
    // The size is a share of the canvas width (0.11 × 1920) and the margin a share of its height
    // (0.03 × 1080). Travel is what remains after the bubble and both margins: 1920 − 211.2 − 64.8
    // = 1644 across, 1080 − 211.2 − 64.8 = 804 down. Anchors are fractions of that travel.
    project.camera.size = 0.11; // 211.2 px; margin 32.4 px; travel 1644 × 804 px
    project.camera.margin = 0.03;
    return project;
}

TEST_F(CanvasOverlayTest, ACameraDragSnapsShowsGuidesAndUndoesInOneStep)
{
    EditorModel& model = open(cameraProject());
    ASSERT_TRUE(overlay().cameraHandle().isVisible());
    // The bubble shows at (838.2, 16.2) points, 105.6 wide; its centre (891, 69) goes to the middle column and
    // the bottom row: 822 px left (half the travel) and 804 px down.
    model.togglePlay();
    ASSERT_TRUE(model.isPlaying());
    // Compared as a difference, so pauses made while opening the project don't count. The whole
    // drag may pause playback just once, however many moves it has.
    const int pausesBefore = harness().player->pauses;
    const QPoint from(891, 69);
    press(from);
    moveTo(from + QPoint(-200, 100));
    moveTo(from + QPoint(-411, 300));
    // The top-right grid position read as an anchor: all of the horizontal travel, none of the
    // vertical.
    EXPECT_EQ(overlay().viewState().cameraDragStart, QPointF(1, 0));
    EXPECT_TRUE(overlay().viewState().cameraDragKey.startsWith(QStringLiteral("camera-move-")));
    EXPECT_TRUE(overlay().viewState().snapMidX);
    EXPECT_TRUE(overlay().guides().isVisible());
    shoot(QStringLiteral("camera-drag"));
    moveTo(from + QPoint(-411, 402));
    // During the drag the place is held as a free anchor, even on a grid spot. Only the release
    // turns (0.5, 1) into the grid position `bottom` and drops the anchor.
    EXPECT_EQ(model.project().camera.anchor, QPointF(0.5, 1));
    EXPECT_EQ(harness().player->pauses, pausesBefore + 1);
    release(from + QPoint(-411, 402));

    EXPECT_FALSE(overlay().guides().isVisible());
    EXPECT_FALSE(overlay().viewState().cameraDragStart);
    EXPECT_EQ(model.project().camera.anchor, std::nullopt);
    EXPECT_EQ(model.project().camera.position, GridPosition::bottom);
    // The moves and the conversion on release must form one step, so that a single undo brings
    // back the old grid position with no anchor left behind.
    EXPECT_EQ(model.history().undoCount(), 1U);
    model.undo();
    EXPECT_EQ(model.project().camera.position, GridPosition::topRight);
    EXPECT_EQ(model.project().camera.anchor, std::nullopt);
}

// An end point away from the grid keeps the free anchor, and `position` keeps its old value beside
// it, so code reading `position` alone would still see the top right.
TEST_F(CanvasOverlayTest, ACameraDragEndingOffTheGridKeepsItsAnchor)
{
    EditorModel& model = open(cameraProject());
    // 150 points left: 1 − 300 / 1644.
    drag(QPoint(891, 69), QPoint(741, 69));
    ASSERT_TRUE(model.project().camera.anchor);
    EXPECT_NEAR(model.project().camera.anchor->x(), 1 - 300.0 / 1644, 1e-9);
    EXPECT_EQ(model.project().camera.anchor->y(), 0);
    EXPECT_EQ(model.project().camera.position, GridPosition::topRight);
    // A press without movement on the bubble changes nothing and selects nothing.
    click(QPoint(741, 69));
    EXPECT_EQ(model.history().undoCount(), 1U);
    EXPECT_EQ(model.selection(), EditorSelection(std::monostate{}));
}

TEST_F(CanvasOverlayTest, NoCameraHandleWithoutAPictureInPictureBubble)
{
    Project project = cameraProject();
    // The scene covers 0 to 5 s and fills the canvas with the camera, so there is no bubble to
    // drag at 0 s. At 6 s the scene is over and the handle returns, until the camera file is
    // removed.
    project.scenes = {CameraScene(0, 5, CameraScene::Layout::cameraOnly)};
    EditorModel& model = open(project);
    EXPECT_FALSE(overlay().cameraHandle().isVisible());
    model.seek(6, true);
    EXPECT_TRUE(overlay().cameraHandle().isVisible());
    model.edit(std::nullopt, [](Project& edited) { edited.recording->cameraFile.reset(); });
    EXPECT_FALSE(overlay().cameraHandle().isVisible());
}

// ---- Crop

TEST_F(CanvasOverlayTest, ACropCornerDragIsOneStepAndTheBarResetsAndCloses)
{
    EditorModel& model = open(canvasProject());
    model.setShowCrop(true);
    shoot(QStringLiteral("crop-open"));
    // One move of 240 points on a 960-point frame: a quarter off the left.
    press(QPoint(3, 3));
    moveTo(QPoint(243, 3));
    release(QPoint(243, 3));
    expectOverlayRectNear(model.project().screen.crop.rect(), QRectF(0.25, 0, 0.75, 1));
    // The start rect exists only during a drag; left set, it would make the overlay look as if a
    // drag were still going on.
    EXPECT_FALSE(overlay().viewState().dragStartRect);
    // The bottom-right handle of the refitted frame, dragged in several steps: still one step with the first.
    const QRectF frame = CanvasGeometry::scaled(overlay().layout().screenRect, overlay().scale());
    const QPoint corner = frame.bottomRight().toPoint() - QPoint(2, 2);
    drag(corner, corner - QPoint(100, 100));
    EXPECT_LT(model.project().screen.crop.height, 1);
    // No time passed on the harness clock between the two corner drags, so they join into one
    // step.
    EXPECT_EQ(model.history().undoCount(), 1U);
    shoot(QStringLiteral("crop-dragged"));

    // Moves past the joining window, so the reset counts as its own step. A second reset finds the
    // full crop already in place and must not add another.
    harness().clock->advance(kCanvasPause);
    QTest::mouseClick(&overlay().cropBar().resetButton(), Qt::LeftButton);
    expectOverlayRectNear(model.project().screen.crop.rect(), QRectF(0, 0, 1, 1));
    EXPECT_EQ(model.history().undoCount(), 2U);
    QTest::mouseClick(&overlay().cropBar().resetButton(), Qt::LeftButton);
    EXPECT_EQ(model.history().undoCount(), 2U);
    QTest::mouseClick(&overlay().cropBar().doneButton(), Qt::LeftButton);
    EXPECT_FALSE(model.showCrop());
    EXPECT_FALSE(overlay().cropFrame().isVisible());
    EXPECT_EQ(model.history().undoCount(), 2U);
}

// ---- Overlay editor

TEST_F(CanvasOverlayTest, AnOverlayMovesAndResizesOneStepPerDrag)
{
    Project project = canvasProject();
    const Overlay box(Overlay::Kind::text, 0, 10, QRectF(0.2, 0.3, 0.4, 0.2)); // (192, 162, 384, 108) points
    project.overlays = {box};
    EditorModel& model = open(project);
    model.setSelection(OverlaySelection{box.id});
    ASSERT_TRUE(overlay().overlayFrame().isVisible());
    shoot(QStringLiteral("overlay-selected"));

    // Divided by 960 and 540 the movement is (0.1, −0.1), so the origin goes from (0.2, 0.3) to
    // (0.3, 0.2) and the size stays.
    drag(QPoint(300, 200), QPoint(396, 146)); // (96, −54) points: (0.1, −0.1)
    expectOverlayRectNear(overlayAt(0).rect.rect(), QRectF(0.3, 0.2, 0.4, 0.2));
    EXPECT_EQ(model.history().undoCount(), 1U);

    harness().clock->advance(kCanvasPause);
    // The moved frame starts at (0.3 × 960, 0.2 × 540) = (288, 108). The drag begins 1 point
    // inside the corner and ends 96 and 54 points further on, which adds 0.1 to the width and to
    // the height.
    const QPoint handle(288 + 384, 108 + 108); // the bottom-right corner of the moved frame
    drag(handle - QPoint(1, 1), handle + QPoint(95, 53));
    expectOverlayRectNear(overlayAt(0).rect.rect(), QRectF(0.3, 0.2, 0.5, 0.3));
    EXPECT_EQ(model.history().undoCount(), 2U);
    EXPECT_EQ(model.selection(), EditorSelection(OverlaySelection{box.id}));
    model.undo();
    expectOverlayRectNear(overlayAt(0).rect.rect(), QRectF(0.3, 0.2, 0.4, 0.2));
}

// The end time is exclusive: the overlay from 2 to 5 s is framed at 2 and 4.9 but not at 5. Off
// screen only the frame and handle go; the selection stays, so they come back on seeking into the
// span.
TEST_F(CanvasOverlayTest, TheOverlayFrameShowsOnlyWhileTheOverlayIsOnScreen)
{
    Project project = canvasProject();
    const Overlay box(Overlay::Kind::text, 2, 5, QRectF(0.2, 0.3, 0.4, 0.2));
    project.overlays = {box};
    EditorModel& model = open(project);
    model.setSelection(OverlaySelection{box.id});

    struct Row {
        double seconds;
        bool framed;
    };
    for (const Row row : {Row{0, false}, Row{2, true}, Row{4.9, true}, Row{5, false}, Row{8, false}}) {
        model.seek(row.seconds, true);
        EXPECT_EQ(overlay().overlayFrame().isVisible(), row.framed) << row.seconds;
        EXPECT_EQ(overlay().overlayResizeHandle().isVisible(), row.framed) << row.seconds;
    }
    EXPECT_EQ(model.selection(), EditorSelection(OverlaySelection{box.id}));
}

// ---- Words of a text overlay

class TextOverlayWordsTest : public CanvasOverlayTest {
protected:
    // A text overlay at (192, 162, 384, 108) points from 0 to 6 s and an image overlay below it on the right.
    EditorModel& openWords()
    {
        // The copies in the project keep the ids of the members, which is why tests can look up
        // and compare by `text_.id` and `image_.id`.
        Project project = canvasProject();
        project.overlays = {text_, image_};
        return open(project);
    }
    void doubleClick(QPoint point) { QTest::mouseDClick(stage_->windowHandle(), Qt::LeftButton, {}, point); }
    const Overlay& text() const { return overlayAt(0); }

    Overlay text_{Overlay::Kind::text, 0, 6, QRectF(0.2, 0.3, 0.4, 0.2)};
    Overlay image_{Overlay::Kind::image, 0, 6, QRectF(0.7, 0.7, 0.2, 0.2)};
};

TEST_F(TextOverlayWordsTest, ADoubleClickEditsTheWordsInPlaceAsOneStep)
{
    EditorModel& model = openWords();
    QLineEdit& editor = overlay().textEditor();
    // Nothing is selected beforehand, so the double-click has to select the overlay as well as
    // open the editor. The point is close to the frame's centre at (384, 216).
    doubleClick(QPoint(380, 215));
    EXPECT_EQ(model.selection(), EditorSelection(OverlaySelection{text_.id}));
    ASSERT_TRUE(editor.isVisible());
    EXPECT_TRUE(editor.hasFocus());
    EXPECT_EQ(editor.text(), QStringLiteral("Text"));
    // The old words start out selected, so typing replaces them: the result is "Hello", not
    // "TextHello".
    EXPECT_EQ(editor.selectedText(), QStringLiteral("Text"));
    EXPECT_TRUE(overlay().overlayFrame().geometry().contains(editor.geometry().center()));
    shoot(QStringLiteral("overlay-words"));

    QTest::keyClicks(&editor, QStringLiteral("Hello"));
    // Typing stays in the line edit. The project changes only when Return commits, which is what
    // makes the edit one undo step instead of one per key.
    EXPECT_EQ(text().text, QStringLiteral("Text"));
    QTest::keyClick(&editor, Qt::Key_Return);
    EXPECT_FALSE(editor.isVisible());
    EXPECT_EQ(text().text, QStringLiteral("Hello"));
    EXPECT_EQ(model.history().undoCount(), 1U);
    model.undo();
    EXPECT_EQ(text().text, QStringLiteral("Text"));

    // Opened again on the selected overlay's frame, and left unchanged: nothing is written.
    doubleClick(QPoint(380, 215));
    ASSERT_TRUE(editor.isVisible());
    // Losing focus also closes the editor and would commit; with the words unchanged there must be
    // no write, hence the count of 0.
    editor.clearFocus();
    EXPECT_FALSE(editor.isVisible());
    EXPECT_EQ(model.history().undoCount(), 0U);
}

TEST_F(TextOverlayWordsTest, OnlyATextOverlayOnScreenOpensTheEditor)
{
    EditorModel& model = openWords();
    doubleClick(QPoint(768, 432)); // the image overlay
    EXPECT_EQ(model.selection(), EditorSelection(OverlaySelection{image_.id}));
    EXPECT_FALSE(overlay().textEditor().isVisible());
    doubleClick(QPoint(60, 60)); // empty canvas
    EXPECT_FALSE(overlay().textEditor().isVisible());

    model.seek(7, true); // past the text's end
    // Calls the method directly, because a double-click could not hit an overlay that ended at 6
    // s. The refusal must also leave no edited id behind.
    overlay().editText(text_.id);
    EXPECT_FALSE(overlay().textEditor().isVisible());
    EXPECT_FALSE(overlay().editedTextOverlay().has_value());
}

TEST_F(TextOverlayWordsTest, AnOverlayDeletedWhileItsWordsAreEditedClosesTheEditorWithoutAWrite)
{
    EditorModel& model = openWords();
    overlay().editText(text_.id);
    ASSERT_TRUE(overlay().textEditor().isVisible());
    // Unsaved words are pending when the overlay disappears. Closing the editor must drop them, as
    // there is no overlay left to write to; the one undo step counted below is the deletion.
    QTest::keyClicks(&overlay().textEditor(), QStringLiteral("Gone"));
    const QUuid id = text_.id;
    model.edit(std::nullopt, [&id](Project& edited) {
        std::erase_if(edited.overlays, [&id](const Overlay& item) { return item.id == id; });
    });
    EXPECT_FALSE(overlay().textEditor().isVisible());
    EXPECT_FALSE(overlay().editedTextOverlay().has_value());
    ASSERT_EQ(model.project().overlays.size(), 1U);
    EXPECT_EQ(model.history().undoCount(), 1U);
}

// ---- Mask editor

Overlay canvasMask(RedactionStatus status, SecretKind kind = SecretKind::apiKey)
{
    // The overlay's own rect differs from the track on purpose, so a mask frame taken from the
    // wrong one would be seen.
    Overlay mask(Overlay::Kind::blur, 0, 10, QRectF(0, 0, 0.1, 0.1));
    // Two keys, at 1 s and 8 s, with equal sizes at different places. At 0 s, before the first
    // key, the first key's rect applies, which puts the frame at (240, 135, 240, 135) points.
    mask.redaction = Redaction(
        kind, QStringLiteral("sk-live-4f…"), QStringLiteral("finger"), 0, 10,
        {RedactionKey{1, CGRectCodable(0.25, 0.25, 0.25, 0.25)}, RedactionKey{8, CGRectCodable(0.5, 0.5, 0.25, 0.25)}});
    mask.redaction->status = status;
    return mask;
}

// Leaves the playhead where `open` put it, at the start, so tests can press at (300, 200) and hit
// the first key's rect.
EditorModel& CanvasOverlayTest::openSelectedMask(RedactionStatus status)
{
    Project project = canvasProject();
    const Overlay mask = canvasMask(status);
    project.overlays = {mask};
    EditorModel& model = open(project);
    model.setSelection(OverlaySelection{mask.id});
    return model;
}

// Dragging moves each key by the same amount, so the mask keeps following its target: 48 / 960 =
// 0.05 is added to both x values, while the key times stay. The adjusted flag records that the
// track was changed by hand.
TEST_F(CanvasOverlayTest, AMaskMovesItsWholeTrackAndIsMarkedAsReshaped)
{
    EditorModel& model = openSelectedMask(RedactionStatus::pending);
    ASSERT_TRUE(overlay().maskFrame().isVisible()); // at (240, 135, 240, 135) points at t = 0
    shoot(QStringLiteral("mask-pending"));

    // 960 points per recording width: 48 points are 0.05.
    drag(QPoint(300, 200), QPoint(348, 200));
    // Points into the project, so it is read only up to the next edit; the resize below fetches
    // the track again.
    const Redaction& moved = *overlayAt(0).redaction;
    ASSERT_EQ(moved.track.size(), 2U);
    expectOverlayRectNear(moved.track[0].rect.rect(), QRectF(0.3, 0.25, 0.25, 0.25));
    expectOverlayRectNear(moved.track[1].rect.rect(), QRectF(0.55, 0.5, 0.25, 0.25));
    EXPECT_EQ(moved.track[1].t, 8);
    EXPECT_TRUE(moved.userAdjusted);
    EXPECT_EQ(model.history().undoCount(), 1U);

    harness().clock->advance(kCanvasPause);
    const QPoint handle(288 + 240, 135 + 135);
    // Pulls the corner far past the opposite one and out of the window. The width must stop at the
    // minimum of 0.005 instead of reaching zero or turning negative.
    drag(handle - QPoint(1, 1), handle - QPoint(1000, 1000));
    EXPECT_NEAR(overlayAt(0).redaction->track[0].rect.width, 0.005, 1e-12);
    EXPECT_EQ(model.history().undoCount(), 2U);
}

TEST_F(CanvasOverlayTest, ARejectedMaskShowsItsDashedLookAndNoMaskOffTheRecording)
{
    EditorModel& model = openSelectedMask(RedactionStatus::rejected);
    ASSERT_TRUE(overlay().maskBadge().isVisible());
    EXPECT_TRUE(overlay().maskBadge().testAttribute(Qt::WA_TransparentForMouseEvents));
    shoot(QStringLiteral("mask-rejected"));
    // A fresh id makes the clip show some other medium than the recording. The mask's track is
    // tied to the recording, so there is nothing left to frame.
    model.edit(std::nullopt, [](Project& edited) { edited.clips.front().source = MediaSource{QUuid::createUuid()}; });
    EXPECT_FALSE(overlay().maskFrame().isVisible());
}

// ---- Another writer during a drag

TEST_F(CanvasOverlayTest, AnAgentEditDuringAnOverlayDragIsKeptAndTheDragGoesOnFromIt)
{
    Project project = canvasProject();
    const Overlay box(Overlay::Kind::text, 0, 10, QRectF(0.2, 0.3, 0.4, 0.2));
    project.overlays = {box};
    EditorModel& model = open(project);
    model.setSelection(OverlaySelection{box.id});

    press(QPoint(300, 200));
    moveTo(QPoint(348, 200)); // +0.05
    expectOverlayRectNear(overlayAt(0).rect.rect(), QRectF(0.25, 0.3, 0.4, 0.2));
    ASSERT_TRUE(model
                    .applyExternal(QStringLiteral("Agent: move"),
                                   [](Project& edited) -> Result<void> {
                                       edited.overlays.front().rect = CGRectCodable(0.5, 0.5, 0.2, 0.2);
                                       edited.overlays.front().text = QStringLiteral("From the agent");
                                       return {};
                                   })
                    .has_value());
    // Each move adds its own distance to the rect as it is now: 0.5 + 48 / 960 = 0.55. Counting
    // from the press would give 0.3, and writing back a whole stored overlay would also lose the
    // agent's text.
    moveTo(QPoint(396, 200)); // 48 more points after the agent's move
    release(QPoint(396, 200));
    expectOverlayRectNear(overlayAt(0).rect.rect(), QRectF(0.55, 0.5, 0.2, 0.2));
    EXPECT_EQ(overlayAt(0).text, QStringLiteral("From the agent"));
}

// Covers both kinds of overlay drag, which keep separate start state: a rect for a plain overlay
// and a track for a mask.
TEST_F(CanvasOverlayTest, AnItemDeletedDuringADragEndsTheDragWithoutAWrite)
{
    Project project = canvasProject();
    const Overlay box(Overlay::Kind::text, 0, 10, QRectF(0.2, 0.3, 0.4, 0.2));
    const Overlay mask = canvasMask(RedactionStatus::pending);
    project.overlays = {box, mask};
    EditorModel& model = open(project);
    // The `ASSERT_TRUE` inside returns from the lambda only, so a failed delete is reported and
    // the test runs on into the checks after it. The inner lambda takes a copy of the id.
    const auto deleteByAgent = [&](const QUuid& id) {
        ASSERT_TRUE(model
                        .applyExternal(QStringLiteral("Agent: delete"),
                                       [id](Project& edited) -> Result<void> {
                                           std::erase_if(edited.overlays,
                                                         [&](const Overlay& overlay) { return overlay.id == id; });
                                           return {};
                                       })
                        .has_value());
    };

    model.setSelection(OverlaySelection{box.id});
    press(QPoint(300, 200));
    moveTo(QPoint(348, 200));
    deleteByAgent(box.id);
    // The overlay is gone while the button is still down. Index 0 is now the mask, so a drag that
    // remembered an index instead of an id would move the wrong item.
    moveTo(QPoint(396, 220));
    release(QPoint(396, 220));
    ASSERT_EQ(model.project().overlays.size(), 1U);
    EXPECT_EQ(overlayAt(0).id, mask.id);
    EXPECT_FALSE(overlay().overlayFrame().isVisible());
    EXPECT_FALSE(overlay().viewState().dragStartRect);

    model.setSelection(OverlaySelection{mask.id});
    press(QPoint(300, 200));
    moveTo(QPoint(348, 200));
    ASSERT_TRUE(model
                    .applyExternal(QStringLiteral("Agent: accept"),
                                   [](Project& edited) -> Result<void> {
                                       edited.overlays.front().redaction->status = RedactionStatus::accepted;
                                       return {};
                                   })
                    .has_value());
    // The acceptance must survive the next move, and the two moves of 0.05 still add up: 0.25 +
    // 0.1 = 0.35.
    moveTo(QPoint(396, 200));
    EXPECT_EQ(overlayAt(0).redaction->status, RedactionStatus::accepted);
    expectOverlayRectNear(overlayAt(0).redaction->track[0].rect.rect(), QRectF(0.35, 0.25, 0.25, 0.25));
    deleteByAgent(mask.id);
    moveTo(QPoint(444, 200));
    release(QPoint(444, 200));
    EXPECT_TRUE(model.project().overlays.empty());
    EXPECT_FALSE(overlay().viewState().dragStartTrack);
}

TEST_F(CanvasOverlayTest, ACropDragGoesOnFromAnAgentsCropAndEndsWhenTheEditorCloses)
{
    EditorModel& model = open(canvasProject());
    model.setShowCrop(true);
    // With the full crop, 100 points take 100 / 960 off the width. The height stays at 1 because
    // the pointer doesn't move vertically.
    press(QPoint(957, 537)); // the bottom-right handle
    moveTo(QPoint(857, 537));
    expectOverlayRectNear(model.project().screen.crop.rect(), QRectF(0, 0, 1 - 100.0 / 960, 1));
    ASSERT_TRUE(model
                    .applyExternal(QStringLiteral("Agent: crop"),
                                   [](Project& edited) -> Result<void> {
                                       edited.screen.crop = CGRectCodable(0.1, 0.1, 0.5, 0.5);
                                       return {};
                                   })
                    .has_value());
    // The agent's half-size crop fills the 960-point frame: 100 more points take 100 / 960 × 0.5 off its width.
    moveTo(QPoint(757, 537));
    expectOverlayRectNear(model.project().screen.crop.rect(), QRectF(0.1, 0.1, 0.5 - 50.0 / 960, 0.5));
    // Closing the crop editor ends the drag although the button is still down, so the last move
    // changes nothing and the start rect is cleared.
    model.setShowCrop(false);
    moveTo(QPoint(657, 537));
    release(QPoint(657, 537));
    expectOverlayRectNear(model.project().screen.crop.rect(), QRectF(0.1, 0.1, 0.5 - 50.0 / 960, 0.5));
    EXPECT_FALSE(overlay().viewState().dragStartRect);
}

TEST_F(CanvasOverlayTest, AnAgentChangeToTheCameraDuringADragIsKept)
{
    EditorModel& model = open(cameraProject());
    press(QPoint(891, 69));
    moveTo(QPoint(741, 69));
    ASSERT_TRUE(model
                    .applyExternal(QStringLiteral("Agent: camera"),
                                   [](Project& edited) -> Result<void> {
                                       edited.camera.anchor = QPointF(0.2, 0.2);
                                       edited.camera.shape = CameraShape::circle;
                                       return {};
                                   })
                    .has_value());
    // The pointer keeps its x from the last move, so the agent's 0.2 stays; down it adds 402 / 804
    // = 0.5 to the agent's 0.2. The new shape must not be overwritten by the drag.
    moveTo(QPoint(741, 69 + 201)); // 402 px down: half the vertical travel
    release(QPoint(741, 69 + 201));
    ASSERT_TRUE(model.project().camera.anchor);
    EXPECT_NEAR(model.project().camera.anchor->x(), 0.2, 1e-12);
    EXPECT_NEAR(model.project().camera.anchor->y(), 0.7, 1e-12);
    EXPECT_EQ(model.project().camera.shape, CameraShape::circle);

    // The bubble now shows at (180.6, 297.6) points, 105.6 wide. Hiding the camera mid-drag ends the drag.
    press(QPoint(233, 350));
    moveTo(QPoint(233, 360)); // 20 px: 0.7 + 20 / 804
    // The last move comes after this and must not reach the anchor, even though the project still
    // holds one.
    model.edit(std::nullopt, [](Project& edited) { edited.camera.show = false; });
    moveTo(QPoint(233, 420));
    release(QPoint(233, 420));
    EXPECT_NEAR(model.project().camera.anchor->y(), 0.7 + 20.0 / 804, 1e-12);
    EXPECT_FALSE(overlay().viewState().cameraDragStart);
}

TEST_F(CanvasOverlayTest, PartsTellAssistiveTechnologiesWhatTheyAre)
{
    Project project = cameraProject();
    EditorModel& model = open(project);
    model.setShowCrop(true);
    // Returns a role and name pair even when there is no accessible interface, so a missing one
    // fails the comparison instead of crashing the test.
    const auto named = [](QWidget& widget) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&widget);
        return accessible != nullptr ? std::make_pair(accessible->role(), accessible->text(QAccessible::Name))
                                     : std::make_pair(QAccessible::NoRole, QString());
    };
    EXPECT_EQ(named(overlay()), std::make_pair(QAccessible::Canvas, QStringLiteral("Canvas")));
    EXPECT_EQ(named(overlay().cropCorner(3)),
              std::make_pair(QAccessible::Grip, QStringLiteral("Bottom-right crop corner")));
    EXPECT_EQ(named(overlay().cropBar().doneButton()), std::make_pair(QAccessible::Button, QStringLiteral("Done")));
    EXPECT_EQ(named(overlay().cameraHandle()).second, QStringLiteral("Camera bubble"));
    EXPECT_EQ(overlay().cameraHandle().toolTip(),
              QStringLiteral("Drag to move the camera — it snaps to the edges and the middle"));
}

TEST_F(CanvasOverlayTest, TheCameraBorderShowsOnlyWhileThePointerIsOverIt)
{
    open(cameraProject());
    const auto borderAlpha = [this] {
        // Grabs the overlay alone, without the stage's backdrop, so a pixel where nothing is drawn
        // has alpha 0. Height 60 is well inside the bubble, which spans 16.2 to 121.8 points.
        const QImage picture = overlay().grab().toImage();
        return qAlpha(picture.pixel(839, 60)); // on the bubble's left edge at (838.2, 16.2)
    };
    EXPECT_EQ(borderAlpha(), 0);
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    // Sent straight to the handle, so the result doesn't depend on where the real pointer is. The
    // leave event below has to undo both the hover flag and the border.
    QCoreApplication::sendEvent(&overlay().cameraHandle(), &enter);
    EXPECT_TRUE(overlay().viewState().hoveringCamera);
    EXPECT_GT(borderAlpha(), 100);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&overlay().cameraHandle(), &leave);
    EXPECT_FALSE(overlay().viewState().hoveringCamera);
    EXPECT_EQ(borderAlpha(), 0);
}

// A kind of secret whose symbol had no drawing would show the stand-in ring on its mask's badge.
TEST_F(CanvasOverlayTest, EveryKindOfSecretShowsItsOwnSymbolOnTheBadge)
{
    EditorModel& model = openSelectedMask(RedactionStatus::pending);
    // Takes the kinds from the table of raw values, so a kind added there is checked without a
    // change here. The raw value also names the failing kind and its picture.
    for (const auto& [kind, raw] : RawValues<SecretKind>::table) {
        EXPECT_TRUE(Symbols::isKnown(symbol(kind))) << raw;
        // Changes the kind on the mask that is already open and selected, so the badge also has to
        // follow an edit, not just a new selection.
        model.edit(std::nullopt,
                   [secret = kind](Project& edited) { edited.overlays.front().redaction->kind = secret; });
        ASSERT_TRUE(overlay().maskBadge().isVisible()) << raw;
        shoot(QStringLiteral("mask-badge-") + QString::fromLatin1(raw));
    }
}

} // namespace
} // namespace vorlen
