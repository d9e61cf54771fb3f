#include "Editor/Timeline/TimelinePanel.h"

#include "Core/Input/ShortcutStore.h"
#include "Design/Editor/EditorButtons.h"
#include "Editor/Model/EditorFixtures.h"
#include "Editor/Timeline/ItemLanes.h"
#include "Editor/Timeline/LaneHeaders.h"
#include "Editor/Timeline/MusicLane.h"
#include "Editor/Timeline/RecordLane.h"
#include "Editor/Timeline/RulerLane.h"
#include "Editor/Timeline/SpanLanes.h"
#include "Editor/Timeline/TimelineScale.h"
#include "Editor/Timeline/TimelineToolbar.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QImage>
#include <QMimeData>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>

namespace vorlen {
namespace {

using editor_fixtures::EditorHarness;
using editor_fixtures::recordedProject;

// A panel over a 20 s recording with two clips, a zoom, a marker and a mistake flag, shown at 100 px/s.
class TimelinePanelTest : public testing::Test {
protected:
    void SetUp() override
    {
        Project project = recordedProject(20);
        project.clips = {Clip(0, 8, RecordingSource{}), Clip(8, 20, RecordingSource{})};
        project.zooms = {ZoomSegment(2, 4, 2, FollowCursorFocus{})};
        project.markers = {Marker(6, 0, std::nullopt), Marker(10, 2, QString(Marker::mistakeTag))};
        harness_ = std::make_unique<EditorHarness>(project);
        harness_->open();
        panel_ = std::make_unique<TimelinePanel>(model(), nullptr);
        panel_->resize(1400, 330);
        panel_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(panel_.get()));
        QTest::qWait(20);
        model().setPixelsPerSecond(100);
        QTest::qWait(20);
        model().setSnapping(false);
    }
    void TearDown() override { panel_.reset(); }

    EditorModel& model() { return *harness_->model; }
    template <class Lane> Lane& lane(TimelineRow::Kind kind)
    {
        auto* found = dynamic_cast<Lane*>(panel_->lane(kind));
        EXPECT_NE(found, nullptr);
        return *found;
    }
    // Drags from `from` to `to` in `lane` with pointer moves in between, as a hand does.
    static void drag(QWidget& lane, QPoint from, QPoint to)
    {
        QTest::mousePress(&lane, Qt::LeftButton, Qt::NoModifier, from);
        for (int step = 1; step <= 4; ++step) {
            QTest::mouseMove(&lane, from + (to - from) * step / 4);
        }
        QTest::mouseRelease(&lane, Qt::LeftButton, Qt::NoModifier, to);
    }

    std::unique_ptr<EditorHarness> harness_;
    std::unique_ptr<TimelinePanel> panel_;
};

TEST_F(TimelinePanelTest, DraggingAClipsEndTrimsItAsOneStep)
{
    auto& record = lane<RecordLane>(TimelineRow::Kind::record);
    const QUuid first = model().project().clips[0].id;
    const QRectF block = *record.blockRect(first);
    const QPoint grip(static_cast<int>(block.right()) - 3, static_cast<int>(block.center().y()));

    // While the pointer is down only the block moves.
    QTest::mousePress(&record, Qt::LeftButton, Qt::NoModifier, grip);
    QTest::mouseMove(&record, grip - QPoint(50, 0));
    QTest::mouseMove(&record, grip - QPoint(150, 0));
    EXPECT_NEAR(record.blockRect(first)->width(), block.width() - 150, 1);
    EXPECT_DOUBLE_EQ(model().project().clips[0].sourceEnd, 8);
    QTest::mouseRelease(&record, Qt::LeftButton, Qt::NoModifier, grip - QPoint(150, 0));

    EXPECT_NEAR(model().project().clips[0].sourceEnd, 6.5, 1e-9);
    EXPECT_NEAR(model().project().duration(), 18.5, 1e-9);
    EXPECT_EQ(model().history().undoCount(), 1u);
    model().undo();
    EXPECT_DOUBLE_EQ(model().project().clips[0].sourceEnd, 8);
}

TEST_F(TimelinePanelTest, ClicksOnABlockSelectAndTheBladeCuts)
{
    auto& record = lane<RecordLane>(TimelineRow::Kind::record);
    const QUuid second = model().project().clips[1].id;
    QTest::mouseClick(&record, Qt::LeftButton, Qt::NoModifier, QPoint(1200, 40));
    EXPECT_EQ(model().selection(), EditorSelection(ClipsSelection{{second}}));
    EXPECT_NEAR(model().currentTime(), 12, 0.02);
    QTest::mouseClick(&record, Qt::LeftButton, Qt::ControlModifier, QPoint(300, 40));
    EXPECT_EQ(std::get<ClipsSelection>(model().selection()).ids.size(), 2u);

    model().setTool(TimelineTool::blade);
    QTest::mouseClick(&record, Qt::LeftButton, Qt::NoModifier, QPoint(1500, 40));
    EXPECT_EQ(model().project().clips.size(), 3u);
    EXPECT_NEAR(model().project().placedClips()[2].start, 15, 0.02);
}

TEST_F(TimelinePanelTest, AZoomIsAddedByAClickAndMovedByADrag)
{
    auto& zooms = lane<ZoomLane>(TimelineRow::Kind::zoom);
    const QUuid id = model().project().zooms[0].id;
    const QRectF block = *zooms.blockRect(id);
    drag(zooms, block.center().toPoint(), block.center().toPoint() + QPoint(300, 0));
    EXPECT_NEAR(model().project().zooms[0].start, 5, 0.02);
    EXPECT_EQ(model().history().undoCount(), 1u);

    // The empty track adds a zoom where it is clicked.
    QTest::mouseClick(&zooms, Qt::LeftButton, Qt::NoModifier, QPoint(1200, 20));
    ASSERT_EQ(model().project().zooms.size(), 2u);
    EXPECT_NEAR(model().project().zooms[1].start, 12, 0.02);
    EXPECT_EQ(model().selection(), EditorSelection(ZoomSelection{model().project().zooms[1].id}));

    // Dragging its trailing edge right lengthens it.
    const QRectF added = *zooms.blockRect(model().project().zooms[1].id);
    drag(zooms, QPoint(static_cast<int>(added.right()) - 2, 20), QPoint(static_cast<int>(added.right()) + 98, 20));
    EXPECT_NEAR(model().project().zooms[1].end, 16, 0.03);
}

TEST_F(TimelinePanelTest, TheRulerScrubsAndItsPinsAndFlagsAnswerClicks)
{
    auto& ruler = lane<RulerLane>(TimelineRow::Kind::ruler);
    QTest::mousePress(&ruler, Qt::LeftButton, Qt::NoModifier, QPoint(300, 10));
    EXPECT_TRUE(panel_->isScrubbing());
    QTest::mouseMove(&ruler, QPoint(450, 10));
    QTest::mouseRelease(&ruler, Qt::LeftButton, Qt::NoModifier, QPoint(450, 10));
    EXPECT_FALSE(panel_->isScrubbing());
    EXPECT_NEAR(model().currentTime(), 4.5, 1e-9);

    const QUuid pin = model().project().markers[0].id;
    QTest::mouseClick(&ruler, Qt::LeftButton, Qt::NoModifier, QPoint(600, 24));
    EXPECT_EQ(model().selection(), EditorSelection(MarkerSelection{pin}));
    EXPECT_EQ(model().inspectorTab(), InspectorTab::markers);
    EXPECT_NEAR(model().currentTime(), 6, 1e-9);
    EXPECT_EQ(RulerLane::pinToolTip(model().project().markers[0]), QStringLiteral("0:06"));

    // The flag plays the flagged stretch from its start.
    const std::size_t plays = harness_->player->playRates.size();
    QTest::mouseClick(&ruler, Qt::LeftButton, Qt::NoModifier, QPoint(1200, 8));
    EXPECT_NEAR(model().currentTime(), 10, 1e-9);
    EXPECT_EQ(harness_->player->playRates.size(), plays + 1);
}

TEST_F(TimelinePanelTest, CtrlWheelZoomsAroundThePointerAndPlainWheelScrolls)
{
    QWidget* viewport = panel_->scrollArea()->viewport();
    const double before = panel_->offsetX();
    const QPointF at(400, 60);
    const double timeUnder = (at.x() + before) / model().pixelsPerSecond();
    QWheelEvent zoomIn(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                       Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &zoomIn);
    QTest::qWait(20);
    EXPECT_NEAR(model().pixelsPerSecond(), 100 * 1.1275, 0.01);
    EXPECT_NEAR(timeUnder * model().pixelsPerSecond() - panel_->offsetX(), at.x(), 1.0);

    const double offset = panel_->offsetX();
    QWheelEvent scroll(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::ShiftModifier,
                       Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &scroll);
    EXPECT_GT(panel_->offsetX(), offset);
}

// Sends a wheel turn of `delta` (angle units) with `modifiers` to the lanes at `at`.
void turnWheel(QWidget* viewport, QPoint delta, Qt::KeyboardModifiers modifiers, QPointF at = QPointF(400, 60))
{
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), delta, Qt::NoButton, modifiers, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(viewport, &wheel);
}

TEST_F(TimelinePanelTest, TheWheelScrollsThroughTheLanesWithTheirHeadersAndShiftAlongTheTimeline)
{
    // A recording with microphone, system audio and camera: opening the record lane adds three sub-lanes.
    Project project = model().project();
    project.recording->microphoneFile = QStringLiteral("mic.m4a");
    project.recording->systemAudioFile = QStringLiteral("system.m4a");
    project.recording->cameraFile = QStringLiteral("camera.mp4");
    panel_.reset();
    harness_ = std::make_unique<EditorHarness>(project);
    harness_->open();
    panel_ = std::make_unique<TimelinePanel>(model(), nullptr);
    panel_->resize(1400, 330);
    panel_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel_.get()));
    model().setVisibleLanes(model().visibleLanes() + QSet<QString>{QStringLiteral("camera"), QStringLiteral("keys")});
    auto* headers = panel_->findChild<LaneHeaders*>();
    ASSERT_NE(headers, nullptr);
    QTest::mouseClick(headers->recordButton(), Qt::LeftButton);
    QTest::qWait(20);
    ASSERT_TRUE(model().recordLaneExpanded());

    QAbstractScrollArea* area = panel_->scrollArea();
    QWidget* viewport = area->viewport();
    QScrollBar* vertical = area->verticalScrollBar();
    QScrollBar* horizontal = area->horizontalScrollBar();
    ASSERT_TRUE(vertical->isVisible());
    ASSERT_GT(vertical->maximum(), 0);
    const auto shown = [viewport](QWidget* lane) {
        const QRect onScreen(lane->mapTo(viewport, QPoint(0, 0)), lane->size());
        return viewport->rect().contains(QRect(0, onScreen.top(), 1, onScreen.height()));
    };
    TimelineLane* keys = panel_->lane(TimelineRow::Kind::keys);
    ASSERT_NE(keys, nullptr);
    EXPECT_FALSE(shown(keys));

    // A plain turn down moves through the lanes, not along the timeline; turned far enough, the keys lane shows.
    const int along = horizontal->value();
    for (int turn = 0; turn < 20; ++turn) {
        turnWheel(viewport, QPoint(0, -120), Qt::NoModifier);
    }
    EXPECT_EQ(vertical->value(), vertical->maximum());
    EXPECT_EQ(horizontal->value(), along);
    EXPECT_TRUE(shown(keys));
    EXPECT_TRUE(shown(panel_->lane(TimelineRow::Kind::camera)));
    // The headers went with the lanes: the record header still sits beside the record lane.
    EXPECT_EQ(headers->recordButton()->mapToGlobal(QPoint(0, 0)).y(),
              panel_->lane(TimelineRow::Kind::record)->mapToGlobal(QPoint(0, 0)).y());
    // The ruler stays at the top over the lanes scrolled under it, and a press on it still scrubs.
    TimelineLane* ruler = panel_->lane(TimelineRow::Kind::ruler);
    ASSERT_NE(ruler, nullptr);
    EXPECT_EQ(ruler->mapTo(viewport, QPoint(0, 0)).y(), 0);
    EXPECT_EQ(viewport->childAt(QPoint(300, 15)), ruler);
    QTest::mouseClick(ruler, Qt::LeftButton, Qt::NoModifier, QPoint(300, 15));
    EXPECT_NEAR(model().currentTime(), (300 + panel_->offsetX()) / model().pixelsPerSecond(), 0.05);

    // Shift or a sideways wheel moves along the timeline and leaves the lanes where they are.
    const int down = vertical->value();
    turnWheel(viewport, QPoint(0, -120), Qt::ShiftModifier);
    EXPECT_GT(horizontal->value(), along);
    const int shifted = horizontal->value();
    turnWheel(viewport, QPoint(-120, 0), Qt::NoModifier);
    EXPECT_GT(horizontal->value(), shifted);
    EXPECT_EQ(vertical->value(), down);

    // Closed again, the lanes fit once more and nothing stays scrolled out of reach.
    QTest::mouseClick(headers->recordButton(), Qt::LeftButton);
    QTest::qWait(20);
    EXPECT_TRUE(shown(panel_->lane(TimelineRow::Kind::keys)));
    EXPECT_EQ(headers->recordButton()->mapToGlobal(QPoint(0, 0)).y(),
              panel_->lane(TimelineRow::Kind::record)->mapToGlobal(QPoint(0, 0)).y());
}

// Sends a touchpad pinch event of `type` and `value` to `lane` at `at`.
void pinchOn(QWidget* lane, Qt::NativeGestureType type, double value, QPointF at)
{
    QNativeGestureEvent gesture(type, QPointingDevice::primaryPointingDevice(), 2, at, at, lane->mapToGlobal(at), value,
                                QPointF());
    QApplication::sendEvent(lane, &gesture);
}

TEST_F(TimelinePanelTest, APinchScalesFromItsStartAroundTheFingers)
{
    TimelineLane* zoom = panel_->lane(TimelineRow::Kind::zoom);
    ASSERT_NE(zoom, nullptr);
    const QPointF at(500, 10);
    // Where the fingers start, in the visible area, and the time under them.
    const double x = zoom->mapTo(panel_->scrollArea()->viewport(), at).x();
    const double timeUnder = (x + panel_->offsetX()) / model().pixelsPerSecond();
    pinchOn(zoom, Qt::BeginNativeGesture, 0, at);
    pinchOn(zoom, Qt::ZoomNativeGesture, 0.5, at);
    pinchOn(zoom, Qt::ZoomNativeGesture, 0.5, at);
    QTest::qWait(20);
    EXPECT_NEAR(model().pixelsPerSecond(), 200, 1e-6);
    EXPECT_NEAR(timeUnder * model().pixelsPerSecond() - panel_->offsetX(), x, 1.0);
    // Back to a magnification of 1: the scale it started with.
    pinchOn(zoom, Qt::ZoomNativeGesture, -1, at);
    EXPECT_NEAR(model().pixelsPerSecond(), 100, 1e-6);
    // Far past the limits it stays within 1 … 800.
    pinchOn(zoom, Qt::ZoomNativeGesture, 20, at);
    EXPECT_NEAR(model().pixelsPerSecond(), 800, 1e-6);
    pinchOn(zoom, Qt::EndNativeGesture, 0, at);
    // The next pinch starts from the scale the last one left.
    pinchOn(zoom, Qt::BeginNativeGesture, 0, at);
    pinchOn(zoom, Qt::ZoomNativeGesture, -0.5, at);
    EXPECT_NEAR(model().pixelsPerSecond(), 400, 1e-6);
    pinchOn(zoom, Qt::EndNativeGesture, 0, at);
}

TEST(TimelineToolbarZoomHelpTest, OffersPinchingOnlyWhereTheDesktopDeliversIt)
{
    const QString pinch = QStringLiteral("Zoom the timeline — or pinch, or Ctrl-scroll over it");
    const QString wheelOnly = QStringLiteral("Zoom the timeline — or Ctrl-scroll over it");
    struct Case {
        const char* platform;
        bool serverPinches;
        QString expected;
    };
    for (const Case& test : {Case{"wayland", false, pinch}, Case{"wayland-egl", false, pinch}, Case{"xcb", true, pinch},
                             Case{"xcb", false, wheelOnly}, Case{"offscreen", true, wheelOnly}}) {
        EXPECT_EQ(TimelineToolbar::zoomHelp(QString::fromLatin1(test.platform), [&test] { return test.serverPinches; }),
                  test.expected)
            << test.platform << " " << test.serverPinches;
    }
}

TEST_F(TimelinePanelTest, TheToolbarRunsTheCommandsAndShowsTheRange)
{
    EXPECT_EQ(TimelineToolbar::inOutText(model()), QString());
    model().edit(std::nullopt, [](Project& project) { project.outPoint = 90.4; });
    EXPECT_EQ(TimelineToolbar::inOutText(model()), QStringLiteral("In/Out 0:00–1:30"));
    auto* toolbar = panel_->findChild<TimelineToolbar*>();
    ASSERT_NE(toolbar, nullptr);
    const auto buttonNamed = [toolbar](const QString& name) -> QWidget* {
        for (QWidget* child : toolbar->findChildren<QWidget*>()) {
            if (child->accessibleName() == name || child->toolTip() == name) {
                return child;
            }
        }
        return nullptr;
    };
    QWidget* blade = buttonNamed(QStringLiteral("Blade tool (B)"));
    ASSERT_NE(blade, nullptr);
    QTest::mouseClick(blade, Qt::LeftButton);
    EXPECT_EQ(model().tool(), TimelineTool::blade);
    QTest::mouseClick(blade, Qt::LeftButton);
    EXPECT_EQ(model().tool(), TimelineTool::select);
    QTest::mouseClick(buttonNamed(QStringLiteral("Zoom timeline in (=)")), Qt::LeftButton);
    EXPECT_NEAR(model().pixelsPerSecond(), 150, 1e-9);
    QTest::mouseClick(buttonNamed(QStringLiteral("Fit timeline (Shift+Z)")), Qt::LeftButton);
    EXPECT_NEAR(model().pixelsPerSecond(), (panel_->visibleWidth() - 60) / 20, 1e-9);
}

// The help on the toolbar's buttons names the keys the user has bound, and follows a change made while it is shown:
// a rebound key, a removed one.
TEST_F(TimelinePanelTest, TheToolbarsHelpNamesTheKeysAsTheUserBoundThem)
{
    auto* toolbar = panel_->findChild<TimelineToolbar*>();
    ASSERT_NE(toolbar, nullptr);
    const auto helpStartingWith = [toolbar](const QString& start) {
        QStringList found;
        for (IconButton* button : toolbar->findChildren<IconButton*>()) {
            if (button->toolTip().startsWith(start)) {
                found << button->toolTip();
                EXPECT_EQ(button->accessibleControlName(), button->toolTip());
            }
        }
        return found;
    };
    EXPECT_EQ(helpStartingWith(QStringLiteral("Undo")), QStringList{QStringLiteral("Undo (Ctrl+Z)")});
    EXPECT_EQ(helpStartingWith(QStringLiteral("Split")), QStringList{QStringLiteral("Split at playhead (Ctrl+B)")});

    ASSERT_TRUE(ShortcutStore::set(KeyCombo::fromStorage(QStringLiteral("cmd+u")), EditorCommand::undo).has_value());
    ASSERT_TRUE(ShortcutStore::set(std::nullopt, EditorCommand::split).has_value());
    ASSERT_TRUE(
        ShortcutStore::set(KeyCombo::fromStorage(QStringLiteral("opt+b")), EditorCommand::toggleBlade).has_value());
    EXPECT_EQ(helpStartingWith(QStringLiteral("Undo")), QStringList{QStringLiteral("Undo (Ctrl+U)")});
    EXPECT_EQ(helpStartingWith(QStringLiteral("Split")), QStringList{QStringLiteral("Split at playhead")});
    EXPECT_EQ(helpStartingWith(QStringLiteral("Blade")), QStringList{QStringLiteral("Blade tool (Alt+B)")});

    // A toolbar made afterwards reads the same.
    TimelinePanel other(model(), nullptr);
    for (IconButton* button : other.findChildren<IconButton*>()) {
        EXPECT_FALSE(button->toolTip().startsWith(QStringLiteral("Undo (Ctrl+Z"))) << button->toolTip().toStdString();
    }
}

TEST_F(TimelinePanelTest, AFileDroppedFromAFileManagerLandsWhereItFalls)
{
    QTemporaryDir folder;
    const QString picture = folder.filePath(QStringLiteral("Logo.png"));
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(picture));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(picture)});
    QWidget* viewport = panel_->scrollArea()->viewport();
    const QPointF at(700, 150);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    editor_fixtures::waitUntil([this] { return !model().project().overlays.empty(); });
    ASSERT_EQ(model().project().overlays.size(), 1u);
    EXPECT_EQ(model().project().overlays[0].kind, Overlay::Kind::image);
    EXPECT_NEAR(model().project().overlays[0].start, (700 + panel_->offsetX()) / 100, 0.01);
    EXPECT_EQ(model().history().undoCount(), 1u);
}

TEST_F(TimelinePanelTest, LanesAreNamedForAssistiveTechnologies)
{
    QStringList names;
    for (TimelineLane* found : panel_->content()->findChildren<TimelineLane*>()) {
        if (found->isVisible()) {
            names << QAccessible::queryAccessibleInterface(found)->text(QAccessible::Name);
        }
    }
    for (const char* expected : {"Time ruler", "Caption lane", "Record lane", "Zoom lane", "Keys lane"}) {
        EXPECT_TRUE(names.contains(QString::fromUtf8(expected))) << expected;
    }
    // The items are children with names and a press action that clicks them.
    QAccessibleInterface* record = QAccessible::queryAccessibleInterface(panel_->lane(TimelineRow::Kind::record));
    ASSERT_EQ(record->childCount(), 2);
    EXPECT_EQ(record->child(0)->text(QAccessible::Name), QStringLiteral("Clip Display 0:08"));
    QAccessibleInterface* zooms = QAccessible::queryAccessibleInterface(panel_->lane(TimelineRow::Kind::zoom));
    ASSERT_EQ(zooms->childCount(), 1);
    EXPECT_EQ(zooms->child(0)->text(QAccessible::Name), QStringLiteral("Zoom 2.0x at 0:02"));
    zooms->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(model().selection(), EditorSelection(ZoomSelection{model().project().zooms[0].id}));
    QAccessibleInterface* ruler = QAccessible::queryAccessibleInterface(panel_->lane(TimelineRow::Kind::ruler));
    ASSERT_EQ(ruler->childCount(), 2);
    EXPECT_EQ(ruler->child(1)->text(QAccessible::Name), QStringLiteral("Mistake flag 0:12"));

    // Switching lanes on brings their rows, headers included.
    model().setVisibleLanes(model().visibleLanes() + QSet<QString>{QStringLiteral("audio")});
    EXPECT_NE(dynamic_cast<MusicLane*>(panel_->lane(TimelineRow::Kind::audio)), nullptr);
}

// Ten hours at the widest zoom: 28.8 million pixels, more than any widget may be wide.
class LongTimelineTest : public testing::Test {
protected:
    static constexpr double kHours = 10;
    static constexpr double kDuration = kHours * 3600;
    static constexpr double kLastClipStart = kDuration - 4;

    void SetUp() override
    {
        Project project = recordedProject(kDuration);
        project.clips = {Clip(0, kLastClipStart, RecordingSource{}),
                         Clip(kLastClipStart, kDuration, RecordingSource{})};
        harness_ = std::make_unique<EditorHarness>(project);
        harness_->open();
        panel_ = std::make_unique<TimelinePanel>(model(), nullptr);
        panel_->resize(1400, 330);
        panel_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel_.get()));
        editor_fixtures::waitUntil([this] { return model().pixelsPerSecond() == TimelineScale::kMinPixelsPerSecond; });
        model().setPixelsPerSecond(TimelineScale::kMaxPixelsPerSecond);
        model().setSnapping(false);
        QTest::qWait(20);
    }
    void TearDown() override { panel_.reset(); }

    EditorModel& model() { return *harness_->model; }
    QScrollBar* bar() const { return panel_->scrollArea()->horizontalScrollBar(); }
    // Where timeline `seconds` lies on the lanes now, in their own pixels.
    double laneX(double seconds) const { return seconds * TimelineScale::kMaxPixelsPerSecond - panel_->offsetX(); }
    // Scrolls to the end with the keyboard on the scroll bar, as a person does.
    void scrollToEnd()
    {
        bar()->setFocus();
        QTest::keyClick(bar(), Qt::Key_End);
        QTest::qWait(20);
    }
    TimelineLane& lane(TimelineRow::Kind kind) const
    {
        TimelineLane* found = panel_->lane(kind);
        EXPECT_NE(found, nullptr);
        return *found;
    }

    std::unique_ptr<EditorHarness> harness_;
    std::unique_ptr<TimelinePanel> panel_;
};

TEST_F(LongTimelineTest, TheScrollBarReachesTheEndAndTheLanesStayAsWideAsTheView)
{
    const int visible = panel_->scrollArea()->viewport()->width();
    EXPECT_EQ(bar()->maximum(), static_cast<int>(std::ceil(kDuration * TimelineScale::kMaxPixelsPerSecond +
                                                           TimelineScale::kTrailingRoom)) -
                                    visible);
    EXPECT_GT(bar()->maximum(), QWIDGETSIZE_MAX);
    scrollToEnd();
    EXPECT_EQ(bar()->value(), bar()->maximum());
    EXPECT_DOUBLE_EQ(panel_->offsetX(), bar()->maximum());
    // The end of the timeline sits the trailing room short of the right edge.
    EXPECT_DOUBLE_EQ(laneX(kDuration), visible - TimelineScale::kTrailingRoom);
    for (TimelineLane* each : panel_->content()->findChildren<TimelineLane*>()) {
        EXPECT_LE(each->width(), visible);
        EXPECT_DOUBLE_EQ(each->origin(), panel_->offsetX());
    }
    EXPECT_LE(panel_->content()->width(), visible);
}

TEST_F(LongTimelineTest, TheLastSecondIsPaintedWhereItLies)
{
    scrollToEnd();
    model().seek(kDuration - 0.5, true);
    QTest::qWait(20);
    const QImage picture = panel_->grab().toImage();
    auto& record = lane(TimelineRow::Kind::record);
    // The colour at `laneX` on the lanes, `y` pixels below the top of `row`.
    const auto at = [&](double laneX, const QWidget& row, int y) {
        const QPoint point = row.mapTo(panel_.get(), QPoint(static_cast<int>(std::lround(laneX)), y));
        return picture.pixelColor(point);
    };
    const int middle = record.height() / 2;
    EXPECT_NE(at(laneX(kDuration) - 20, record, middle), at(laneX(kDuration) + 20, record, middle));
    // The playhead half a second before the end: its disc at the top, its line down the lanes, nothing white aside.
    EXPECT_EQ(at(laneX(kDuration - 0.5), *panel_->content(), 8), QColor(Qt::white));
    EXPECT_GT(at(laneX(kDuration - 0.5), record, middle).lightness(),
              at(laneX(kDuration - 0.5) + 6, record, middle).lightness() + 40);
    // The last clip's block as assistive technologies see it on screen: its right edge at the end of the timeline.
    QAccessibleInterface* blocks = QAccessible::queryAccessibleInterface(&record);
    ASSERT_EQ(blocks->childCount(), 2);
    const QRect last = blocks->child(1)->rect();
    EXPECT_NEAR(last.right() + 1, record.mapToGlobal(QPoint(static_cast<int>(laneX(kDuration)), 0)).x(), 1);
    EXPECT_EQ(blocks->childAt(last.center().x(), last.center().y()), blocks->child(1));
}

TEST_F(LongTimelineTest, ClicksAtTheEndMapToTheirExactTime)
{
    scrollToEnd();
    // The ruler: a press 400 pixels before the end lands half a second before it, to the sample.
    auto& ruler = lane(TimelineRow::Kind::ruler);
    const QPoint onRuler(static_cast<int>(laneX(kDuration)) - 400, 10);
    QTest::mouseClick(&ruler, Qt::LeftButton, Qt::NoModifier, onRuler);
    EXPECT_NEAR(model().currentTime(), kDuration - 0.5, 1e-9);

    // The record lane: a click on the last clip selects it where it was clicked, and the blade cuts there.
    auto& record = lane(TimelineRow::Kind::record);
    const QUuid last = model().project().clips[1].id;
    const int y = record.height() / 2;
    QTest::mouseClick(&record, Qt::LeftButton, Qt::NoModifier, QPoint(static_cast<int>(laneX(kDuration - 1)), y));
    EXPECT_EQ(model().selection(), EditorSelection(ClipsSelection{{last}}));
    EXPECT_NEAR(model().currentTime(), kDuration - 1, 0.02);
    model().setTool(TimelineTool::blade);
    QTest::mouseClick(&record, Qt::LeftButton, Qt::NoModifier, QPoint(static_cast<int>(laneX(kDuration - 2)), y));
    ASSERT_EQ(model().project().clips.size(), 3u);
    EXPECT_NEAR(model().project().placedClips()[2].start, kDuration - 2, 0.02);
    model().setTool(TimelineTool::select);

    // A band drawn from the empty lane past the end back into the last clip selects it alone.
    model().setSelection(std::monostate{});
    QTest::mousePress(&record, Qt::LeftButton, Qt::NoModifier, QPoint(static_cast<int>(laneX(kDuration)) + 60, y));
    for (int step = 1; step <= 4; ++step) {
        QTest::mouseMove(&record, QPoint(static_cast<int>(laneX(kDuration)) + 60 - 25 * step, y));
    }
    QTest::mouseRelease(&record, Qt::LeftButton, Qt::NoModifier, QPoint(static_cast<int>(laneX(kDuration)) - 40, y));
    EXPECT_EQ(model().selection(), EditorSelection(ClipsSelection{{model().project().clips[2].id}}));
}

TEST_F(LongTimelineTest, ZoomingNearTheEndKeepsThePlayheadStillAndPlaybackFollowsIt)
{
    // Ten minutes before the end, 300 pixels from the left edge. Zooming out narrows the content past where the view
    // was; the playhead still stays where it is on screen.
    const double playhead = kDuration - 600;
    model().seek(playhead, true);
    bar()->setValue(static_cast<int>(playhead * TimelineScale::kMaxPixelsPerSecond) - 300);
    ASSERT_DOUBLE_EQ(laneX(playhead), 300);
    panel_->zoomStep(2.0 / 3);
    QTest::qWait(20);
    EXPECT_NEAR(model().pixelsPerSecond(), TimelineScale::kMaxPixelsPerSecond * 2 / 3, 1e-9);
    EXPECT_NEAR(playhead * model().pixelsPerSecond() - panel_->offsetX(), 300, 1);
    model().setPixelsPerSecond(TimelineScale::kMaxPixelsPerSecond);
    QTest::qWait(20);
    EXPECT_NEAR(laneX(playhead), 300, 1);
    // At the very end the content ends first: zooming out leaves the end of the timeline in view.
    scrollToEnd();
    panel_->zoomStep(2.0 / 3);
    QTest::qWait(20);
    EXPECT_EQ(bar()->value(), bar()->maximum());
    EXPECT_NEAR(kDuration * model().pixelsPerSecond() - panel_->offsetX(),
                panel_->visibleWidth() - TimelineScale::kTrailingRoom, 1);
    model().setPixelsPerSecond(TimelineScale::kMaxPixelsPerSecond);
    QTest::qWait(20);

    // Playing from behind the view jumps it back to put the playhead 80 pixels from the left edge.
    model().seek(kDuration / 2, true);
    model().togglePlay();
    model().seek(kDuration / 2 + 0.1, false);
    EXPECT_NEAR(laneX(kDuration / 2 + 0.1), TimelineScale::kFollowLead, 1);
    model().pause();
}

} // namespace
} // namespace vorlen
