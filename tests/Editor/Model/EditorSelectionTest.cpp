/*
 * Checks how selection steers editing: clicks choose clips, and remove() and duplicate() then act
 * on whatever the model has selected. Tests build a project, open it in a harness and read ids
 * back from model.project() to select items. Results are judged by the project, the timeline's
 * length, the playhead, and the status message that explains a refusal. Ripple deletion also cuts
 * time out of the video, while plain deletion of clips depends on the playhead when nothing is
 * selected.
 */
#include "Editor/Model/EditorFixtures.h"

#include <gtest/gtest.h>

namespace vorlen {
namespace {

using editor_fixtures::EditorHarness;
using editor_fixtures::recordedProject;

// Two clips of 5 s (timeline 0–5 and 5–10).
Project twoClipProject()
{
    Project project = recordedProject(10);
    project.clips = {Clip(0, 5, RecordingSource{}), Clip(5, 10, RecordingSource{})};
    return project;
}

ZoomSegment editorZoom(double start, double end)
{
    ZoomSegment zoom;
    zoom.start = start;
    zoom.end = end;
    return zoom;
}

TEST(EditorClickTest, ClicksSelectToggleAndMoveThePlayhead)
{
    EditorHarness harness(twoClipProject());
    EditorModel& model = harness.open();
    const QUuid first = model.project().clips[0].id;
    const QUuid second = model.project().clips[1].id;

    // A toggling click with a zoom selected selects the clip alone.
    model.setSelection(ZoomSelection{QUuid::createUuid()});
    model.clips().clickClip(first, 1, true);
    EXPECT_EQ(model.selection(), EditorSelection(ClipsSelection{{first}}));
    model.clips().clickClip(second, 6, true);
    EXPECT_EQ(model.selection(), EditorSelection(ClipsSelection{{first, second}}));
    // A plain click on one of several leaves it alone selected.
    model.clips().clickClip(second, 7, false);
    EXPECT_EQ(model.selection(), EditorSelection(ClipsSelection{{second}}));
    // Toggling the only selected clip leaves an empty set, not nothing.
    model.clips().clickClip(second, 8, true);
    // An empty clip set and std::monostate are different selections, so code that asks whether
    // nothing is selected has to consider both.
    EXPECT_EQ(model.selection(), EditorSelection(ClipsSelection{}));
    // Each click also carries a time, and the playhead ends at that of the last one. None of this
    // enters the undo history.
    EXPECT_DOUBLE_EQ(model.currentTime(), 8);
    EXPECT_FALSE(model.canUndo());
}

TEST(EditorDeleteTest, RippleDeleteOfAZoomCutsItsStretch)
{
    Project project = twoClipProject();
    project.zooms.push_back(editorZoom(2, 4.5));
    EditorHarness harness(project);
    EditorModel& model = harness.open();
    model.setSelection(ZoomSelection{model.project().zooms[0].id});
    model.selected().remove(true);
    EXPECT_TRUE(model.project().zooms.empty());
    // The zoom spans 2 to 4.5, so 2.5 s go and 7.5 s remain, with the playhead set where the cut
    // was made. The message shows whole seconds, 0:02.
    EXPECT_NEAR(model.duration(), 7.5, 1e-9);
    EXPECT_DOUBLE_EQ(model.currentTime(), 2);
    EXPECT_EQ(model.statusMessage(), QStringLiteral("Cut 0:02 out of the video"));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(model.selection()));
    // Removing the zoom and cutting its stretch form one undo step, so a single undo brings back
    // both.
    EXPECT_EQ(model.history().undoCount(), 1u);
}

TEST(EditorDeleteTest, RippleDeleteRefusesTheWholeVideo)
{
    // Cutting 0 to 4 would leave only 0.05 s, which counts as the whole video. The refusal changes
    // nothing: zoom and selection both stay.
    Project project = recordedProject(4.05);
    project.zooms.push_back(editorZoom(0, 4));
    EditorHarness harness(project);
    EditorModel& model = harness.open();
    model.setSelection(ZoomSelection{model.project().zooms[0].id});
    model.selected().remove(true);
    EXPECT_EQ(model.statusMessage(), QStringLiteral("Can't cut the whole video"));
    EXPECT_EQ(model.project().zooms.size(), 1u);
    EXPECT_FALSE(std::holds_alternative<std::monostate>(model.selection()));
}

TEST(EditorDeleteTest, RippleDeleteOfAPointMarkerOrAMaskCutsNothing)
{
    Project project = twoClipProject();
    // A duration of 0 makes this a point, so there is no stretch to cut.
    project.markers.push_back(Marker(3, 0, std::nullopt));
    // The mask does span 2 s, yet removing it must leave the timeline at 10 s: ripple applies to
    // its kind differently than to a zoom.
    Overlay mask(Overlay::Kind::blur, 1, 3, QRectF(0, 0, 0.1, 0.1));
    mask.redaction = Redaction(SecretKind::manual, QStringLiteral("Manual mask"), QStringLiteral("manual-1"), 1, 3,
                               {RedactionKey{1, CGRectCodable(QRectF(0, 0, 0.1, 0.1))}});
    project.overlays.push_back(mask);
    EditorHarness harness(project);
    EditorModel& model = harness.open();
    model.setSelection(MarkerSelection{model.project().markers[0].id});
    model.selected().remove(true);
    model.setSelection(OverlaySelection{model.project().overlays[0].id});
    model.selected().remove(true);
    EXPECT_TRUE(model.project().markers.empty());
    EXPECT_TRUE(model.project().overlays.empty());
    EXPECT_DOUBLE_EQ(model.duration(), 10);
}

struct ClipDeleteCase {
    const char* name;
    int clips;
    bool selectAll;
    bool expectDeleted;
    const char* expectedMessage;
};

class EditorClipDeleteTest : public testing::TestWithParam<ClipDeleteCase> {};

TEST_P(EditorClipDeleteTest, DeletesUnderThePlayheadOrRefuses)
{
    Project project = GetParam().clips == 2 ? twoClipProject() : recordedProject(10);
    EditorHarness harness(project);
    EditorModel& model = harness.open();
    // At 6 s the playhead is inside the second of two clips, 5 to 10, which is the one deleted
    // when nothing is selected.
    model.seek(6, true);
    if (GetParam().selectAll) {
        QSet<QUuid> all;
        for (const Clip& clip : model.project().clips) {
            all.insert(clip.id);
        }
        model.setSelection(ClipsSelection{all});
    }
    model.selected().remove(false);
    // Compares with the number of clips at the start, so the same check serves for deletion and
    // refusal.
    EXPECT_EQ(model.project().clips.size() < static_cast<std::size_t>(GetParam().clips), GetParam().expectDeleted);
    EXPECT_EQ(model.statusMessage().value_or(QString()), QString::fromUtf8(GetParam().expectedMessage));
}

// A project must keep at least one clip. With a single clip and no selection the message asks for
// a selection, while selecting every clip gets a message of its own.
INSTANTIATE_TEST_SUITE_P(Rows, EditorClipDeleteTest,
                         testing::Values(ClipDeleteCase{"underPlayheadOfTwo", 2, false, true, ""},
                                         ClipDeleteCase{"singleClip", 1, false, false,
                                                        "Select a clip, zoom or text on the timeline to delete it"},
                                         ClipDeleteCase{"everyClipSelected", 2, true, false,
                                                        "Can't delete every clip"}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(EditorDeleteTest, GroupedEditingDecidesWhetherItemsFollowDeletedClips)
{
    for (const bool grouped : {true, false}) {
        Project project = recordedProject(15);
        // Three clips, so that 10 s remain after the deletion and an unmoved marker at 7 is still
        // on the timeline.
        project.clips = {Clip(0, 5, RecordingSource{}), Clip(5, 10, RecordingSource{}),
                         Clip(10, 15, RecordingSource{})};
        project.markers.push_back(Marker(7, 0, std::nullopt));
        EditorHarness harness(project);
        EditorModel& model = harness.open();
        model.setGroupedEditing(grouped);
        model.clips().deleteClips({model.project().clips[0].id});
        ASSERT_EQ(model.project().markers.size(), 1u);
        // With grouped editing the marker moves back by the 5 s removed, 7 − 5 = 2. Without it,
        // the marker keeps its time and ends up over different footage.
        EXPECT_DOUBLE_EQ(model.project().markers[0].time, grouped ? 2.0 : 7.0);
    }
}

struct ZoomDuplicateCase {
    const char* name;
    double nextZoomStart;
    // No value means that the copy is refused and the list of zooms stays as it was.
    std::optional<double> expectedEnd;
};

class EditorZoomDuplicateTest : public testing::TestWithParam<ZoomDuplicateCase> {};

TEST_P(EditorZoomDuplicateTest, CopyFitsBeforeTheNextZoom)
{
    Project project = recordedProject(20);
    // The first zoom lasts 3 s and ends at 4. Its copy starts 0.2 s later, so at full length it
    // runs from 4.2 to 7.2 unless the next zoom forces an earlier end.
    project.zooms = {editorZoom(1, 4), editorZoom(GetParam().nextZoomStart, GetParam().nextZoomStart + 1)};
    EditorHarness harness(project);
    EditorModel& model = harness.open();
    model.setSelection(ZoomSelection{model.project().zooms[0].id});
    model.selected().duplicate();
    if (!GetParam().expectedEnd) {
        EXPECT_EQ(model.project().zooms.size(), 2u);
        EXPECT_EQ(model.statusMessage(), QStringLiteral("No room after this zoom to duplicate it"));
        return;
    }
    ASSERT_EQ(model.project().zooms.size(), 3u);
    // The copy sits between the two zooms, not at the end of the list, which keeps them ordered by
    // start.
    const ZoomSegment& copy = model.project().zooms[1];
    EXPECT_DOUBLE_EQ(copy.start, 4.2);
    EXPECT_DOUBLE_EQ(copy.end, *GetParam().expectedEnd);
    EXPECT_EQ(model.selection(), EditorSelection(ZoomSelection{copy.id}));
}

INSTANTIATE_TEST_SUITE_P(Rows, EditorZoomDuplicateTest,
                         // Ends 0.3 s before the next: 4.2 to 4.25 is too short.
                         testing::Values(ZoomDuplicateCase{"tooClose", 4.3, std::nullopt},
                                         // Ends 2 s before it: 4.2 to 6 − 0.05.
                                         ZoomDuplicateCase{"cutShortByNext", 6, 5.95},
                                         ZoomDuplicateCase{"fullLength", 12, 7.2}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(EditorDuplicateTest, OverlayCopiesFollowAndNeedRoom)
{
    Project project = recordedProject(10);
    project.overlays.push_back(Overlay(Overlay::Kind::text, 2, 4, QRectF(0.1, 0.1, 0.3, 0.1)));
    project.overlays.push_back(Overlay(Overlay::Kind::text, 8, 10, QRectF(0.1, 0.1, 0.3, 0.1)));
    EditorHarness harness(project);
    EditorModel& model = harness.open();
    model.setSelection(OverlaySelection{model.project().overlays[0].id});
    model.selected().duplicate();
    model.selected().duplicate();
    ASSERT_EQ(model.project().overlays.size(), 4u);
    // Copies of text follow without a gap: the first takes 4 to 6 and the second 6 to 8, which may
    // touch the overlay starting at 8. Overlays are appended, so the second copy has index 3.
    EXPECT_DOUBLE_EQ(model.project().overlays[3].start, 6);
    EXPECT_DOUBLE_EQ(model.project().overlays[3].end, 8);

    // This overlay ends at 10, the end of the timeline, so a copy would have no time left to
    // occupy.
    model.setSelection(OverlaySelection{model.project().overlays[1].id});
    model.selected().duplicate();
    EXPECT_EQ(model.statusMessage(), QStringLiteral("No room after it to duplicate"));
    model.setSelection(std::monostate{});
    model.selected().duplicate();
    EXPECT_EQ(model.statusMessage(), QStringLiteral("Duplicate works on zooms and text — select one first"));
}

} // namespace
} // namespace vorlen
