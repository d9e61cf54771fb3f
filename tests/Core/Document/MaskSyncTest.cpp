#include "Core/Document/Project.h"
#include "Core/ProjectFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorlen {
namespace {

// A mask over recording seconds [sourceStart, sourceEnd], its overlay on the timeline span [start, end].
Overlay maskOverlay(double sourceStart, double sourceEnd, double start, double end,
                    RedactionStatus status = RedactionStatus::pending)
{
    Overlay overlay(Overlay::Kind::blur, start, end, QRectF(0.1, 0.1, 0.2, 0.1));
    Redaction redaction(SecretKind::apiKey, QStringLiteral("sk-…abcd"), QStringLiteral("0011223344556677"), sourceStart,
                        sourceEnd, {RedactionKey{sourceStart, CGRectCodable(0.1, 0.1, 0.2, 0.1)}});
    redaction.status = status;
    overlay.redaction = redaction;
    return overlay;
}

TEST(MaskSyncTest, ListsAndCountsMasksByStatus)
{
    const Overlay text(Overlay::Kind::text, 0, 1, QRectF(0, 0, 1, 1));
    const Project project = projectWith(
        {recordingClip(0, 10)}, {maskOverlay(1, 2, 1, 2, RedactionStatus::accepted), text, maskOverlay(3, 4, 3, 4),
                                 maskOverlay(5, 6, 5, 6, RedactionStatus::rejected), maskOverlay(50, 60, 0, 1)});
    const std::vector<Overlay> masks = project.redactionOverlays();
    ASSERT_EQ(masks.size(), 4u);
    EXPECT_EQ(masks[0], project.overlays[0]);
    EXPECT_EQ(masks[1], project.overlays[2]);
    EXPECT_EQ(project.pendingRedactionCount(), 2);
    // The pending mask over 50..60 is cut from the timeline and not counted as visible.
    EXPECT_EQ(project.pendingVisibleRedactionCount(), 1);
}

TEST(MaskSyncTest, MaskOfMaterialCutAwayIsNotVisibleAndKeepsItsSpan)
{
    Project project = projectWith({recordingClip(0, 4), recordingClip(4, 10)}, {maskOverlay(5, 6, 5, 6)});
    EXPECT_EQ(project.pendingVisibleRedactionCount(), 1);
    project.deleteClips({project.clips[1].id}, true);
    EXPECT_EQ(project.pendingVisibleRedactionCount(), 0);
    EXPECT_EQ(project.overlays[0].start, 5);
    EXPECT_EQ(project.overlays[0].end, 6);
}

struct SyncCase {
    const char* name;
    std::vector<Clip> clips;
    double sourceStart;
    double sourceEnd;
    double expectedStart;
    double expectedEnd;
};

class SyncRedactionTimesTest : public testing::TestWithParam<SyncCase> {};

TEST_P(SyncRedactionTimesTest, SpansFromFirstToLastAppearance)
{
    const SyncCase& row = GetParam();
    Project project = projectWith(row.clips, {maskOverlay(row.sourceStart, row.sourceEnd, 100, 200)});
    const Redaction before = *project.overlays[0].redaction;
    project.syncRedactionTimes();
    EXPECT_DOUBLE_EQ(project.overlays[0].start, row.expectedStart);
    EXPECT_DOUBLE_EQ(project.overlays[0].end, row.expectedEnd);
    EXPECT_EQ(*project.overlays[0].redaction, before);
}

INSTANTIATE_TEST_SUITE_P(Rows, SyncRedactionTimesTest,
                         testing::Values(SyncCase{"oneClip", {recordingClip(0, 10)}, 2, 3, 2, 3},
                                         // Shown at 2..3 and again at 10 + 2 = 12..13: one span over both.
                                         SyncCase{
                                             "shownTwice", {recordingClip(0, 10), recordingClip(0, 10)}, 2, 3, 2, 13},
                                         // At 2x the source 12..14 of the clip [10, 20] lies at timeline 1..2.
                                         SyncCase{"fastClip", {recordingClip(10, 20, 2)}, 12, 14, 1, 2},
                                         // Only 9.995..10 is shown: 0.005 s, widened to 0.01.
                                         SyncCase{"shortAppearance", {recordingClip(0, 10)}, 9.995, 12, 9.995, 10.005},
                                         // Cut away entirely: the span stays as it was.
                                         SyncCase{"notShown", {recordingClip(0, 10)}, 20, 30, 100, 200},
                                         // A freeze of the recording never shows a mask.
                                         SyncCase{"freezeOnly", {freezeClip(5, 3)}, 4, 6, 100, 200}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(MaskSyncTest, MasksFollowTheClipsThroughEdits)
{
    // Clips [0, 10] and [10, 20] of the recording; the mask is over recording 12..14, on the timeline at 12..14.
    Project project = projectWith({recordingClip(0, 10), recordingClip(10, 20)}, {maskOverlay(12, 14, 12, 14)});
    project.zooms = {ZoomSegment(12, 14, 1.5, FollowCursorFocus{})};

    project.deleteClips({project.clips[0].id}, true);
    EXPECT_DOUBLE_EQ(project.overlays[0].start, 2);
    EXPECT_DOUBLE_EQ(project.overlays[0].end, 4);

    // At 2x the remaining clip plays 10..20 on 0..5: the mask moves to 1..2, and so, by re-timing, does the zoom.
    project.setSpeed(2, project.clips[0].id);
    EXPECT_DOUBLE_EQ(project.overlays[0].start, 1);
    EXPECT_DOUBLE_EQ(project.overlays[0].end, 2);

    // A 3-second freeze at 0.5 moves the mask by 3, not by the shift rule but by its recording time.
    project.insertFreezeFrame(0.5, 3);
    EXPECT_DOUBLE_EQ(project.overlays[0].start, 4);
    EXPECT_DOUBLE_EQ(project.overlays[0].end, 5);

    // The clip under 4.5 is [3.5, 8], showing source 11..20; trimming its head by 1 s (2 source s) leaves 13..20,
    // so only the mask's 13..14 is still shown, at 3.5..4.
    project.trimStart(4.5);
    EXPECT_DOUBLE_EQ(project.overlays[0].start, 3.5);
    EXPECT_DOUBLE_EQ(project.overlays[0].end, 4);
}

} // namespace
} // namespace vorlen
