/*
 * Checks where an item lands when it is dragged or trimmed on the timeline, and what that leaves
 * in the undo history. The zoom rows and part of the scene test ask ZoomOperations and
 * CameraOperations for a span directly, without a commit. The other tests open a model through
 * EditorHarness on a 20 s recording, commit an edit, then read the project, the selection or the
 * undo count. The zoom and scene drags set snapping first, as it changes where they land.
 */
#include "Editor/Model/EditorFixtures.h"

#include <gtest/gtest.h>

#include <string>

namespace vorlen {
namespace {

using editor_fixtures::EditorHarness;
using editor_fixtures::recordedProject;

// ---- Zoom placement

struct ZoomPlaceCase {
    // Becomes the last part of the test's name, so it must be unique among the rows and hold only
    // letters, digits and underscores.
    const char* name;
    std::vector<std::pair<double, double>> others; // in a 20 s video
    std::pair<double, double> dragged;
    LaneDrag mode;
    double delta;
    bool snapping;
    double playhead;
    std::vector<double> markers;
    std::pair<double, double> expected;
};

class ZoomPlacementTest : public testing::TestWithParam<ZoomPlaceCase> {};

TEST_P(ZoomPlacementTest, PlacesTheZoom)
{
    const ZoomPlaceCase& row = GetParam();
    Project project = recordedProject(20);
    for (const auto& [start, end] : row.others) {
        project.zooms.push_back(ZoomSegment(start, end, 2, FollowCursorFocus{}));
    }
    for (const double time : row.markers) {
        project.markers.push_back(Marker(time, 0, std::nullopt));
    }
    const ZoomSegment zoom(row.dragged.first, row.dragged.second, 2, FollowCursorFocus{});
    // The dragged zoom is in the project too, so the rows also show that its own old span is no
    // obstacle: 6 to 8 moved by 1.1 without snapping lands on 7.1 to 9.1.
    project.zooms.push_back(zoom);
    const TimeSpan span = ZoomOperations::placed(zoom, project, row.mode, row.delta, row.snapping, row.playhead);
    EXPECT_NEAR(span.start, row.expected.first, 1e-9);
    EXPECT_NEAR(span.end, row.expected.second, 1e-9);
}

// A move keeps the length: 6 to 8 moved by -5 would start at 1, is held at the earlier zoom's end,
// 4, and so ends at 6. A resize keeps the other edge and at least 0.3 s, so a start sent to 11
// stops at 7.7. A landing at 7.1 is pulled onto the playhead at 7, while 7.15 stays. In
// listOrderNotDistance the start lands at 7: the playhead, 0.14 s away, wins over a marker 0.02 s
// away.
INSTANTIATE_TEST_SUITE_P(
    Rows, ZoomPlacementTest,
    testing::Values(
        ZoomPlaceCase{"moveStopsAtThePreviousEnd", {{2, 4}}, {6, 8}, LaneDrag::move, -5, false, 0, {}, {4, 6}},
        ZoomPlaceCase{"moveStopsAtZero", {}, {6, 8}, LaneDrag::move, -9, false, 0, {}, {0, 2}},
        ZoomPlaceCase{"moveStopsAtTheNextStart", {{12, 14}}, {6, 8}, LaneDrag::move, 9, false, 0, {}, {10, 12}},
        ZoomPlaceCase{"moveStopsAtTheEnd", {}, {6, 8}, LaneDrag::move, 30, false, 0, {}, {18, 20}},
        ZoomPlaceCase{"startStopsShortOfTheEnd", {}, {6, 8}, LaneDrag::resizeStart, 5, false, 0, {}, {7.7, 8}},
        ZoomPlaceCase{"endStopsAfterTheStart", {}, {6, 8}, LaneDrag::resizeEnd, -5, false, 0, {}, {6, 6.3}},
        // Within the 1 ms tolerance the earlier zoom still lies before it.
        ZoomPlaceCase{
            "toleranceCountsAsBefore", {{2, 4}}, {4.0005, 6}, LaneDrag::resizeStart, -3, false, 0, {}, {4, 6}},
        ZoomPlaceCase{"startSnapsToThePlayhead", {}, {6, 8}, LaneDrag::move, 1.1, true, 7, {}, {7, 9}},
        ZoomPlaceCase{"tooFarToSnap", {}, {6, 8}, LaneDrag::move, 1.15, true, 7, {}, {7.15, 9.15}},
        // The playhead comes first in the list, though the marker is nearer.
        ZoomPlaceCase{"listOrderNotDistance", {}, {6, 8}, LaneDrag::move, 1, true, 6.86, {7.02}, {6.86, 8.86}},
        ZoomPlaceCase{"endSnapsToAMarker", {}, {6, 8}, LaneDrag::resizeEnd, 1.9, true, 0, {10}, {6, 10}},
        ZoomPlaceCase{"snappingOffLandsExactly", {}, {6, 8}, LaneDrag::move, 1.1, false, 7, {}, {7.1, 9.1}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(EditorLaneDragTest, AZoomDragIsOneStepHeldByItsNeighbourAndMadeManual)
{
    Project project = recordedProject(20);
    ZoomSegment automatic(2, 4, 2, FollowCursorFocus{});
    automatic.isAuto = true;
    project.zooms = {automatic, ZoomSegment(8, 10, 2, FollowCursorFocus{})};
    EditorHarness harness(project);
    EditorModel& model = harness.open();
    model.setSnapping(false);

    model.zooms().commitDrag(automatic.id, LaneDrag::move, 0.004);
    EXPECT_FALSE(model.canUndo()) << "a travel of 0.005 s or less is no edit";

    // The next zoom starts at 8: a move of 10 s stops there.
    model.zooms().commitDrag(automatic.id, LaneDrag::move, 10);
    ASSERT_EQ(model.project().zooms.size(), 2u);
    EXPECT_EQ(model.project().zooms[0].id, automatic.id);
    EXPECT_DOUBLE_EQ(model.project().zooms[0].start, 6);
    EXPECT_DOUBLE_EQ(model.project().zooms[0].end, 8);
    EXPECT_FALSE(model.project().zooms[0].isAuto);
    // One undo brings back the whole zoom, automatic flag included, and empties the history, so
    // the commit was a single step and the tiny drag before it left none.
    model.undo();
    EXPECT_EQ(model.project().zooms[0], automatic);
    EXPECT_FALSE(model.canUndo());
}

// An agent's edit that lands while the pointer is down is built on, not overwritten by the drag's old picture.
TEST(EditorLaneDragTest, ADragReleasedAfterAnAgentEditKeepsTheAgentsChange)
{
    Project project = recordedProject(20);
    const ZoomSegment zoom(2, 4, 2, FollowCursorFocus{});
    project.zooms = {zoom};
    const CameraScene scene(2, 4, CameraScene::Layout::screenOnly);
    project.scenes = {scene};
    EditorHarness harness(project);
    EditorModel& model = harness.open();
    model.setSnapping(false);

    Project agents = model.project();
    agents.zooms[0].start = 5;
    agents.zooms[0].end = 7;
    agents.zooms[0].scale = 3;
    agents.scenes[0].start = 10;
    agents.scenes[0].end = 11;
    agents.name = QStringLiteral("Renamed by the agent");
    model.applyAgentEdit(QStringLiteral("agent"), agents);

    // The commit takes a travel, not a finished span, and adds it to the project as it is now: 5 +
    // 1 gives 6. Counted from the zoom's place before the agent's edit it would be 3.
    model.zooms().commitDrag(zoom.id, LaneDrag::move, 1);
    model.camera().commitDrag(scene.id, LaneDrag::resizeEnd, 2);
    const Project& now = model.project();
    EXPECT_DOUBLE_EQ(now.zooms[0].start, 6);
    EXPECT_DOUBLE_EQ(now.zooms[0].end, 8);
    EXPECT_DOUBLE_EQ(now.zooms[0].scale, 3);
    EXPECT_DOUBLE_EQ(now.scenes[0].start, 10);
    EXPECT_DOUBLE_EQ(now.scenes[0].end, 13);
    EXPECT_EQ(now.name, QStringLiteral("Renamed by the agent"));
}

// ---- Camera scenes

TEST(EditorLaneDragTest, ASceneIsHeldByItsNeighboursAndSnapsOnlyToThePlayhead)
{
    Project project = recordedProject(20);
    const CameraScene first(2, 4, CameraScene::Layout::screenOnly);
    const CameraScene second(8, 10, CameraScene::Layout::sideBySide);
    project.scenes = {first, second};
    EditorHarness harness(project);
    EditorModel& model = harness.open();

    // Held live: the end stops at the next scene's start.
    EXPECT_EQ(CameraOperations::moved(first, model.project(), 20, LaneDrag::move, 6), (TimeSpan{6, 8}));
    EXPECT_EQ(CameraOperations::moved(first, model.project(), 20, LaneDrag::resizeStart, 5), (TimeSpan{3.7, 4}));
    // A scene past the end of the timeline shows ending there.
    const CameraScene late(19, 23, CameraScene::Layout::screenOnly);
    // Even with no travel the 4 s length is kept and the scene is shifted back, from 19-23 to
    // 16-20.
    EXPECT_EQ(CameraOperations::moved(late, model.project(), 20, LaneDrag::move, 0), (TimeSpan{16, 20}));

    model.seek(5, true);
    model.setSnapping(true);
    // The start lands 0.1 s from the playhead: pulled onto it.
    model.camera().commitDrag(first.id, LaneDrag::move, 2.9);
    EXPECT_NEAR(model.project().scenes[0].start, 5, 1e-9);
    // The end moves with the start: 2 + 2.9 is 4.9, snapping adds 0.1, and the 2 s length gives 7,
    // still clear of the next scene at 8.
    EXPECT_NEAR(model.project().scenes[0].end, 7, 1e-9);
    // A resize of the start never snaps the end.
    model.seek(7.1, true);
    // The playhead at 7.1 is within snapping reach of the end at 7, so an end that could snap
    // would show here. The start goes to 5.5, too far away to be pulled.
    model.camera().commitDrag(first.id, LaneDrag::resizeStart, 0.5);
    EXPECT_NEAR(model.project().scenes[0].start, 5.5, 1e-9);
    EXPECT_NEAR(model.project().scenes[0].end, 7, 1e-9);
}

// ---- Clip trims

TEST(EditorLaneDragTest, TrimsStopAtTheSourceAndCarryTheItemsWhenGrouped)
{
    Project project = recordedProject(20);
    project.clips = {Clip(0, 10, RecordingSource{}), Clip(10, 20, RecordingSource{})};
    project.markers = {Marker(15, 0, std::nullopt)};
    project.zooms = {ZoomSegment(8.5, 9.5, 2, FollowCursorFocus{})};
    EditorHarness harness(project);
    EditorModel& model = harness.open();
    const QUuid first = model.project().clips[0].id;
    const QUuid last = model.project().clips[1].id;

    // The second argument picks the edge: false for the end, true for the start. A trim needs more
    // travel than a zoom drag to count, as 0.006 s is still no edit here.
    model.clips().commitTrim(first, false, 0.006);
    EXPECT_FALSE(model.canUndo());

    // Grouped: shortening the end by 2 s drops the zoom in the cut and pulls the later marker back.
    model.clips().commitTrim(first, false, -2);
    // The cut takes out 8 to 10, which holds the zoom at 8.5 to 9.5; the marker at 15 lies after
    // it and moves to 13.
    EXPECT_DOUBLE_EQ(model.project().clips[0].sourceEnd, 8);
    EXPECT_TRUE(model.project().zooms.empty());
    EXPECT_DOUBLE_EQ(model.project().markers[0].time, 13);
    model.undo();
    EXPECT_DOUBLE_EQ(model.project().clips[0].sourceEnd, 10);

    // The last clip's end stops at the recording's length; already there it makes no step.
    const std::size_t steps = model.history().undoCount();
    model.clips().commitTrim(last, false, 50);
    EXPECT_DOUBLE_EQ(model.project().clips[1].sourceEnd, 20);
    // An unchanged end alone would not rule out an empty step, so the count is compared as well.
    EXPECT_EQ(model.history().undoCount(), steps);
    // Far left the start stops at source 0; past the end it keeps 0.1 s.
    model.clips().commitTrim(first, true, -50);
    EXPECT_DOUBLE_EQ(model.project().clips[0].sourceStart, 0);
    model.clips().commitTrim(first, true, 50);
    EXPECT_NEAR(model.project().clips[0].sourceStart, 9.9, 1e-9);
}

// The flag only decides whether a refusal sets the status message. Both refused cuts lie 0.01 s
// from an edge of the single 20 s clip, and the quiet one goes first, since a message left by the
// other would spoil its check.
TEST(EditorLaneDragTest, TheBladeSaysWhyOnlyWhenAsked)
{
    EditorHarness harness(recordedProject(20));
    EditorModel& model = harness.open();
    EXPECT_FALSE(model.clips().bladeAt(0.01, false));
    EXPECT_FALSE(model.statusMessage().has_value());
    EXPECT_FALSE(model.clips().bladeAt(19.99, true));
    EXPECT_EQ(model.statusMessage(), QStringLiteral("Too close to the clip's edge to split"));
    EXPECT_TRUE(model.clips().bladeAt(5, false));
    EXPECT_EQ(model.project().clips.size(), 2u);
}

// ---- Extra audio tracks and markers

TEST(EditorLaneDragTest, AMovedTrackStaysInsideTheTimelineAndMenusAreOneStepEach)
{
    EditorHarness harness(recordedProject(20));
    EditorModel& model = harness.open();
    MediaItem item;
    item.name = QStringLiteral("Bed");
    item.kind = MediaItem::Kind::audio;
    item.duration = 30;
    const QUuid track = model.audio().addTrack(item, 4, 0.4, true);

    model.audio().moveTrack(track, -10);
    EXPECT_DOUBLE_EQ(model.project().audio.extraTracks[0].start, 0);
    model.audio().moveTrack(track, 100);
    // At most 20 - 0.5: the start stays half a second before the end of the timeline.
    EXPECT_DOUBLE_EQ(model.project().audio.extraTracks[0].start, 19.5);
    model.seek(12.5, true);
    model.audio().startAtPlayhead(track);
    EXPECT_DOUBLE_EQ(model.project().audio.extraTracks[0].start, 12.5);
    model.audio().setVolume(track, 0.75);
    model.audio().setLoop(track, false);
    EXPECT_FALSE(model.project().audio.extraTracks[0].loop);
    // One undo turns looping back on and leaves the volume at 0.75, so the two settings are
    // separate steps.
    model.undo();
    EXPECT_TRUE(model.project().audio.extraTracks[0].loop);
    EXPECT_DOUBLE_EQ(model.project().audio.extraTracks[0].volume, 0.75);
}

TEST(EditorLaneDragTest, DeletingTheSelectedMarkerClearsTheSelectionButRemovingAFlagDoesNot)
{
    Project project = recordedProject(20);
    const Marker pin(3, 0, std::nullopt);
    const Marker flag(5, 2, QString(Marker::mistakeTag));
    project.markers = {pin, flag};
    EditorHarness harness(project);
    EditorModel& model = harness.open();
    model.setSelection(MarkerSelection{pin.id});
    model.markers().deleteMarker(pin.id);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(model.selection()));
    model.setSelection(MarkerSelection{flag.id});
    // Unlike deleteMarker, removeFlag takes the marker out and leaves the selection naming its id,
    // so a selection may point at a marker that no longer exists.
    model.markers().removeFlag(flag.id);
    EXPECT_TRUE(model.project().markers.empty());
    EXPECT_EQ(model.selection(), EditorSelection(MarkerSelection{flag.id}));
}

} // namespace
} // namespace vorlen
