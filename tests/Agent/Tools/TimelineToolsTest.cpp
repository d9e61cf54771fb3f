#include "Agent/Framework/AgentToolbox.h"

#include "Agent/Tools/ToolFixture.h"
#include "Base/Coding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorlen::timelinetest {
namespace {

using fixtures::clipsOf;
using fixtures::text;
using fixtures::TimelineToolFixture;

// 7 s: recording 0–2 (source 0–2), recording 2–5 (source 10–13), a 1 s freeze frame 5–6, a clip of a media item
// that does not exist 6–7 (source 0–1). The recording lasts 20 s.
Project standard()
{
    Project project(QStringLiteral("Standard"));
    project.recording = RecordingInfo(64, 36, QRectF(0, 0, 32, 18), 20);
    project.clips.emplace_back(0, 2, RecordingSource{});
    project.clips.emplace_back(10, 13, RecordingSource{});
    Clip freeze(13, 13.03, RecordingSource{});
    freeze.freezeDuration = 1.0;
    project.clips.push_back(freeze);
    project.clips.emplace_back(0, 1, MediaSource{QUuid::createUuid()});
    return project;
}

Project single()
{
    return clipsOf({4});
}

Project twelveSeconds()
{
    return clipsOf({12});
}

Project noClips()
{
    return Project(QStringLiteral("Empty"));
}

Project withIn()
{
    Project project = standard();
    project.inPoint = 0.98;
    return project;
}

TEST(TimelineCatalogueTest, ElevenToolsInOrderWithTheirKindsAndLimits)
{
    const std::vector<AgentTool>& tools = AgentToolbox::timelineTools();
    std::vector<QString> names;
    for (const AgentTool& tool : tools) {
        names.push_back(tool.name);
        EXPECT_TRUE(tool.needsProject) << text(tool.name);
        const bool silence = tool.name.contains(QStringLiteral("silences"));
        EXPECT_EQ(tool.timeout, silence ? 300 : 60) << text(tool.name);
        EXPECT_EQ(tool.kind,
                  tool.name == QStringLiteral("find_silences") ? AgentTool::Kind::read : AgentTool::Kind::edit)
            << text(tool.name);
    }
    EXPECT_EQ(names, (std::vector<QString>{"split_at", "cut_range", "delete_clip", "trim_clip", "set_clip",
                                           "freeze_frame", "set_in_out", "clear_in_out", "trim_to_in_out",
                                           "find_silences", "remove_silences"}));
    EXPECT_EQ(tools[1].required, (QStringList{"start", "end"}));
    // The clip pair comes first, then the tool's own arguments in order.
    const std::vector<AgentTool::Property>& setClip = tools[4].properties;
    ASSERT_GE(setClip.size(), 3u);
    EXPECT_EQ(setClip[0].first, QStringLiteral("index"));
    EXPECT_EQ(setClip[1].first, QStringLiteral("id"));
    EXPECT_EQ(setClip[2].first, QStringLiteral("all"));
    EXPECT_EQ(setClip.back().first, QStringLiteral("freezeDuration"));
    EXPECT_EQ(tools.back().properties.back().first, QStringLiteral("padding"));
}

struct TimelineRefusalCase {
    const char* name;
    Project (*make)();
    const char* tool;
    const char* arguments; // JSON object text
    const char* description;
};

class TimelineToolRefusalTest : public TimelineToolFixture, public testing::WithParamInterface<TimelineRefusalCase> {};

TEST_P(TimelineToolRefusalTest, RefusesWithItsSentenceAndChangesNothing)
{
    const TimelineRefusalCase& row = GetParam();
    const Project project = row.make();
    write(project);
    const Result<JSONValue> arguments = JSONValue::parse(QByteArray(row.arguments));
    ASSERT_TRUE(arguments.has_value() && arguments.value().objectValue());

    const AgentResult<ToolOutput> output = call(QString::fromLatin1(row.tool), *arguments.value().objectValue());

    ASSERT_FALSE(output.has_value());
    EXPECT_EQ(text(output.error().description()), row.description);
    EXPECT_EQ(onDisk(), project);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TimelineToolRefusalTest,
    testing::Values(
        TimelineRefusalCase{"splitAtZero", standard, "split_at", R"({"time": 0})",
                            "Invalid argument: time must be inside the timeline (0 < time < 7)"},
        TimelineRefusalCase{"splitAtTheEnd", standard, "split_at", R"({"time": 7})",
                            "Invalid argument: time must be inside the timeline (0 < time < 7)"},
        TimelineRefusalCase{
            "splitNearAnEdge", standard, "split_at", R"({"time": 2.01})",
            "Invalid argument: time 2.01 is within 0.02 s of a clip edge — there is nothing to split there"},
        // The end is shown as clamped to the duration.
        TimelineRefusalCase{"cutTooShort", standard, "cut_range", R"({"start": 6.995, "end": 7.0009})",
                            "Invalid argument: 'end' must be at least 0.01 s after 'start' (got 6.995…7)"},
        TimelineRefusalCase{"cutEverything", standard, "cut_range", R"({"start": 0, "end": 7.0005})",
                            "Invalid argument: that would remove the whole timeline"},
        // What the cut leaves at a clip edge is too short to keep, so nothing would remain.
        TimelineRefusalCase{"cutAllButTheLastSliver", twelveSeconds, "cut_range", R"({"start": 0, "end": 11.99})",
                            "Invalid argument: that would remove the whole timeline"},
        TimelineRefusalCase{"cutAllButTheFirstSliver", twelveSeconds, "cut_range", R"({"start": 0.015, "end": 12})",
                            "Invalid argument: that would remove the whole timeline"},
        TimelineRefusalCase{"cutOutside", standard, "cut_range", R"({"start": 8, "end": 9})",
                            "Invalid argument: 'start' = 8 s is outside the timeline (0…7 s)"},
        TimelineRefusalCase{"deleteTheOnlyClip", single, "delete_clip", R"({"index": 0})",
                            "Invalid argument: can't delete the only clip on the timeline"},
        TimelineRefusalCase{"deleteOutOfRange", standard, "delete_clip", R"({"index": 9})",
                            "Invalid argument: clip index 9 is out of range (the timeline has 4 clip(s): 0…3)"},
        TimelineRefusalCase{"deleteUnknownID", standard, "delete_clip", R"({"id": "0000-nope"})",
                            "No clip with id 0000-nope. get_project lists clip ids."},
        TimelineRefusalCase{
            "trimFreeze", standard, "trim_clip", R"({"index": 2, "sourceEnd": 14})",
            "Invalid argument: clip 2 is a freeze frame; change its length with set_clip freezeDuration"},
        TimelineRefusalCase{"trimWithoutRange", standard, "trim_clip", R"({"index": 0})",
                            "Invalid argument: pass sourceStart and/or sourceEnd"},
        TimelineRefusalCase{"trimPastTheRecording", standard, "trim_clip", R"({"index": 0, "sourceEnd": 20.02})",
                            "Invalid argument: sourceEnd 20.02 is past the end of the source media (20 s)"},
        TimelineRefusalCase{"trimTooShort", standard, "trim_clip", R"({"index": 0, "sourceStart": 1.96})",
                            "Invalid argument: sourceEnd must be at least 0.05 s after sourceStart"},
        // The media item is missing: the clip's own end is the limit.
        TimelineRefusalCase{"trimMissingMedia", standard, "trim_clip", R"({"index": 3, "sourceEnd": 1.5})",
                            "Invalid argument: sourceEnd 1.5 is past the end of the source media (1 s)"},
        TimelineRefusalCase{"setNothing", standard, "set_clip", R"({"index": 0})",
                            "Invalid argument: pass at least one of speed, volume, muted, fadeIn, fadeOut, hideCursor, "
                            "disableSmoothCursor, freezeDuration"},
        TimelineRefusalCase{"speedOfAFreeze", standard, "set_clip", R"({"index": 2, "speed": 2})",
                            "Invalid argument: freeze-frame clips have no speed; use freezeDuration"},
        TimelineRefusalCase{
            "freezeLengthOfEveryClip", standard, "set_clip", R"({"all": true, "freezeDuration": 3})",
            "Invalid argument: clip 0 is not a freeze frame; freezeDuration only applies to freeze-frame "
            "clips"},
        TimelineRefusalCase{"freezePastTheEnd", standard, "freeze_frame", R"({"time": 7.5})",
                            "Invalid argument: 'time' = 7.5 s is outside the timeline (0…7 s)"},
        TimelineRefusalCase{"freezeWithoutClips", noClips, "freeze_frame", R"({"time": 0})",
                            "Invalid argument: no clip at 0 s"},
        TimelineRefusalCase{"inOutNeither", standard, "set_in_out", R"({})",
                            "Invalid argument: pass 'in' and/or 'out'"},
        // The stored In point 0.98 is kept and lies under 0.05 s before the new Out point.
        TimelineRefusalCase{"outTooCloseToStoredIn", withIn, "set_in_out", R"({"out": 1})",
                            "Invalid argument: out (1) must be after in (0.98)"},
        TimelineRefusalCase{"trimWithoutPoints", standard, "trim_to_in_out", R"({})",
                            "Invalid argument: In and Out are not both set — pass in/out or call set_in_out first"},
        TimelineRefusalCase{"trimToTooLittle", standard, "trim_to_in_out", R"({"in": 1, "out": 1.09})",
                            "Invalid argument: out must be at least 0.1 s after in"}),
    [](const auto& row) { return std::string(row.param.name); });

class TimelineToolsTest : public TimelineToolFixture {};

TEST_F(TimelineToolsTest, SplitAddsAClipAndNamesTheRightHandPiece)
{
    write(standard());
    const JSONValue json = ok(QStringLiteral("split_at"), {{QStringLiteral("time"), 3.5}});
    EXPECT_EQ(string(json, "summary"), QStringLiteral("Split at 0:03.50 → 5 clips"));
    EXPECT_EQ(number(json, "clips"), 5);
    EXPECT_EQ(number(json, "newClipIndex"), 2);
    EXPECT_FALSE(has(json, "previousDuration"));
    EXPECT_EQ(onDisk().clips[2].sourceStart, 11.5);
    EXPECT_EQ(undo(), QStringLiteral("Split at 0:03.50"));
    EXPECT_EQ(onDisk().clips.size(), 4u);
}

TEST_F(TimelineToolsTest, CutRemovesTheRangeAsOneUndoableStep)
{
    Project project = clipsOf({10});
    project.zooms = {ZoomSegment(7, 9, 2, FollowCursorFocus{})};
    write(project);

    const JSONValue json = ok(QStringLiteral("cut_range"), {{QStringLiteral("start"), 2}, {QStringLiteral("end"), 4}});

    EXPECT_EQ(string(json, "summary"), QStringLiteral("Removed 2 s (0:02.00–0:04.00)"));
    EXPECT_EQ(number(json, "removed"), 2);
    EXPECT_EQ(number(json, "clips"), 2);
    EXPECT_EQ(number(json, "duration"), 8);
    EXPECT_EQ(number(json, "previousDuration"), 10);
    EXPECT_EQ(onDisk().zooms[0].start, 5);
    EXPECT_EQ(undo(), QStringLiteral("Cut 0:02.00–0:04.00"));
    EXPECT_EQ(onDisk(), project);
}

TEST_F(TimelineToolsTest, CutJustPastTheEndCutsToTheEnd)
{
    write(clipsOf({10}));
    const JSONValue json =
        ok(QStringLiteral("cut_range"), {{QStringLiteral("start"), 8}, {QStringLiteral("end"), 10.0005}});
    EXPECT_EQ(number(json, "removed"), 2);
    EXPECT_EQ(number(json, "duration"), 8);
}

TEST_F(TimelineToolsTest, DeleteFindsTheClipByIDBeforeIndex)
{
    const Project project = standard();
    write(project);
    const JSONValue json =
        ok(QStringLiteral("delete_clip"),
           {{QStringLiteral("index"), 0}, {QStringLiteral("id"), uuidText(project.clips[1].id).toLower()}});
    EXPECT_EQ(string(json, "summary"), QStringLiteral("Deleted clip 1 (0:02.00–0:05.00)"));
    EXPECT_EQ(number(json, "removed"), 3);
    EXPECT_EQ(number(json, "clips"), 3);
    EXPECT_EQ(number(json, "previousDuration"), 7);
    const Project after = onDisk();
    ASSERT_EQ(after.clips.size(), 3u);
    EXPECT_EQ(after.clips[0].id, project.clips[0].id);
    EXPECT_EQ(after.clips[1].id, project.clips[2].id);
}

TEST_F(TimelineToolsTest, TrimKeepsTheOtherEndAndClampsJustPastTheMedia)
{
    write(standard());
    const JSONValue head =
        ok(QStringLiteral("trim_clip"), {{QStringLiteral("index"), 0}, {QStringLiteral("sourceStart"), 1}});
    EXPECT_EQ(string(head, "summary"), QStringLiteral("Clip 0 now shows source 1–2 s"));
    EXPECT_EQ(number(head, "duration"), 6);
    EXPECT_EQ(number(head, "previousDuration"), 7);
    const JSONValue* clip = head["clip"];
    ASSERT_TRUE(clip);
    EXPECT_EQ(number(*clip, "sourceStart"), 1);
    EXPECT_EQ(number(*clip, "sourceEnd"), 2);

    // Up to 0.01 s past the recording's end is taken as its end.
    const JSONValue tail =
        ok(QStringLiteral("trim_clip"), {{QStringLiteral("index"), 1}, {QStringLiteral("sourceEnd"), 20.005}});
    EXPECT_EQ(string(tail, "summary"), QStringLiteral("Clip 1 now shows source 10–20 s"));
    EXPECT_EQ(onDisk().clips[1].sourceEnd, 20);
}

TEST_F(TimelineToolsTest, TrimOfMediaWithAnUnmeasuredLengthIsNotRefused)
{
    Project project = clipsOf({2});
    MediaItem item(QStringLiteral("talk.mov"), QStringLiteral("media/talk.mov"), MediaItem::Kind::video);
    project.media.push_back(item); // duration 0: never measured
    project.clips.emplace_back(0, 3, MediaSource{item.id});
    write(project);
    const JSONValue json =
        ok(QStringLiteral("trim_clip"), {{QStringLiteral("index"), 1}, {QStringLiteral("sourceEnd"), 2.5}});
    EXPECT_EQ(string(json, "summary"), QStringLiteral("Clip 1 now shows source 0–2.5 s"));
}

TEST_F(TimelineToolsTest, SetClipForAllSkipsFreezeFramesForSpeed)
{
    write(standard());
    const JSONValue json =
        ok(QStringLiteral("set_clip"), {{QStringLiteral("all"), true}, {QStringLiteral("speed"), 2}});
    EXPECT_EQ(string(json, "summary"), QStringLiteral("Updated 4 clips"));
    const Project after = onDisk();
    EXPECT_EQ(after.clips[0].speed, 2);
    EXPECT_EQ(after.clips[2].speed, 1);
    EXPECT_EQ(after.clips[3].speed, 2);
    // 1 + 1.5 + 1 (freeze) + 0.5.
    EXPECT_EQ(number(json, "duration"), 4);
    ASSERT_TRUE(json["clips"] && json["clips"]->arrayValue());
    EXPECT_EQ(json["clips"]->arrayValue()->size(), 4u);
    EXPECT_EQ(undo(), QStringLiteral("Clip settings"));
}

TEST_F(TimelineToolsTest, SetClipLimitsFadesAndReportsARepeatAsNoChange)
{
    write(standard());
    const JSONValue::Object fade{
        {QStringLiteral("index"), 0}, {QStringLiteral("fadeIn"), 30}, {QStringLiteral("muted"), true}};
    const JSONValue first = ok(QStringLiteral("set_clip"), fade);
    EXPECT_EQ(string(first, "summary"), QStringLiteral("Updated clip 0"));
    EXPECT_EQ(onDisk().clips[0].fadeIn, 2);
    EXPECT_TRUE(onDisk().clips[0].muted);

    const JSONValue again = ok(QStringLiteral("set_clip"), fade);
    EXPECT_EQ(string(again, "summary"), QStringLiteral("No change: Updated clip 0"));
    EXPECT_EQ(again["changed"]->boolValue(), false);
}

TEST_F(TimelineToolsTest, FreezeLengthMovesLaterItems)
{
    Project project = standard();
    project.zooms = {ZoomSegment(6, 7, 2, FollowCursorFocus{})};
    write(project);
    const JSONValue json =
        ok(QStringLiteral("set_clip"), {{QStringLiteral("index"), 2}, {QStringLiteral("freezeDuration"), 3}});
    EXPECT_EQ(number(json, "duration"), 9);
    EXPECT_EQ(onDisk().zooms[0].start, 8);
}

TEST_F(TimelineToolsTest, SetClipListsAtMostTwentyClips)
{
    Project project(QStringLiteral("Many"));
    for (int i = 0; i < 25; ++i) {
        project.clips.emplace_back(i, i + 1, RecordingSource{});
    }
    write(project);
    const JSONValue json =
        ok(QStringLiteral("set_clip"), {{QStringLiteral("all"), true}, {QStringLiteral("volume"), 0.5}});
    EXPECT_EQ(string(json, "summary"), QStringLiteral("Updated 25 clips"));
    ASSERT_TRUE(json["clips"] && json["clips"]->arrayValue());
    EXPECT_EQ(json["clips"]->arrayValue()->size(), 20u);
}

TEST_F(TimelineToolsTest, FreezeFrameHoldsFiveSecondsByDefault)
{
    write(clipsOf({4}));
    const JSONValue json = ok(QStringLiteral("freeze_frame"), {{QStringLiteral("time"), 2}});
    EXPECT_EQ(string(json, "summary"), QStringLiteral("Inserted a 5 s freeze frame at 0:02.00"));
    EXPECT_EQ(number(json, "clips"), 3);
    EXPECT_EQ(number(json, "duration"), 9);
    EXPECT_EQ(undo(), QStringLiteral("Freeze frame"));

    // At the very end the last frame is appended.
    const JSONValue atEnd =
        ok(QStringLiteral("freeze_frame"), {{QStringLiteral("time"), 4}, {QStringLiteral("duration"), 1}});
    EXPECT_EQ(number(atEnd, "clips"), 2);
    EXPECT_TRUE(onDisk().clips[1].freezeDuration.has_value());
}

TEST_F(TimelineToolsTest, InAndOutPointsAreSetShownAndCleared)
{
    write(standard());
    const JSONValue onlyIn = ok(QStringLiteral("set_in_out"), {{QStringLiteral("in"), 1}});
    EXPECT_EQ(string(onlyIn, "summary"), QStringLiteral("In 0:01.00 · Out —"));
    EXPECT_EQ(number(onlyIn, "inPoint"), 1);
    EXPECT_TRUE(onlyIn["outPoint"] && onlyIn["outPoint"]->isNull());
    EXPECT_EQ(undo(), QStringLiteral("In/Out"));

    // Just past the end is accepted and stored as the duration; the summary shows the value passed.
    const JSONValue out = ok(QStringLiteral("set_in_out"), {{QStringLiteral("out"), 7.0008}});
    EXPECT_EQ(number(out, "outPoint"), 7);
    EXPECT_EQ(*onDisk().outPoint, 7);

    const JSONValue cleared = ok(QStringLiteral("clear_in_out"), {});
    EXPECT_EQ(string(cleared, "summary"), QStringLiteral("Cleared In/Out"));
    const JSONValue again = ok(QStringLiteral("clear_in_out"), {});
    EXPECT_EQ(string(again, "summary"), QStringLiteral("No change: Cleared In/Out"));
}

TEST_F(TimelineToolsTest, TrimToInOutKeepsThePartBetween)
{
    write(standard());
    const JSONValue json =
        ok(QStringLiteral("trim_to_in_out"), {{QStringLiteral("in"), 1}, {QStringLiteral("out"), 1.5}});
    EXPECT_EQ(string(json, "summary"), QStringLiteral("Kept 0:01.00–0:01.50"));
    EXPECT_EQ(number(json, "duration"), 0.5);
    EXPECT_EQ(number(json, "previousDuration"), 7);
    EXPECT_FALSE(onDisk().inPoint.has_value());
    EXPECT_EQ(undo(), QStringLiteral("Trim to In/Out"));
}

TEST_F(TimelineToolsTest, TrimToTheWholeTimelineOnlyClearsStoredPoints)
{
    write(standard());
    const JSONValue unchanged =
        ok(QStringLiteral("trim_to_in_out"), {{QStringLiteral("in"), 0}, {QStringLiteral("out"), 7}});
    EXPECT_EQ(unchanged["changed"]->boolValue(), false);

    Project stored = standard();
    stored.inPoint = 0;
    stored.outPoint = 7;
    write(stored);
    const JSONValue cleared = ok(QStringLiteral("trim_to_in_out"), {});
    EXPECT_EQ(cleared["changed"]->boolValue(), true);
    EXPECT_EQ(onDisk().clips.size(), 4u);
    EXPECT_FALSE(onDisk().outPoint.has_value());
}

} // namespace
} // namespace vorlen::timelinetest
