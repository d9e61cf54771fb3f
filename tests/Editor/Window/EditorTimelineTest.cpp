/*
 * Plays mouse drags, clicks and keys into the timeline and assets panel of an editor window, then
 * checks the model, the saved bundle and the undo history. Pixel positions are worked out from the
 * zoom level, x being seconds times pixels per second, so a test fixes or reads the zoom before it
 * aims. Block rectangles are read from the lanes after each change of zoom, because older ones no
 * longer match. Every test ends up comparing against a project copy, id or playhead time taken
 * before the edit.
 */
#include "Editor/Window/EditorWindowController.h"

#include "Core/Bundle/ProjectBundle.h"
#include "Design/AccessibleControl.h"
#include "Design/DesignButton.h"
#include "Editor/Assets/AssetsPanel.h"
#include "Editor/Model/EditorFixtures.h"
#include "Editor/Timeline/RecordLane.h"
#include "Editor/Timeline/RulerLane.h"
#include "Editor/Timeline/SpanLanes.h"
#include "Editor/Timeline/TimelinePanel.h"
#include "Services/SampleProject.h"
#include "Shell/Menus/ApplicationMenus.h"

#include <QApplication>
#include <QDir>
#include <QScrollArea>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace vorlen {
namespace {

using editor_fixtures::EditorHarness;

// The editor window with the real timeline over the demo project, driven with the mouse and the keys.
class EditorTimelineTest : public testing::Test {
protected:
    void SetUp() override
    {
        installDesignAccessibility();
        Result<QString> demo = SampleProject::create(harness_.folder.filePath(QStringLiteral("demo")),
                                                     QStringLiteral("Demo"), 12, QSizeF(640, 360), 30, true, false);
        ASSERT_TRUE(demo.has_value()) << demo.error().message.toStdString();
        harness_.bundle = *demo;
        harness_.open();
        // Built after open(), which gives the harness its model, and before the window, which
        // receives the menu installer through the panels.
        menus_ = std::make_unique<ApplicationMenus>(AppCommandTargets{}, MenuLinks{}, harness_.dialogs,
                                                    CommandLineLink(QString(), {}, nullptr));
        panels_.installMenuBar = menus_->installer();
        panels_.timeline = [](EditorModel& model, QWidget* parent) -> QWidget* {
            return new TimelinePanel(model, parent);
        };
        panels_.assets = [](EditorModel& model, QWidget* parent) -> QWidget* { return new AssetsPanel(model, parent); };
        window_ = new EditorWindowController(harness_.model, harness_.dialogs, panels_);
        window_->resize(1440, 900);
        window_->show();
        QApplication::setActiveWindow(window_);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
        QTest::qWait(50);
        timeline_ = window_->findChild<TimelinePanel*>();
        ASSERT_NE(timeline_, nullptr);
    }

    void TearDown() override
    {
        // Null when SetUp stopped before creating the window; TearDown runs in that case too.
        if (window_) {
            harness_.dialogs->confirmAnswer = true;
            window_->close();
            delete window_.data();
        }
    }

    EditorModel& model() { return *harness_.model; }
    // Sends the key to the window and not to a lane, so it is handled as an editor shortcut.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(window_.data(), key, modifiers);
    }
    // The lane must exist and be of the given type: a failed cast is reported here, but the
    // reference is still formed from it.
    template <class Lane> Lane& lane(TimelineRow::Kind kind)
    {
        auto* found = dynamic_cast<Lane*>(timeline_->lane(kind));
        EXPECT_NE(found, nullptr);
        return *found;
    }
    // Moves in five equal steps so the lane sees a real drag and not a jump. Multiplying before
    // dividing makes the last step land exactly on the end point: 100 px gives 20, 40, 60, 80 and
    // 100.
    static void drag(QWidget& lane, QPoint from, QPoint to)
    {
        QTest::mousePress(&lane, Qt::LeftButton, Qt::NoModifier, from);
        for (int step = 1; step <= 5; ++step) {
            QTest::mouseMove(&lane, from + (to - from) * step / 5);
        }
        QTest::mouseRelease(&lane, Qt::LeftButton, Qt::NoModifier, to);
    }
    // A picture of the timeline for looking at, when VORLEN_TIMELINE_SHOTS names a folder.
    void shoot(const QString& name)
    {
        const QString folder = qEnvironmentVariable("VORLEN_TIMELINE_SHOTS");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            QTest::qWait(30);
            timeline_->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
        }
    }
    Project saved()
    {
        EXPECT_TRUE(model().save());
        Result<Project> project = ProjectBundle::load(harness_.bundle);
        EXPECT_TRUE(project.has_value());
        return project ? *project : Project(QString());
    }

    EditorHarness harness_;
    EditorPanels panels_ = EditorPanels::placeholders();
    std::unique_ptr<ApplicationMenus> menus_;
    // The window is deleted in TearDown, while the menus and the harness it uses are still alive.
    QPointer<EditorWindowController> window_;
    // Borrowed: the timeline belongs to the window and goes with it.
    TimelinePanel* timeline_ = nullptr;
};

TEST_F(EditorTimelineTest, APersonCutsTheDemoOnTheTimelineAndUndoesEachStep)
{
    // A copy, kept as the state that the undos at the end must restore.
    const Project opened = model().project();
    ASSERT_EQ(opened.clips.size(), 1u);
    ASSERT_FALSE(opened.zooms.empty());
    shoot(QStringLiteral("timeline-fit"));

    // Trim the clip's end by 1 s (100 px at 100 px/s).
    model().setPixelsPerSecond(100);
    // Lets the lanes lay themselves out at the new zoom before block rectangles are read.
    QTest::qWait(20);
    shoot(QStringLiteral("timeline-100"));
    auto& record = lane<RecordLane>(TimelineRow::Kind::record);
    const QUuid clip = opened.clips[0].id;
    const QRectF block = *record.blockRect(clip);
    const int y = static_cast<int>(block.center().y());
    // Starts 3 px inside the right edge to take hold of the clip's end. Both points are cut to
    // whole pixels in the same way, so the distance is exactly 100 px.
    drag(record, QPoint(static_cast<int>(block.right()) - 3, y), QPoint(static_cast<int>(block.right()) - 103, y));
    EXPECT_NEAR(model().project().clips[0].sourceEnd, opened.clips[0].sourceEnd - 1, 1e-6);

    // Split at the playhead with its key.
    auto& ruler = lane<RulerLane>(TimelineRow::Kind::ruler);
    // x 500 at 100 px per second is 5 s. A click at y 8 moves the playhead; the pins are picked
    // further down, at y 24.
    QTest::mouseClick(&ruler, Qt::LeftButton, Qt::NoModifier, QPoint(500, 8));
    EXPECT_NEAR(model().currentTime(), 5, 1e-6);
    press(Qt::Key_B, Qt::ControlModifier);
    ASSERT_EQ(model().project().clips.size(), 2u);
    EXPECT_NEAR(model().project().placedClips()[1].start, 5, 1e-6);

    // Drag the last zoom 0.5 s later.
    auto& zooms = lane<ZoomLane>(TimelineRow::Kind::zoom);
    // With snapping on, a nearby edge could pull the dragged zoom away from the pointer.
    model().setSnapping(false);
    // Copied, because the drag changes the list it comes from.
    const ZoomSegment zoom = model().project().zooms.back();
    const QRectF zoomBlock = *zooms.blockRect(zoom.id);
    drag(zooms, zoomBlock.center().toPoint(), zoomBlock.center().toPoint() + QPoint(50, 0));
    // Found by id, so the check does not depend on the zoom's place in the list after the move.
    const auto moved = std::find_if(model().project().zooms.begin(), model().project().zooms.end(),
                                    [&zoom](const ZoomSegment& candidate) { return candidate.id == zoom.id; });
    ASSERT_NE(moved, model().project().zooms.end());
    // 50 px are 0.5 s, but the check only asks for a clear move to the right, not the exact
    // distance.
    EXPECT_GT(moved->start, zoom.start + 0.2);

    // Drop a marker with M, pick its pin and move it three frames later with the nudge key.
    QTest::mouseClick(&ruler, Qt::LeftButton, Qt::NoModifier, QPoint(300, 8));
    press(Qt::Key_M);
    ASSERT_EQ(model().project().markers.size(), 1u);
    // The marker has to survive this Escape: the next click expects its pin at 300 px, which is 3
    // s.
    press(Qt::Key_Escape);
    QTest::mouseClick(&ruler, Qt::LeftButton, Qt::NoModifier, QPoint(300, 24));
    EXPECT_EQ(model().selection(), EditorSelection(MarkerSelection{model().project().markers[0].id}));
    for (int i = 0; i < 3; ++i) {
        press(Qt::Key_Period);
    }
    // Three frames at 30 fps are 3 / 30 = 0.1 s, added to the 3 s where the marker was dropped.
    EXPECT_NEAR(model().project().markers[0].time, 3.1, 1e-6);

    // Ctrl-scroll zooms the lanes around the pointer.
    QWidget* viewport = timeline_->scrollArea()->viewport();
    const QPointF at(200, 80);
    // An angle delta of 360 is three notches of a common wheel at 120 each. The event goes to the
    // viewport, with the position given in both local and global coordinates.
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 360), Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    QTest::qWait(20);
    // Up from 100, so three notches must zoom by more than 1.4 times.
    EXPECT_GT(model().pixelsPerSecond(), 140);
    shoot(QStringLiteral("timeline-zoomed"));

    // Backspace deletes the selected zoom, Delete the clicked clip.
    QTest::mouseClick(&zooms, Qt::LeftButton, Qt::NoModifier, zooms.blockRect(zoom.id)->center().toPoint());
    EXPECT_EQ(model().selection(), EditorSelection(ZoomSelection{zoom.id}));
    press(Qt::Key_Backspace);
    EXPECT_EQ(model().project().zooms.size(), opened.zooms.size() - 1);
    const QUuid second = model().project().clips[1].id;
    QTest::mouseClick(&record, Qt::LeftButton, Qt::NoModifier, record.blockRect(second)->center().toPoint());
    press(Qt::Key_Delete);
    ASSERT_EQ(model().project().clips.size(), 1u);

    // What is on disk is what the timeline shows.
    const Project onDisk = saved();
    EXPECT_EQ(onDisk.clips.size(), 1u);
    // The first half of the split remains, so its source ends at the 5 s cut.
    EXPECT_NEAR(onDisk.clips[0].sourceEnd, 5, 1e-6);
    EXPECT_TRUE(std::none_of(onDisk.zooms.begin(), onDisk.zooms.end(),
                             [&zoom](const ZoomSegment& candidate) { return candidate.id == zoom.id; }));
    EXPECT_NEAR(onDisk.markers[0].time, 3.1, 1e-6);

    // Undo takes each step back, one key press each: the delete, the zoom delete, the nudges, the marker, the
    // zoom drag, the split and the trim.
    for (int step = 0; step < 7; ++step) {
        press(Qt::Key_Z, Qt::ControlModifier);
    }
    EXPECT_EQ(model().project().clips, opened.clips);
    EXPECT_EQ(model().project().zooms, opened.zooms);
    EXPECT_EQ(model().project().markers, opened.markers);
    // Shows that no further step was recorded along the way.
    EXPECT_FALSE(model().canUndo());
}

TEST_F(EditorTimelineTest, ARubberBandSelectsClipsAndBothDeleteKeysRemoveThem)
{
    // Cut the demo's one clip at 3, 6 and 9 s with the ruler and Ctrl+B: four clips of 3 s.
    model().setPixelsPerSecond(80);
    QTest::qWait(20);
    auto& ruler = lane<RulerLane>(TimelineRow::Kind::ruler);
    for (const int seconds : {3, 6, 9}) {
        QTest::mouseClick(&ruler, Qt::LeftButton, Qt::NoModifier, QPoint(seconds * 80, 8));
        press(Qt::Key_B, Qt::ControlModifier);
    }
    const Project cut = model().project();
    ASSERT_EQ(cut.clips.size(), 4u);
    auto& record = lane<RecordLane>(TimelineRow::Kind::record);
    const int y = static_cast<int>(record.blockRect(cut.clips[0].id)->center().y());
    const int end = static_cast<int>(record.blockRect(cut.clips[3].id)->right());

    // From the empty lane after the last clip back into the third: the last two.
    drag(record, QPoint(end + 30, y), QPoint(7 * 80, y - 20));
    EXPECT_EQ(model().selection(), EditorSelection(ClipsSelection{{cut.clips[2].id, cut.clips[3].id}}));
    shoot(QStringLiteral("timeline-rubber-band"));
    press(Qt::Key_Delete);
    Project onDisk = saved();
    ASSERT_EQ(onDisk.clips.size(), 2u);
    EXPECT_EQ(onDisk.clips[0].id, cut.clips[0].id);
    EXPECT_EQ(onDisk.clips[1].id, cut.clips[1].id);
    press(Qt::Key_Z, Qt::ControlModifier);
    // One undo brings back both clips, so deleting a selection is a single step.
    EXPECT_EQ(model().project().clips, cut.clips);

    // A band over nothing clears the selection; with Ctrl a band adds to the clicked first clip.
    QTest::mouseClick(&record, Qt::LeftButton, Qt::NoModifier, record.blockRect(cut.clips[0].id)->center().toPoint());
    drag(record, QPoint(end + 10, y), QPoint(end + 50, y));
    EXPECT_EQ(model().selection(), EditorSelection(std::monostate{}));
    QTest::mouseClick(&record, Qt::LeftButton, Qt::NoModifier, record.blockRect(cut.clips[0].id)->center().toPoint());
    // Written out because drag() sends no modifiers. QTest::mouseMove takes none either, so Ctrl
    // is given on the press and the release.
    QTest::mousePress(&record, Qt::LeftButton, Qt::ControlModifier, QPoint(end + 30, y));
    QTest::mouseMove(&record, QPoint(end + 20, y));
    // 800 px is 10 s, inside the fourth clip, which runs from 9 to 12 s.
    QTest::mouseMove(&record, QPoint(10 * 80, y));
    QTest::mouseRelease(&record, Qt::LeftButton, Qt::ControlModifier, QPoint(10 * 80, y));
    EXPECT_EQ(model().selection(), EditorSelection(ClipsSelection{{cut.clips[0].id, cut.clips[3].id}}));
    press(Qt::Key_Backspace);
    onDisk = saved();
    ASSERT_EQ(onDisk.clips.size(), 2u);
    // The selection had a gap, so the two middle clips must survive in their old order.
    EXPECT_EQ(onDisk.clips[0].id, cut.clips[1].id);
    EXPECT_EQ(onDisk.clips[1].id, cut.clips[2].id);
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(saved().clips, cut.clips);

    // A press without a drag on the empty lane leaves the selection alone.
    QTest::mouseClick(&record, Qt::LeftButton, Qt::NoModifier, record.blockRect(cut.clips[1].id)->center().toPoint());
    // The same empty spot where the first band began, but with no move before the release, so no
    // band is drawn and nothing is cleared.
    QTest::mouseClick(&record, Qt::LeftButton, Qt::NoModifier, QPoint(end + 30, y));
    EXPECT_EQ(model().selection(), EditorSelection(ClipsSelection{{cut.clips[1].id}}));
}

TEST_F(EditorTimelineTest, APersonAddsFromTheAssetsPanelAndUndoesIt)
{
    auto* assets = window_->findChild<AssetsPanel*>();
    ASSERT_NE(assets, nullptr);
    ASSERT_TRUE(assets->isVisible());
    // Finds a button by its label among the visible ones only. It searches anew on each call,
    // because opening a folder changes which buttons are shown.
    const auto button = [assets](const QString& name) -> DesignButton* {
        for (DesignButton* candidate : assets->findChildren<DesignButton*>()) {
            if (candidate->isVisible() && candidate->text() == name) {
                return candidate;
            }
        }
        return nullptr;
    };
    QTest::mouseClick(&lane<RulerLane>(TimelineRow::Kind::ruler), Qt::LeftButton, Qt::NoModifier,
                      QPoint(static_cast<int>(4 * model().pixelsPerSecond()), 8));
    // Read back instead of assumed to be 4 s, because the click lands on a whole pixel: at 90.7 px
    // per second, 362.8 is cut to 362, which is about 3.991 s.
    const double playhead = model().currentTime();
    DesignButton* folder = button(QStringLiteral("Built-in"));
    ASSERT_NE(folder, nullptr);
    // The folder has to be opened first, or the lookup of the next button could find nothing
    // visible.
    QTest::mouseClick(folder, Qt::LeftButton);
    DesignButton* lowerThird = button(QStringLiteral("Lower third"));
    ASSERT_NE(lowerThird, nullptr);
    QTest::mouseClick(lowerThird, Qt::LeftButton);
    const Project onDisk = saved();
    ASSERT_EQ(onDisk.overlays.size(), 1u);
    EXPECT_EQ(onDisk.overlays[0].text, QStringLiteral("Your Name · Title"));
    // The new overlay starts at the playhead, which is why the playhead was moved away from the
    // start beforehand.
    EXPECT_NEAR(onDisk.overlays[0].start, playhead, 1e-9);
    EXPECT_EQ(model().selection(), EditorSelection(OverlaySelection{onDisk.overlays[0].id}));
    if (!qEnvironmentVariableIsEmpty("VORLEN_TIMELINE_SHOTS")) {
        QTest::qWait(30);
        assets->grab().save(QDir(qEnvironmentVariable("VORLEN_TIMELINE_SHOTS")).filePath("assets-panel.png"));
        window_->grab().save(QDir(qEnvironmentVariable("VORLEN_TIMELINE_SHOTS")).filePath("editor-assets.png"));
    }
    press(Qt::Key_Escape);
    press(Qt::Key_Z, Qt::ControlModifier);
    // Checked through a save, so the undo must also remove the overlay from the stored project.
    EXPECT_TRUE(saved().overlays.empty());
}

} // namespace
} // namespace vorlen
