/*
 * Adds zooms, markers, scenes and overlays to a 20 s project and nudges them, checking where each
 * lands, when it is refused and how many undo steps result. Additions go through the model's own
 * parts for each kind of item, while nudges act on whatever is selected. Items are shortened to
 * fit before the next one or the video's end, and refused with a status message when too little
 * room is left. The nudge tests also advance the harness's clock, since the time between nudges
 * decides whether they share an undo step.
 */
#include "Editor/Model/EditorFixtures.h"

#include <gtest/gtest.h>

#include <string>

namespace vorlen {
namespace {

using editor_fixtures::EditorHarness;
using editor_fixtures::recordedProject;

// A row either expects a zoom (added is set, refusal is null) or a refusal (added is empty,
// refusal holds the message).
struct AddZoomCase {
    const char* name;
    std::vector<std::pair<double, double>> zooms; // in a 20 s video
    double at;
    std::optional<std::pair<double, double>> added;
    const char* refusal;
};

class EditorAddZoomTest : public testing::TestWithParam<AddZoomCase> {};

TEST_P(EditorAddZoomTest, PlacesOrRefuses)
{
    const AddZoomCase& row = GetParam();
    Project project = recordedProject(20);
    for (const auto& [start, end] : row.zooms) {
        project.zooms.push_back(ZoomSegment(start, end, 2, FollowCursorFocus{}));
    }
    // Differs from the scale 2 of the existing zooms, so the check below shows that a zoom added
    // without a scale takes this value.
    project.autoZoom.intensity = 1.8;
    EditorHarness harness(project);
    EditorModel& model = harness.open();
    model.zooms().addZoom(row.at, std::nullopt);
    // A refusal must leave nothing behind but its message: no undo step and no selection.
    if (!row.added) {
        EXPECT_EQ(model.statusMessage(), QString::fromUtf8(row.refusal));
        EXPECT_FALSE(model.canUndo());
        EXPECT_TRUE(std::holds_alternative<std::monostate>(model.selection()));
        return;
    }
    // An exact comparison works because the zoom starts at the requested time unchanged. Searching
    // also avoids assuming its place in the list.
    const auto added = std::find_if(model.project().zooms.begin(), model.project().zooms.end(),
                                    [&](const ZoomSegment& zoom) { return zoom.start == row.at; });
    ASSERT_NE(added, model.project().zooms.end());
    EXPECT_NEAR(added->end, row.added->second, 1e-9);
    EXPECT_DOUBLE_EQ(added->scale, 1.8);
    EXPECT_FALSE(added->isAuto);
    // Zooms stay ordered by start time, so a new one has to be inserted in its place.
    EXPECT_TRUE(std::is_sorted(model.project().zooms.begin(), model.project().zooms.end(),
                               [](const ZoomSegment& a, const ZoomSegment& b) { return a.start < b.start; }));
    EXPECT_EQ(model.selection(), EditorSelection(ZoomSelection{added->id}));
}

// The end is the earliest of start + 3, the next zoom's start − 0.05 and the video's end. With the
// next zoom at 10.3, only 10.25 − 10 = 0.25 s is left, which is refused, as is 0.2 s before the
// end; 0.5 s is accepted.
INSTANTIATE_TEST_SUITE_P(
    Rows, EditorAddZoomTest,
    testing::Values(AddZoomCase{"threeSeconds", {}, 4, std::pair{4.0, 7.0}, nullptr},
                    // The next zoom starts at 11: the new one ends 0.05 s before it.
                    AddZoomCase{"endsBeforeTheNextZoom", {{11, 13}}, 10, std::pair{10.0, 10.95}, nullptr},
                    AddZoomCase{
                        "nextZoomTooClose", {{10.3, 12}}, 10, std::nullopt, "No room for a zoom before the next one"},
                    AddZoomCase{"atTheStartOfAZoom", {{10, 12}}, 10, std::nullopt, "There is already a zoom here"},
                    AddZoomCase{"insideAZoom", {{10, 12}}, 11, std::nullopt, "There is already a zoom here"},
                    // A zoom's end is not part of it.
                    AddZoomCase{"atTheEndOfAZoom", {{8, 10}}, 10, std::pair{10.0, 13.0}, nullptr},
                    AddZoomCase{"shortNearTheEnd", {}, 19.5, std::pair{19.5, 20.0}, nullptr},
                    // Rather than running past the end of the video.
                    AddZoomCase{"tooCloseToTheEnd", {}, 19.8, std::nullopt, "Too close to the end for a zoom"}),
    [](const auto& row) { return std::string(row.param.name); });

// A scale passed in is used as given, and adding the zoom also brings its inspector tab forward.
TEST(EditorTimelineItemTest, AZoomTakesTheGivenScale)
{
    EditorHarness harness(recordedProject(20));
    EditorModel& model = harness.open();
    model.zooms().addZoom(2, 2.5);
    ASSERT_EQ(model.project().zooms.size(), 1u);
    EXPECT_DOUBLE_EQ(model.project().zooms[0].scale, 2.5);
    EXPECT_EQ(model.project().zooms[0].focus, ZoomFocus(FollowCursorFocus{}));
    EXPECT_EQ(model.inspectorTab(), InspectorTab::zoom);
}

// The first press adds a point marker and remembers its time; the second stretches that marker to
// 6.5 − 4 = 2.5 s instead of adding another. Each press is its own undo step.
TEST(EditorTimelineItemTest, TwoMarkerPressesMakeOneRange)
{
    EditorHarness harness(recordedProject(20));
    EditorModel& model = harness.open();
    model.markers().addMarker(4, std::nullopt);
    model.markers().addMarker(6.5, std::nullopt);
    ASSERT_EQ(model.project().markers.size(), 1u);
    EXPECT_DOUBLE_EQ(model.project().markers[0].time, 4);
    EXPECT_DOUBLE_EQ(model.project().markers[0].duration, 2.5);
    EXPECT_EQ(model.project().markers[0].colorHex, QStringLiteral("#F5A524"));
    EXPECT_EQ(model.history().undoCount(), 2u);

    // A second press before the first leaves a point marker.
    model.markers().addMarker(8, std::nullopt);
    model.markers().addMarker(7, std::nullopt);
    EXPECT_DOUBLE_EQ(model.project().markers[1].duration, 0);
    // The pair is over even though no range came of it, so no start time stays pending.
    EXPECT_FALSE(model.pendingMarkerStart());
}

// Undo removes the marker that the remembered start belongs to. The next press must therefore not
// extend it, but add a new point marker and become the pending start itself.
TEST(EditorTimelineItemTest, AMarkerUndoneBetweenPressesStartsOver)
{
    EditorHarness harness(recordedProject(20));
    EditorModel& model = harness.open();
    model.markers().addMarker(4, std::nullopt);
    model.undo();
    model.markers().addMarker(6.5, std::nullopt);
    ASSERT_EQ(model.project().markers.size(), 1u);
    EXPECT_DOUBLE_EQ(model.project().markers[0].time, 6.5);
    EXPECT_DOUBLE_EQ(model.project().markers[0].duration, 0);
    EXPECT_EQ(model.pendingMarkerStart(), 6.5);
}

// Goes through the placements in turn on one project, so each step depends on the scenes added
// before it.
TEST(EditorTimelineItemTest, ScenesAreAddedSelectedOrRefused)
{
    Project project = recordedProject(20);
    project.scenes = {CameraScene(5, 8, CameraScene::Layout::cameraOnly)};
    EditorHarness harness(project);
    EditorModel& model = harness.open();

    // Inside a scene: only selects it.
    model.camera().addScene(6, CameraScene::Layout::sideBySide);
    EXPECT_EQ(model.selection(), EditorSelection(SceneSelection{model.project().scenes[0].id}));
    EXPECT_EQ(model.inspectorTab(), InspectorTab::camera);
    // The requested layout is ignored when a scene is already there; the project stays unchanged.
    EXPECT_FALSE(model.canUndo());

    // After the end: at duration − 0.3, for what is left.
    model.camera().addScene(25, CameraScene::Layout::screenOnly);
    ASSERT_EQ(model.project().scenes.size(), 2u);
    // The requested 25 is past the end and is pulled back to 20 − 0.3 = 19.7, which leaves a scene
    // of 0.3 s.
    EXPECT_DOUBLE_EQ(model.project().scenes[1].start, 19.7);
    EXPECT_DOUBLE_EQ(model.project().scenes[1].end, 20);

    // Up to the next scene.
    model.camera().addScene(3, CameraScene::Layout::screenOnly);
    ASSERT_EQ(model.project().scenes.size(), 3u);
    // Scenes are kept in order of start, so the new one is now at index 0, before the scene that
    // starts at 5.
    EXPECT_DOUBLE_EQ(model.project().scenes[0].start, 3);
    EXPECT_DOUBLE_EQ(model.project().scenes[0].end, 5);

    // 0.2 s before the next scene is too little.
    model.camera().addScene(2.8, CameraScene::Layout::screenOnly);
    EXPECT_EQ(model.statusMessage(), QStringLiteral("No room for a scene here"));
    EXPECT_EQ(model.project().scenes.size(), 3u);
}

// Inside a scene the playhead picks the one to change, and its times stay. In a gap a new scene is
// added that runs up to the next one.
TEST(EditorTimelineItemTest, SceneAtPlayheadChangesOrAddsOne)
{
    Project project = recordedProject(20);
    project.scenes = {CameraScene(5, 8, CameraScene::Layout::cameraOnly),
                      CameraScene(12, 14, CameraScene::Layout::cameraOnly)};
    EditorHarness harness(project);
    EditorModel& model = harness.open();
    model.seek(6, true);
    model.camera().setSceneAtPlayhead(CameraScene::Layout::sideBySide);
    EXPECT_EQ(model.project().scenes[0].layout, CameraScene::Layout::sideBySide);
    EXPECT_DOUBLE_EQ(model.project().scenes[0].end, 8);

    model.seek(9, true);
    model.camera().setSceneAtPlayhead(CameraScene::Layout::screenOnly);
    ASSERT_EQ(model.project().scenes.size(), 3u);
    // The playhead at 9 lies between the scenes 5–8 and 12–14, so the new scene fills 9 to 12.
    EXPECT_DOUBLE_EQ(model.project().scenes[1].start, 9);
    EXPECT_DOUBLE_EQ(model.project().scenes[1].end, 12);
    // Unlike pressing add inside a scene, this command leaves the selection empty.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(model.selection()));
    EXPECT_EQ(model.history().undoCount(), 2u);
}

// The overlay is cut at the video's end: starting at 19 of 20 s, it gets 1 s.
TEST(EditorTimelineItemTest, AnOverlayNearTheEndIsShort)
{
    EditorHarness harness(recordedProject(20));
    EditorModel& model = harness.open();
    model.seek(19, true);
    model.overlays().addOverlay(Overlay::Kind::text);
    ASSERT_EQ(model.project().overlays.size(), 1u);
    const Overlay& overlay = model.project().overlays[0];
    EXPECT_DOUBLE_EQ(overlay.end - overlay.start, 1);
    EXPECT_EQ(overlay.text, QStringLiteral("Text"));
    EXPECT_EQ(overlay.backgroundHex, QStringLiteral("#000000AA"));
    // Only masks carry a redaction; a plain text overlay has none.
    EXPECT_FALSE(overlay.redaction);
}

// A nudge past either end of the video is held at the edge.
TEST(EditorNudgeTest, ItemsStayInsideTheVideo)
{
    Project project = recordedProject(20);
    ZoomSegment zoom(0, 2, 2, FollowCursorFocus{});
    zoom.isAuto = true;
    project.zooms = {zoom};
    // Starts at 19 and lasts 1 s, so it already touches the end at 20 and cannot move later.
    project.markers = {Marker(19, 1, std::nullopt)};
    EditorHarness harness(project);
    EditorModel& model = harness.open();

    model.setSelection(ZoomSelection{zoom.id});
    model.selected().nudge(-1);
    EXPECT_DOUBLE_EQ(model.project().zooms[0].start, 0);
    // Nudging turns an automatic zoom into a manual one, even when the zoom had no room to move.
    EXPECT_FALSE(model.project().zooms[0].isAuto);

    model.setSelection(MarkerSelection{model.project().markers[0].id});
    model.selected().nudge(1);
    EXPECT_DOUBLE_EQ(model.project().markers[0].time, 19);

    model.setSelection(std::monostate{});
    model.selected().nudge(1);
    EXPECT_EQ(model.statusMessage(), QStringLiteral("Select a clip, zoom, text, scene or marker to nudge it"));
}

// Nudging a clip shifts the part of the recording it shows: both source ends move together by 1/30
// s, so its length stays the same. It stops at the recording's start and end.
TEST(EditorNudgeTest, ClipsSlipInsideTheRecording)
{
    Project project = recordedProject(20);
    project.clips = {Clip(0, 10, RecordingSource{}), Clip(15, 20, RecordingSource{})};
    EditorHarness harness(project);
    EditorModel& model = harness.open();
    const QUuid first = model.project().clips[0].id;
    const QUuid last = model.project().clips[1].id;

    // The last clip already ends where the recording ends.
    model.setSelection(ClipsSelection{{last}});
    model.selected().nudge(1);
    EXPECT_DOUBLE_EQ(model.project().clips[1].sourceEnd, 20);
    model.selected().nudge(-1);
    EXPECT_NEAR(model.project().clips[1].sourceStart, 15 - 1.0 / 30, 1e-9);
    EXPECT_NEAR(model.project().clips[1].sourceEnd, 20 - 1.0 / 30, 1e-9);

    // The first starts at 0: it cannot slip earlier.
    model.setSelection(ClipsSelection{{first}});
    model.selected().nudge(-1);
    EXPECT_DOUBLE_EQ(model.project().clips[0].sourceStart, 0);
    // The lengths are still 10 and 5 s, so slipping has not changed the timeline.
    EXPECT_DOUBLE_EQ(model.duration(), 15);
}

// Quick nudges of the same item merge, so that one undo takes back the whole run.
TEST(EditorNudgeTest, NudgesLessThanASecondApartAreOneUndoStep)
{
    Project project = recordedProject(20);
    project.zooms = {ZoomSegment(5, 7, 2, FollowCursorFocus{})};
    EditorHarness harness(project);
    EditorModel& model = harness.open();
    model.setSelection(ZoomSelection{project.zooms[0].id});
    // The run lasts 9 s in all, yet stays one step, because the time is measured from the previous
    // nudge and not from the first.
    for (int step = 0; step < 10; ++step) {
        model.selected().nudge(1);
        harness.clock->advance(0.9);
    }
    EXPECT_NEAR(model.project().zooms[0].start, 5 + 10.0 / 30, 1e-9);
    EXPECT_EQ(model.history().undoCount(), 1u);
    model.undo();
    EXPECT_DOUBLE_EQ(model.project().zooms[0].start, 5);

    // A pause of a second starts a new step.
    model.selected().nudge(1);
    harness.clock->advance(1.0);
    model.selected().nudge(1);
    // The undo emptied the history, so both steps come from the last two nudges: the first did not
    // join the run that was undone, and the second came a full second later.
    EXPECT_EQ(model.history().undoCount(), 2u);
}

} // namespace
} // namespace vorlen
