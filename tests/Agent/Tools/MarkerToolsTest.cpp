/*
 * Drives the marker tools by name with JSON arguments and checks both the answer and the project
 * each call leaves behind. The tests share the ItemToolsTest fixture: change() sets up the
 * project, ok() and failure() run a tool and hand back its answer or its error text, and project()
 * and undo() show what was stored. Single scenarios cover adding and removing, where later steps
 * build on the state left by earlier ones. Two tables cover refused calls and chapter text, and
 * both compare the project before and after, since neither kind of call may alter it.
 */
#include "Agent/Framework/AgentToolbox.h"

#include "Base/Coding.h"
#include "Core/Document/Marker.h"

#include "Agent/Tools/ToolFixture.h"

#include <gtest/gtest.h>

namespace vorlen {
namespace {

using fixtures::ItemToolsTest;
using fixtures::text;

// With the default arguments the marker has no tag and a null note, which is what makes the
// chapters tool fall back to a numbered title.
Marker markerAt(double time, std::optional<QString> tag = std::nullopt, QString note = QString())
{
    Marker marker(time, 0, std::move(tag));
    marker.note = std::move(note);
    return marker;
}

// A null pointer, a value that is not an array and an empty array all give an empty list, so an
// expected empty list matches an absent key as well.
QStringList strings(const JSONValue* array)
{
    QStringList list;
    if (array && array->arrayValue()) {
        for (const JSONValue& element : *array->arrayValue()) {
            // An element of another type keeps its place as a visible placeholder, so the list
            // length stays true and the comparison fails with a readable difference.
            list << element.stringValue().value_or(QStringLiteral("<not a string>"));
        }
    }
    return list;
}

TEST_F(ItemToolsTest, MarkerCatalogueIsDeclaredInOrder)
{
    QStringList names;
    for (const AgentTool& tool : AgentToolbox::markerTools()) {
        names << tool.name;
        EXPECT_TRUE(tool.needsProject);
    }
    // List equality depends on position, so reordering the catalogue fails here just as adding or
    // dropping a tool does.
    EXPECT_EQ(names, (QStringList{"list_markers", "add_marker", "remove_marker", "chapters"}));
    const AgentTool add = *AgentToolbox::tool(QStringLiteral("add_marker"));
    EXPECT_EQ(add.required, QStringList{"time"});
    EXPECT_EQ(add.kind, AgentTool::Kind::edit);
    EXPECT_EQ(AgentToolbox::tool(QStringLiteral("chapters"))->kind, AgentTool::Kind::read);
    EXPECT_EQ(AgentToolbox::tool(QStringLiteral("chapters"))->title, QStringLiteral("YouTube chapters"));
}

// The three calls add markers at 2, 2 and 0.5 s. The first one starts at index 0, stays ahead of
// its equal, and ends at index 1 once the 0.5 s marker goes in front.
TEST_F(ItemToolsTest, AddMarkerKeepsTheNoteAndSortsStably)
{
    JSONValue answer = ok(QStringLiteral("add_marker"), {{"time", 2}, {"note", "  Intro  "}, {"tag", "   "}});
    EXPECT_EQ(string(answer, "summary"), QStringLiteral("Marker at 0:02.00 “  Intro  ”"));
    EXPECT_TRUE(flag(answer, "changed"));
    // The id is kept because the index of this marker shifts when an earlier one is added.
    const QString first = string(*answer["marker"], "id");

    // The color is given without '#' and in three digits; it is stored as #FF0000, each digit
    // doubled.
    answer = ok(QStringLiteral("add_marker"), {{"time", 2}, {"duration", 1.5}, {"tag", "a-roll"}, {"color", "f00"}});
    EXPECT_EQ(string(answer, "summary"), QStringLiteral("Marker at 0:02.00"));
    EXPECT_EQ(number(*answer["marker"], "index"), 1); // after the one at the same time

    // Reusing "a-roll" here is what shows that a known tag is not appended to the tag list a
    // second time.
    answer = ok(QStringLiteral("add_marker"), {{"time", 0.5}, {"tag", "a-roll"}});
    EXPECT_EQ(number(*answer["marker"], "index"), 0);

    const Project after = project();
    ASSERT_EQ(after.markers.size(), 3u);
    EXPECT_EQ(uuidText(after.markers[1].id), first);
    EXPECT_EQ(after.markers[1].note, QStringLiteral("  Intro  "));
    EXPECT_FALSE(after.markers[1].tag.has_value()); // a blank tag is none
    // The first call passed no color, so this is the default one.
    EXPECT_EQ(after.markers[1].colorHex, QStringLiteral("#F5A524"));
    EXPECT_EQ(after.markers[2].colorHex, QStringLiteral("#FF0000"));
    EXPECT_DOUBLE_EQ(after.markers[2].duration, 1.5);
    // The new spelling is a new tag, added once.
    EXPECT_EQ(after.markerTags, (std::vector<QString>{"B-Roll", "A-Roll", "a-roll"}));

    const JSONValue list = ok(QStringLiteral("list_markers"));
    ASSERT_EQ(list["markers"]->arrayValue()->size(), 3u);
    EXPECT_EQ(number(list["markers"]->arrayValue()->at(2), "index"), 2);
    EXPECT_EQ(strings(list["tags"]), (QStringList{"B-Roll", "A-Roll", "a-roll"}));

    // Undo takes back only the latest add, from three markers to two, and the listing in between
    // has left no undo step of its own.
    EXPECT_EQ(undo(), QStringLiteral("Add marker"));
    EXPECT_EQ(project().markers.size(), 2u);
}

// One refused call: the tool, its arguments as JSON text, and the complete error message expected
// back.
struct MarkerFailureCase {
    const char* name;
    const char* tool;
    const char* arguments;
    const char* error;
};

class MarkerFailureTest : public ItemToolsTest, public testing::WithParamInterface<MarkerFailureCase> {};

TEST_P(MarkerFailureTest, RefusesAndChangesNothing)
{
    // Two markers make 0 and 1 the valid indices, so index 2 in the table is the first one out of
    // range.
    change([](Project& project) { project.markers = {markerAt(1), markerAt(3)}; });
    // The snapshot must follow the setup, or the setup itself would count as a change.
    const Project before = project();
    const JSONValue arguments = JSONValue::parse(QString::fromUtf8(GetParam().arguments)).value();
    EXPECT_EQ(text(failure(QString::fromUtf8(GetParam().tool), *arguments.objectValue())), GetParam().error);
    EXPECT_EQ(project(), before);
}

// The row name becomes part of the test name, so it has to be unique and limited to characters
// that GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(
    Rows, MarkerFailureTest,
    testing::Values(
        MarkerFailureCase{"timeOutside", "add_marker", R"({"time": 5.5})",
                          "Invalid argument: 'time' = 5.5 s is outside the timeline (0…5 s)"},
        // 4 + 1.002 is past the 5 s end by more than a millisecond.
        MarkerFailureCase{"rangePastTheEnd", "add_marker", R"({"time": 4, "duration": 1.002})",
                          "Invalid argument: time + duration (5.002) is past the end (5)"},
        MarkerFailureCase{"badColour", "add_marker", R"({"time": 1, "color": "#12"})",
                          "Invalid argument: 'color' must be a hex color like #1C1C1E or #000000AA (got \"#12\")"},
        MarkerFailureCase{"removeIndexOutOfRange", "remove_marker", R"({"index": 2})",
                          "Invalid argument: marker index 2 is out of range (0…1)"},
        MarkerFailureCase{"removeUnknownID", "remove_marker", R"({"id": "00000000-0000-0000-0000-00000000000A"})",
                          "No marker with id 00000000-0000-0000-0000-00000000000A."},
        MarkerFailureCase{"removeWithoutTarget", "remove_marker", R"({})",
                          "Invalid argument: pass the marker 'index' (0-based) or 'id'"}),
    [](const auto& row) { return std::string(row.param.name); });

// The range ends at 4 + 1.0005 = 5.0005 s, half a millisecond past the 5 s end, and is accepted.
// The refused row with 1.002 overshoots by 2 ms.
TEST_F(ItemToolsTest, AddMarkerAcceptsARangeEndingWithinAMillisecond)
{
    const JSONValue answer = ok(QStringLiteral("add_marker"), {{"time", 4}, {"duration", 1.0005}});
    EXPECT_TRUE(flag(answer, "changed"));
    // The duration is stored as given, not cut back to the end of the timeline.
    EXPECT_DOUBLE_EQ(project().markers.at(0).duration, 1.0005);
}

TEST_F(ItemToolsTest, RemoveMarkerOneOrAll)
{
    change([](Project& project) {
        project.markers = {markerAt(1), markerAt(2.5, QStringLiteral("Mine")), markerAt(3)};
        project.markerTags.push_back(QStringLiteral("Mine"));
    });
    // An explicit "all": false counts as not asking for all, so the index decides.
    JSONValue answer = ok(QStringLiteral("remove_marker"), {{"index", 1}, {"all", false}});
    EXPECT_EQ(string(answer, "summary"), QStringLiteral("Removed marker at 0:02.50"));
    // For a single removal "markers" is the number left, here 3 - 1 = 2.
    EXPECT_EQ(number(answer, "markers"), 2);
    Project after = project();
    EXPECT_DOUBLE_EQ(after.markers[1].time, 3);
    EXPECT_EQ(after.markerTags.back(), QStringLiteral("Mine")); // tags stay
    // This also restores the third marker, which the count of 3 in the next removal relies on.
    EXPECT_EQ(undo(), QStringLiteral("Remove marker"));

    answer = ok(QStringLiteral("remove_marker"), {{"all", true}});
    EXPECT_EQ(string(answer, "summary"), QStringLiteral("Removed 3 marker(s)"));
    EXPECT_FALSE(answer["markers"]);
    EXPECT_TRUE(project().markers.empty());
    // Removing from an empty list succeeds but reports no change, and it records no undo step: the
    // undo below reaches the earlier removal and brings its three markers back.
    answer = ok(QStringLiteral("remove_marker"), {{"all", true}});
    EXPECT_EQ(string(answer, "summary"), QStringLiteral("No change: Removed 0 marker(s)"));
    EXPECT_FALSE(flag(answer, "changed"));
    EXPECT_EQ(undo(), QStringLiteral("Remove markers"));
    EXPECT_EQ(project().markers.size(), 3u);
}

struct ChaptersCase {
    const char* name;
    // Rows may list these out of time order; the expected chapters are in time order.
    std::vector<Marker> markers;
    double duration; // the clip's source end is moved so that the timeline lasts this long
    const char* arguments;
    const char* text;
    // Expected start times in seconds, rounded to the millisecond: a marker at 12.3456 is reported
    // as 12.346.
    std::vector<double> times;
    // Expected in exactly this order; an empty list means that no warning is given.
    std::vector<const char*> warnings;
};

class ChaptersTest : public ItemToolsTest, public testing::WithParamInterface<ChaptersCase> {};

// Each row replaces the markers, stretches the timeline to the wanted length, runs the tool, and
// then compares text, times and warnings separately.
TEST_P(ChaptersTest, BuildsTheChapterText)
{
    const ChaptersCase& row = GetParam();
    change([&row](Project& project) {
        project.markers = row.markers;
        project.clips.front().sourceStart = 0;
        project.clips.front().sourceEnd = row.duration;
    });
    // The last chapter runs to the end of the timeline, so its length warning depends on this
    // duration. With no markers and 5 s, "Intro" lasts 5 s and is reported as short.
    ASSERT_NEAR(project().duration(), row.duration, 1e-9);
    const Project before = project();
    const JSONValue arguments = JSONValue::parse(QString::fromUtf8(row.arguments)).value();
    const JSONValue answer = ok(QStringLiteral("chapters"), *arguments.objectValue());
    // Stamps drop the fraction, so 3599.9 reads 59:59, and the hour field appears only from 3600
    // on.
    EXPECT_EQ(text(string(answer, "text")), row.text);
    std::vector<double> times;
    for (const JSONValue& chapter : *answer["chapters"]->arrayValue()) {
        times.push_back(number(chapter, "time"));
    }
    EXPECT_EQ(times, row.times);
    QStringList warnings;
    for (const char* warning : row.warnings) {
        warnings << QString::fromUtf8(warning);
    }
    EXPECT_EQ(strings(answer["warnings"]), warnings);
    // Building chapters only reads: the added intro, the start moved to zero and the rounded times
    // exist in the answer alone.
    EXPECT_EQ(project(), before);
}

// A title is the trimmed note, else the tag, else "Chapter" with the marker's position in time,
// not counting an added intro: with "Hello" first, the next marker is "Chapter 2". A first marker
// at 0.4 s is moved to 0 and serves as the opening chapter, while one at 0.6 s stays and gets an
// intro before it, which then lasts 0.6 s and draws a warning. Two markers at 20 s leave the first
// with zero length, also reported as short. The tag filter drops untagged markers too, such as the
// one at 30 s.
INSTANTIATE_TEST_SUITE_P(
    Rows, ChaptersTest,
    testing::Values(ChaptersCase{"noMarkers",
                                 {},
                                 5,
                                 "{}",
                                 "00:00 Intro",
                                 {0},
                                 {"YouTube needs at least 3 chapters (add markers with add_marker).",
                                  "Chapter “Intro” is shorter than 10 s."}},
                    ChaptersCase{"titlesFromNotesTagsAndPositions",
                                 {markerAt(40, QStringLiteral("B-Roll"), QStringLiteral(" \t ")), markerAt(12.3456),
                                  markerAt(25, std::nullopt, QStringLiteral("Setup"))},
                                 60,
                                 R"({"introTitle": "  Welcome "})",
                                 "00:00 Welcome\n00:12 Chapter 1\n00:25 Setup\n00:40 B-Roll",
                                 {0, 12.346, 25, 40},
                                 {}},
                    ChaptersCase{"firstMarkerNearTheStartBecomesZero",
                                 {markerAt(0.4, std::nullopt, QStringLiteral("Hello")), markerAt(20), markerAt(40)},
                                 60,
                                 "{}",
                                 "00:00 Hello\n00:20 Chapter 2\n00:40 Chapter 3",
                                 {0, 20, 40},
                                 {}},
                    ChaptersCase{"firstMarkerLaterGetsAnIntro",
                                 {markerAt(0.6, std::nullopt, QStringLiteral("Hello")), markerAt(20), markerAt(40)},
                                 60,
                                 "{}",
                                 "00:00 Intro\n00:00 Hello\n00:20 Chapter 2\n00:40 Chapter 3",
                                 {0, 0.6, 20, 40},
                                 {"Chapter “Intro” is shorter than 10 s."}},
                    ChaptersCase{"hourStamps",
                                 {markerAt(3599.9), markerAt(3600)},
                                 3700,
                                 "{}",
                                 "00:00 Intro\n59:59 Chapter 1\n1:00:00 Chapter 2",
                                 {0, 3599.9, 3600},
                                 {"Chapter “Chapter 1” is shorter than 10 s."}},
                    ChaptersCase{"sameTimeGivesAnEmptyChapter",
                                 {markerAt(20), markerAt(20), markerAt(40)},
                                 60,
                                 "{}",
                                 "00:00 Intro\n00:20 Chapter 1\n00:20 Chapter 2\n00:40 Chapter 3",
                                 {0, 20, 20, 40},
                                 {"Chapter “Chapter 1” is shorter than 10 s."}},
                    ChaptersCase{"tagFilterIgnoresCase",
                                 {markerAt(20, QStringLiteral("A-Roll"), QStringLiteral("One")), markerAt(30),
                                  markerAt(40, QStringLiteral("a-roll"))},
                                 60,
                                 R"({"tag": "A-ROLL"})",
                                 "00:00 Intro\n00:20 One\n00:40 a-roll",
                                 {0, 20, 40},
                                 {}},
                    ChaptersCase{"tagFilterMatchingNothing",
                                 {markerAt(20, QStringLiteral("A-Roll"))},
                                 60,
                                 R"({"tag": "B-Roll"})",
                                 "00:00 Intro",
                                 {0},
                                 {"YouTube needs at least 3 chapters (add markers with add_marker)."}},
                    // A note over two lines would break the one-line-per-chapter text.
                    ChaptersCase{"lineBreaksInANote",
                                 {markerAt(20, std::nullopt, QStringLiteral("Part one\nand two")), markerAt(40)},
                                 60,
                                 "{}",
                                 "00:00 Intro\n00:20 Part one and two\n00:40 Chapter 2",
                                 {0, 20, 40},
                                 {}}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace vorlen
