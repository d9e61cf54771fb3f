#include "Agent/Framework/AgentToolbox.h"

#include "Agent/Tools/ItemTools.h"
#include "Base/Coding.h"
#include "Core/Document/ZoomSegment.h"

#include "Agent/Tools/ToolFixture.h"

#include <gtest/gtest.h>

#include <variant>

namespace vorlen {
namespace {

using fixtures::ItemToolsTest;
using fixtures::text;

ZoomSegment manualZoom(double start, double end, bool isAuto = false)
{
    ZoomSegment zoom(start, end, 1.5, FollowCursorFocus{});
    zoom.isAuto = isAuto;
    return zoom;
}

// Three manual zooms with gaps: 0.5–1.5, 2.5–3, 3.5–4.5 on the 5 s timeline.
class ZoomToolsTest : public ItemToolsTest {
protected:
    void SetUp() override
    {
        ItemToolsTest::SetUp();
        change([](Project& project) {
            project.zooms = {manualZoom(0.5, 1.5), manualZoom(2.5, 3), manualZoom(3.5, 4.5)};
        });
    }
};

TEST_F(ItemToolsTest, ZoomCatalogueIsDeclaredInOrder)
{
    std::vector<QString> names;
    for (const AgentTool& tool : AgentToolbox::zoomTools()) {
        names.push_back(tool.name);
        EXPECT_TRUE(tool.needsProject);
        EXPECT_EQ(tool.timeout, 60);
        EXPECT_FALSE(tool.writesFiles);
    }
    EXPECT_EQ(names, (std::vector<QString>{"list_zooms", "add_zoom", "update_zoom", "remove_zoom", "auto_zoom"}));
    const AgentTool add = *AgentToolbox::tool(QStringLiteral("add_zoom"));
    QStringList properties;
    for (const auto& [name, schema] : add.properties) {
        properties << name;
    }
    EXPECT_EQ(properties.join(QLatin1Char(',')), QStringLiteral("start,end,scale,focus,x,y,easeIn,easeOut,replace"));
    EXPECT_EQ(add.required, (QStringList{"start", "end"}));
    const JSONValue descriptor = AgentToolbox::tool(QStringLiteral("remove_zoom"))->mcpDescriptor();
    EXPECT_TRUE(flag(*descriptor["annotations"], "destructiveHint"));
}

TEST_F(ZoomToolsTest, ListShowsZoomsAutoZoomAndDuration)
{
    change([](Project& project) {
        project.autoZoom.enabled = true;
        project.autoZoom.intensity = 1.23456;
    });
    const JSONValue answer = ok(QStringLiteral("list_zooms"));
    ASSERT_TRUE(answer["zooms"] && answer["zooms"]->arrayValue());
    ASSERT_EQ(answer["zooms"]->arrayValue()->size(), 3u);
    const JSONValue& second = answer["zooms"]->arrayValue()->at(1);
    EXPECT_EQ(number(second, "index"), 1);
    EXPECT_EQ(number(second, "start"), 2.5);
    EXPECT_EQ(string(second, "focus"), QStringLiteral("follow"));
    EXPECT_TRUE(flag(*answer["autoZoom"], "enabled"));
    EXPECT_EQ(number(*answer["autoZoom"], "intensity"), 1.235);
    EXPECT_EQ(number(answer, "duration"), 5);
}

struct ZoomFailureCase {
    const char* name;
    const char* tool;
    const char* arguments; // JSON object
    const char* error;
};

class ZoomFailureTest : public ZoomToolsTest, public testing::WithParamInterface<ZoomFailureCase> {};

TEST_P(ZoomFailureTest, RefusesAndLeavesTheZoomsAlone)
{
    const Project before = project();
    const JSONValue arguments = JSONValue::parse(QString::fromUtf8(GetParam().arguments)).value();
    EXPECT_EQ(text(failure(QString::fromUtf8(GetParam().tool), *arguments.objectValue())), GetParam().error);
    EXPECT_EQ(project().zooms, before.zooms);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ZoomFailureTest,
    testing::Values(
        ZoomFailureCase{"addTooShort", "add_zoom", R"({"start": 2, "end": 2.2})",
                        "Invalid argument: 'end' must be at least 0.3 s after 'start' (got 2…2.2)"},
        // 2.3 − 2 is 0.29999… in binary: the test is on the real difference.
        ZoomFailureCase{"addShortInBinary", "add_zoom", R"({"start": 2, "end": 2.3})",
                        "Invalid argument: 'end' must be at least 0.3 s after 'start' (got 2…2.3)"},
        // The end is cut to the timeline before the length test.
        ZoomFailureCase{"addCutToTheEnd", "add_zoom", R"({"start": 4.8, "end": 5.0005})",
                        "Invalid argument: 'end' must be at least 0.3 s after 'start' (got 4.8…5)"},
        ZoomFailureCase{"addStartOutside", "add_zoom", R"({"start": 6, "end": 7})",
                        "Invalid argument: 'start' = 6 s is outside the timeline (0…5 s)"},
        ZoomFailureCase{"addEndOutside", "add_zoom", R"({"start": 1, "end": 5.1})",
                        "Invalid argument: 'end' = 5.1 s is outside the timeline (0…5 s)"},
        ZoomFailureCase{"addOverlaps", "add_zoom", R"({"start": 1, "end": 3.6})",
                        "Invalid argument: the range overlaps zoom #0 0.5–1.5, #1 2.5–3, #2 3.5–4.5; choose a "
                        "start and end outside them. Pass replace: true, or adjust it with update_zoom / "
                        "remove_zoom."},
        ZoomFailureCase{"addOverlapsReplaceFalse", "add_zoom", R"({"start": 1, "end": 2, "replace": false})",
                        "Invalid argument: the range overlaps zoom #0 0.5–1.5; choose a start and end outside it. "
                        "Pass replace: true, or adjust it with update_zoom / remove_zoom."},
        ZoomFailureCase{"updateTooShort", "update_zoom", R"({"index": 1, "end": 2.7})",
                        "Invalid argument: a zoom must be at least 0.3 s long"},
        ZoomFailureCase{"updateOverlaps", "update_zoom", R"({"index": 1, "end": 3.6})",
                        "Invalid argument: the new range overlaps zoom #2 (3.5–4.5)"},
        ZoomFailureCase{"updateOutside", "update_zoom", R"({"index": 2, "end": 5.5})",
                        "Invalid argument: 'end' = 5.5 s is outside the timeline (0…5 s)"},
        ZoomFailureCase{"updateIndexOutOfRange", "update_zoom", R"({"index": 3})",
                        "Invalid argument: zoom index 3 is out of range (0…2)"},
        ZoomFailureCase{"updateUnknownID", "update_zoom", R"({"id": "00000000-0000-0000-0000-000000000001"})",
                        "No zoom with id 00000000-0000-0000-0000-000000000001."},
        ZoomFailureCase{"removeWithoutTarget", "remove_zoom", R"({"all": false})",
                        "Invalid argument: pass the zoom 'index' (0-based) or 'id'"}),
    [](const auto& row) { return std::string(row.param.name); });

struct AddZoomCase {
    const char* name;
    const char* arguments;
    double start;
    double end;
    double scale;
    std::optional<FixedFocus> fixed; // nothing: follows the cursor
    double easeIn;
    double easeOut;
    std::int64_t index;
    std::int64_t replaced;
    const char* summary;
};

class AddZoomTest : public ZoomToolsTest, public testing::WithParamInterface<AddZoomCase> {};

TEST_P(AddZoomTest, AddsOneSortedZoom)
{
    const AddZoomCase& row = GetParam();
    const JSONValue arguments = JSONValue::parse(QString::fromUtf8(row.arguments)).value();
    const JSONValue answer = ok(QStringLiteral("add_zoom"), *arguments.objectValue());
    EXPECT_EQ(text(string(answer, "summary")), row.summary);
    EXPECT_TRUE(flag(answer, "changed"));
    EXPECT_EQ(number(answer, "replaced"), row.replaced);
    EXPECT_FALSE(answer["previousDuration"]);
    ASSERT_TRUE(answer["zoom"]);
    EXPECT_EQ(number(*answer["zoom"], "index"), row.index);

    const Project after = project();
    ASSERT_LT(row.index, static_cast<std::int64_t>(after.zooms.size()));
    const ZoomSegment& zoom = after.zooms[static_cast<std::size_t>(row.index)];
    EXPECT_EQ(uuidText(zoom.id), string(*answer["zoom"], "id"));
    EXPECT_DOUBLE_EQ(zoom.start, row.start);
    EXPECT_DOUBLE_EQ(zoom.end, row.end);
    EXPECT_DOUBLE_EQ(zoom.scale, row.scale);
    EXPECT_NEAR(zoom.easeIn, row.easeIn, 1e-9);
    EXPECT_NEAR(zoom.easeOut, row.easeOut, 1e-9);
    EXPECT_FALSE(zoom.isAuto);
    if (row.fixed) {
        EXPECT_EQ(zoom.focus, ZoomFocus(*row.fixed));
    } else {
        EXPECT_TRUE(std::holds_alternative<FollowCursorFocus>(zoom.focus));
    }
    EXPECT_TRUE(std::is_sorted(after.zooms.begin(), after.zooms.end(),
                               [](const ZoomSegment& a, const ZoomSegment& b) { return a.start < b.start; }));
    EXPECT_EQ(after.zooms.size(), 4u - static_cast<std::size_t>(row.replaced));
}

// Times are written with their hundredths cut from the double: 2.4 is 2.39999…, so it reads 0:02.39.
INSTANTIATE_TEST_SUITE_P(
    Rows, AddZoomTest,
    testing::Values(
        AddZoomCase{"touchingIsNoOverlap", R"({"start": 1.5, "end": 2.5})", 1.5, 2.5, 1.5, std::nullopt, 0.5, 0.5, 1, 0,
                    "Added 1.5× zoom 0:01.50–0:02.50"}, // eases 0.6 + 0.6 refit to the 1 s zoom
        AddZoomCase{"justLongEnough", R"({"start": 2, "end": 2.4, "scale": 2})", 2, 2.4, 2, std::nullopt, 0.2, 0.2, 1,
                    0, "Added 2× zoom 0:02.00–0:02.39"},
        AddZoomCase{"endWithinToleranceIsTheEnd", R"({"start": 4.6, "end": 5.0009})", 4.6, 5, 1.5, std::nullopt, 0.2,
                    0.2, 3, 0, "Added 1.5× zoom 0:04.59–0:05.00"},
        AddZoomCase{"replaceRemovesBoth", R"({"start": 2.4, "end": 4.6, "replace": true, "easeIn": 1})", 2.4, 4.6, 1.5,
                    std::nullopt, 1, 0.6, 1, 2, "Added 1.5× zoom 0:02.39–0:04.59"},
        AddZoomCase{"xAloneFixesTheFocus", R"({"start": 1.5, "end": 2.5, "x": 0.2, "easeIn": 0.3, "easeOut": 0.1})",
                    1.5, 2.5, 1.5, FixedFocus{0.2, 0.5}, 0.3, 0.1, 1, 0, "Added 1.5× zoom 0:01.50–0:02.50"},
        AddZoomCase{"followWinsOverX", R"({"start": 1.5, "end": 2.5, "focus": "fol-low", "x": 0.2})", 1.5, 2.5, 1.5,
                    std::nullopt, 0.5, 0.5, 1, 0, "Added 1.5× zoom 0:01.50–0:02.50"},
        AddZoomCase{"fixedWordAloneAimsAtTheCentre", R"({"start": 1.5, "end": 2.5, "focus": "FIXED", "y": 0.9})", 1.5,
                    2.5, 1.5, FixedFocus{0.5, 0.9}, 0.5, 0.5, 1, 0, "Added 1.5× zoom 0:01.50–0:02.50"},
        // 0.8 + 0.8 on a 1 s zoom keep their proportion: 0.5 each.
        AddZoomCase{"easesRefit", R"({"start": 1.5, "end": 2.5, "easeIn": 0.8, "easeOut": 0.8})", 1.5, 2.5, 1.5,
                    std::nullopt, 0.5, 0.5, 1, 0, "Added 1.5× zoom 0:01.50–0:02.50"},
        AddZoomCase{"fromTheStart", R"({"start": 0, "end": 0.5})", 0, 0.5, 1.5, std::nullopt, 0.25, 0.25, 0, 0,
                    "Added 1.5× zoom 0:00.00–0:00.50"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ZoomToolsTest, AddIsOneUndoStep)
{
    const Project before = project();
    ok(QStringLiteral("add_zoom"), {{"start", 2.4}, {"end", 4.6}, {"replace", true}});
    EXPECT_EQ(project().zooms.size(), 2u);
    EXPECT_EQ(undo(), QStringLiteral("Add zoom"));
    EXPECT_EQ(project().zooms, before.zooms);
}

TEST_F(ZoomToolsTest, UpdateMovesResortsAndMakesManual)
{
    change([](Project& project) { project.zooms[1].isAuto = true; });
    const QString id = uuidText(project().zooms[1].id);

    // Nothing but the target: the auto zoom becomes manual and stays put.
    JSONValue answer = ok(QStringLiteral("update_zoom"), {{"id", id.toLower()}});
    EXPECT_TRUE(flag(answer, "changed"));
    EXPECT_EQ(string(answer, "summary"), QStringLiteral("Updated zoom 0:02.50–0:03.00"));
    EXPECT_FALSE(flag(*answer["zoom"], "auto"));
    EXPECT_EQ(number(*answer["zoom"], "index"), 1);
    EXPECT_FALSE(project().zooms[1].isAuto);

    // Moving within its own range is no overlap with itself.
    answer = ok(QStringLiteral("update_zoom"), {{"index", 1}, {"start", 2.6}, {"end", 3.2}, {"scale", 3}});
    EXPECT_EQ(number(*answer["zoom"], "start"), 2.6);
    EXPECT_EQ(number(*answer["zoom"], "scale"), 3);

    // Past the others: resorted, answered at its new place; the end is cut to the timeline.
    answer = ok(QStringLiteral("update_zoom"), {{"index", 0}, {"start", 4.6}, {"end", 5.0005}});
    EXPECT_EQ(number(*answer["zoom"], "index"), 2);
    EXPECT_EQ(number(*answer["zoom"], "end"), 5);
    const Project after = project();
    EXPECT_DOUBLE_EQ(after.zooms[2].start, 4.6);
    EXPECT_DOUBLE_EQ(after.zooms[2].end, 5);
    EXPECT_DOUBLE_EQ(after.zooms[0].start, 2.6);

    // The same values again change nothing and record nothing.
    answer = ok(QStringLiteral("update_zoom"), {{"index", 2}});
    EXPECT_FALSE(flag(answer, "changed"));
    EXPECT_EQ(string(answer, "summary"), QStringLiteral("No change: Updated zoom 0:04.59–0:05.00"));
    EXPECT_EQ(undo(), QStringLiteral("Update zoom"));
    EXPECT_DOUBLE_EQ(project().zooms[2].start, 3.5);
}

TEST_F(ZoomToolsTest, RemoveOneAutoOrAll)
{
    change([](Project& project) { project.zooms[0].isAuto = true; });

    JSONValue answer = ok(QStringLiteral("remove_zoom"), {{"auto", true}});
    EXPECT_EQ(string(answer, "summary"), QStringLiteral("Removed 1 zoom(s)"));
    EXPECT_EQ(number(answer, "zooms"), 2);
    EXPECT_EQ(undo(), QStringLiteral("Remove auto zooms"));

    answer = ok(QStringLiteral("remove_zoom"), {{"index", 2}});
    EXPECT_EQ(string(answer, "summary"), QStringLiteral("Removed 1 zoom(s)"));
    EXPECT_EQ(number(answer, "zooms"), 2);
    EXPECT_DOUBLE_EQ(project().zooms.back().start, 2.5);
    EXPECT_EQ(undo(), QStringLiteral("Remove zoom"));

    // all wins over auto.
    answer = ok(QStringLiteral("remove_zoom"), {{"all", true}, {"auto", true}});
    EXPECT_EQ(string(answer, "summary"), QStringLiteral("Removed 3 zoom(s)"));
    EXPECT_EQ(number(answer, "zooms"), 0);
    answer = ok(QStringLiteral("remove_zoom"), {{"all", true}});
    EXPECT_FALSE(flag(answer, "changed"));
    EXPECT_EQ(string(answer, "summary"), QStringLiteral("No change: Removed 0 zoom(s)"));
    EXPECT_EQ(undo(), QStringLiteral("Remove all zooms"));
    EXPECT_EQ(project().zooms.size(), 3u);
}

TEST_F(ItemToolsTest, AutoZoomWithoutArgumentsSwitchesOnAndRegenerates)
{
    change([](Project& project) {
        project.autoZoom.enabled = false;
        project.zooms = {manualZoom(4.6, 4.9, true)}; // a stale auto zoom the generator replaces
    });
    const JSONValue answer = ok(QStringLiteral("auto_zoom"));
    const Project after = project();
    EXPECT_TRUE(after.autoZoom.enabled);
    ASSERT_FALSE(after.zooms.empty());
    for (const ZoomSegment& zoom : after.zooms) {
        EXPECT_TRUE(zoom.isAuto);
        EXPECT_NE(zoom.start, 4.6); // made from the clicks; the stale one is gone
    }
    const auto count = static_cast<std::int64_t>(after.zooms.size());
    EXPECT_EQ(number(answer, "autoZooms"), count);
    EXPECT_EQ(answer["zooms"]->arrayValue()->size(), after.zooms.size());
    EXPECT_EQ(string(answer, "summary"), QStringLiteral("Auto zoom on: %1 zoom(s) at 1.5×").arg(count));
    EXPECT_FALSE(answer["note"]);
    EXPECT_EQ(undo(), QStringLiteral("Auto zoom"));
}

TEST_F(ItemToolsTest, AutoZoomOffRemovesOnlyAutoZooms)
{
    change([](Project& project) {
        project.autoZoom.enabled = true;
        project.zooms = {manualZoom(0.1, 0.5), manualZoom(1, 2, true)};
    });
    const JSONValue answer = ok(QStringLiteral("auto_zoom"), {{"enabled", false}});
    EXPECT_EQ(string(answer, "summary"), QStringLiteral("Auto zoom off"));
    EXPECT_EQ(number(answer, "autoZooms"), 0);
    EXPECT_FALSE(answer["note"]);
    const Project after = project();
    EXPECT_FALSE(after.autoZoom.enabled);
    ASSERT_EQ(after.zooms.size(), 1u);
    EXPECT_FALSE(after.zooms[0].isAuto);
    EXPECT_EQ(undo(), QStringLiteral("Auto zoom off"));
}

TEST_F(ItemToolsTest, AutoZoomNotesWhyNothingWasMade)
{
    // A manual zoom over the whole timeline leaves no room.
    change([](Project& project) { project.zooms = {manualZoom(0, 5)}; });
    JSONValue answer = ok(QStringLiteral("auto_zoom"), {{"intensity", 2}});
    EXPECT_EQ(number(answer, "autoZooms"), 0);
    EXPECT_EQ(string(answer, "note"),
              QStringLiteral("No auto zooms were added: they would overlap the existing manual zooms. Remove those "
                             "(remove_zoom) to let auto zoom cover these moments."));
    EXPECT_EQ(string(answer, "summary"), QStringLiteral("Auto zoom on: 0 zoom(s) at 2×"));
    EXPECT_DOUBLE_EQ(project().autoZoom.intensity, 2);

    // Only the first 0.4 s of the take are on the timeline, well before the first click.
    change([](Project& project) {
        project.zooms.clear();
        project.clips.front().sourceEnd = 0.4;
    });
    answer = ok(QStringLiteral("auto_zoom"));
    EXPECT_EQ(number(answer, "autoZooms"), 0) << answer.compact().constData();
    EXPECT_EQ(string(answer, "note"),
              QStringLiteral("No clicks were found inside the timeline, so no auto zooms were created."));
}

TEST_F(ItemToolsTest, AutoZoomNeedsEventsToSwitchOn)
{
    change([](Project& project) {
        project.autoZoom.enabled = false;
        project.zooms.clear();
    });
    ASSERT_TRUE(QFile::remove(QDir(bundle_).filePath(QStringLiteral("events.json"))));
    const Project before = project();
    EXPECT_EQ(failure(QStringLiteral("auto_zoom")),
              QStringLiteral("This recording has no click or key events, so there is nothing to auto-zoom on. Add "
                             "zooms with add_zoom."));
    EXPECT_EQ(project(), before);
    // Switching off needs no events.
    EXPECT_EQ(string(ok(QStringLiteral("auto_zoom"), {{"enabled", false}}), "summary"),
              QStringLiteral("No change: Auto zoom off"));
}

TEST_F(ItemToolsTest, AutoZoomMotionSettings)
{
    change([](Project& project) {
        project.autoZoom = AutoZoomSettings{};
        project.autoZoom.enabled = true;
        project.zooms = {manualZoom(4.6, 4.9, true)};
    });

    // Only another motion: the setting alone, no regeneration, auto zoom stays on.
    JSONValue answer = ok(QStringLiteral("auto_zoom"), {{"motion", "Fluid"}});
    EXPECT_EQ(string(answer, "summary"), QStringLiteral("Zoom: fluid motion, camera 1×, snap 25 %"));
    EXPECT_EQ(string(*answer["autoZoom"], "motion"), QStringLiteral("fluid"));
    EXPECT_FALSE(answer["zooms"]);
    Project after = project();
    EXPECT_EQ(after.autoZoom.motion, ZoomMotion::fluid);
    EXPECT_TRUE(after.autoZoom.enabled);
    ASSERT_EQ(after.zooms.size(), 1u);
    EXPECT_DOUBLE_EQ(after.zooms[0].start, 4.6);
    EXPECT_EQ(undo(), QStringLiteral("Zoom motion"));

    // keepZoomedIn changed while on: regenerates (the stale zoom goes). 0.155 prints as 15 %, truncated.
    answer = ok(QStringLiteral("auto_zoom"),
                {{"keepZoomedIn", true}, {"cameraScale", 1.2}, {"snapToEdge", 0.155}, {"motion", "bouncy"}});
    EXPECT_EQ(string(answer, "summary"),
              QStringLiteral("Zoom: bouncy motion, keeps zoomed in, camera 1.2×, snap 15 %"));
    after = project();
    EXPECT_TRUE(after.autoZoom.keepZoomedIn);
    EXPECT_DOUBLE_EQ(after.autoZoom.snapToEdge, 0.155);
    for (const ZoomSegment& zoom : after.zooms) {
        EXPECT_NE(zoom.start, 4.6);
    }

    // Only the motion it already has: nothing changed in the settings, so the regeneration path runs.
    answer = ok(QStringLiteral("auto_zoom"), {{"motion", "bouncy"}});
    EXPECT_TRUE(string(answer, "summary").contains(QStringLiteral("Auto zoom on: ")));
    EXPECT_TRUE(answer["autoZooms"]);
}

} // namespace
} // namespace vorlen
