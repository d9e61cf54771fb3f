/*
 * Runs set_camera, add_camera_scene and remove_camera_scene and checks both the JSON answer and
 * the project they leave behind. A test prepares the project with change() or lay(), runs the tool
 * through ok() or failure(), then reads project(); undo() shows how the edit was recorded. Many
 * tests loop over a table of rows against one shared project. A row therefore either resets the
 * state it depends on or must leave the project exactly as it was, and new rows have to keep to
 * that.
 */
#include "Agent/Tools/CameraAndSoundTools.h"

#include "Agent/Framework/AgentSummary.h"
#include "Agent/Tools/ToolFixture.h"
#include "Base/Coding.h"
#include "Core/Document/CameraScene.h"
#include "Core/Document/CameraSettings.h"
#include "Platform/Vision/PersonSegmenter.h"

#include <QUuid>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace vorlen {
namespace {

using fixtures::text;

// Adds nothing to the shared fixture; the separate class gives the set_camera tests a suite name
// of their own.
class CameraToolTest : public fixtures::CameraAndSoundTest {};

// One call and the change it must cause. `expected` edits a copy of the settings taken before the
// call, so whatever it leaves alone is expected to stay the same.
struct CameraCase {
    const char* name;
    JSONValue::Object arguments;
    std::function<void(CameraSettings&)> expected; // applied to the settings before the call
};

// Whole CameraSettings values are compared, so a row fails for a field changed by mistake as well
// as for one that was not set.
TEST_F(CameraToolTest, EachArgumentChangesItsFieldOnly)
{
    const std::vector<CameraCase> cases{
        {"position clears the dragged anchor",
         {{QStringLiteral("position"), QStringLiteral("  Top Left ")}},
         [](CameraSettings& c) {
             // The input "  Top Left " has outer spaces, capitals and a space where the listed
             // name "top-left" has a hyphen; it must still find the cell.
             c.position = GridPosition::topLeft;
             // Choosing a cell has to drop the dragged anchor that the loop sets up. The other
             // rows don't touch it here, so they expect (0.3, 0.7) to survive.
             c.anchor.reset();
         }},
        {"shape",
         {{QStringLiteral("shape"), QStringLiteral("Circle")}},
         [](CameraSettings& c) { c.shape = CameraShape::circle; }},
        {"NONE removes the border colour",
         {{QStringLiteral("borderColor"), QStringLiteral("NONE")}},
         [](CameraSettings& c) { c.borderHex.reset(); }},
        {"Clear removes the border colour",
         {{QStringLiteral("borderColor"), QStringLiteral("Clear")}},
         [](CameraSettings& c) { c.borderHex.reset(); }},
        {"six digits without hash",
         {{QStringLiteral("borderColor"), QStringLiteral("ff8800")}},
         [](CameraSettings& c) { c.borderHex = QStringLiteral("#FF8800"); }},
        {"three digits are doubled",
         {{QStringLiteral("borderColor"), QStringLiteral("#abc")}},
         [](CameraSettings& c) { c.borderHex = QStringLiteral("#AABBCC"); }},
        {"shadow",
         {{QStringLiteral("shadow"), QStringLiteral("strong")}},
         [](CameraSettings& c) { c.shadow = ShadowLevel::strong; }},
        {"numbers stored as given",
         {{QStringLiteral("size"), 0.8},
          {QStringLiteral("roundness"), 0},
          {QStringLiteral("opacity"), 0.5},
          {QStringLiteral("borderWidth"), 40},
          {QStringLiteral("shadowOpacity"), 0.25},
          {QStringLiteral("margin"), 0.3}},
         [](CameraSettings& c) {
             // Six numbers go in one call, whole ones such as 40 next to fractions such as 0.25,
             // and must arrive without scaling or rounding.
             c.size = 0.8;
             c.roundness = 0;
             c.opacity = 0.5;
             c.borderWidth = 40;
             c.shadowOpacity = 0.25;
             c.margin = 0.3;
         }},
        {"switches",
         {{QStringLiteral("show"), false},
          {QStringLiteral("removeBackground"), true},
          {QStringLiteral("centerOnFace"), true},
          {QStringLiteral("skinSmoothing"), true}},
         [](CameraSettings& c) {
             // The switches are sent with both false and true among them, so a false value must be
             // applied and not taken for a missing argument.
             c.show = false;
             c.removeBackground = true;
             c.centerOnFace = true;
             c.skinSmoothing = true;
         }},
    };
    for (const CameraCase& row : cases) {
        // Starts the row from default settings, then adds an anchor and a border colour. Without
        // these two, the rows that clear them would have nothing to clear and would prove nothing.
        change([](Project& p) {
            p.camera = CameraSettings();
            p.camera.anchor = QPointF(0.3, 0.7);
            p.camera.borderHex = QStringLiteral("#112233");
        });
        // The copy must be made after the reset and before the tool runs; taken later, it would
        // already contain the tool's own change.
        CameraSettings expected = project().camera;
        row.expected(expected);
        const JSONValue answer = ok(QStringLiteral("set_camera"), row.arguments);
        EXPECT_EQ(project().camera, expected) << row.name;
        EXPECT_EQ(string(answer, "summary"), QStringLiteral("Camera updated")) << row.name;
        EXPECT_EQ(member(answer, "changed"), JSONValue(true)) << row.name;
        // Compares with AgentSummary's output for the expected settings, so the answer has to
        // describe the state after the edit, not before it.
        EXPECT_EQ(member(answer, "camera"), AgentSummary::camera(expected)) << row.name;
    }
}

TEST_F(CameraToolTest, SummaryShowsNoBorderColourAsNull)
{
    const JSONValue answer =
        ok(QStringLiteral("set_camera"), {{QStringLiteral("borderColor"), QStringLiteral("none")}});
    // A default JSONValue is null. This checks the value literally, whereas the test above
    // compares with AgentSummary's own output and would accept whatever form it gives.
    EXPECT_EQ(member(member(answer, "camera"), "borderColor"), JSONValue());
}

TEST_F(CameraToolTest, RepeatingTheSettingsChangesNothing)
{
    // The size is read back from the project, so the test holds whatever the default is. A call
    // that changes nothing still succeeds: it says so in the summary prefix and in `changed`.
    const JSONValue answer = ok(QStringLiteral("set_camera"),
                                {{QStringLiteral("show"), true}, {QStringLiteral("size"), project().camera.size}});
    EXPECT_EQ(string(answer, "summary"), QStringLiteral("No change: Camera updated"));
    EXPECT_EQ(member(answer, "changed"), JSONValue(false));
}

TEST_F(CameraToolTest, ArgumentErrorsChangeNothing)
{
    // `message` may be a fragment: some rows give the full sentence, others just the argument's
    // name. A null argument counts as not passed, so {show: null} gets the same error as {}. The
    // colour row adds a valid `mirror` to show that one bad argument stops the whole call.
    const struct {
        const char* name;
        JSONValue::Object arguments;
        const char* message;
    } cases[] = {
        {"nothing",
         {},
         "Invalid argument: pass at least one of: show, position, size, shape, roundness, opacity, borderColor, "
         "borderWidth, shadow, shadowOpacity, mirror, removeBackground, centerOnFace, skinSmoothing, margin"},
        {"only null", {{QStringLiteral("show"), JSONValue()}}, "Invalid argument: pass at least one of: show"},
        {"unknown cell",
         {{QStringLiteral("position"), QStringLiteral("upper-left")}},
         "Invalid argument: 'position' must be one of top-left, top, top-right, left, center, right, bottom-left, "
         "bottom, bottom-right"},
        {"not a colour",
         {{QStringLiteral("borderColor"), QStringLiteral("blue")}, {QStringLiteral("mirror"), true}},
         "Invalid argument: 'borderColor' must be a hex color like #1C1C1E or #000000AA (got \"blue\")"},
        {"shadow radius is not offered", {{QStringLiteral("shadowRadius"), 4}}, "shadowRadius"},
        {"size below its range", {{QStringLiteral("size"), 0.01}}, "size"},
    };
    // Taken once for the whole table, because no row may change the project.
    const Project before = project();
    for (const auto& row : cases) {
        const QString message = failure(QStringLiteral("set_camera"), row.arguments);
        EXPECT_TRUE(message.contains(QString::fromUtf8(row.message))) << row.name << ": " << text(message);
        EXPECT_EQ(project(), before) << row.name;
    }
}

TEST_F(CameraToolTest, WarnsWhenShownWithoutACameraFile)
{
    const struct {
        const char* name;
        // Takes effect only when `withRecording` is true, since the file name is stored in the
        // recording.
        std::optional<QString> cameraFile;
        bool withRecording;
        bool show;
        bool warns;
    } cases[] = {
        {"no recording, shown", std::nullopt, false, true, true},
        {"no camera file, shown", std::nullopt, true, true, true},
        {"no camera file, hidden", std::nullopt, true, false, false},
        {"camera file, shown", QStringLiteral("camera.mov"), true, true, false},
    };
    for (const auto& row : cases) {
        // Clears the recording first, so that a row without one does not inherit it from the row
        // before.
        change([&row](Project& p) {
            p.recording.reset();
            if (row.withRecording) {
                p.recording = RecordingInfo(640, 360, QRectF(0, 0, 640, 360), kSeconds);
                p.recording->cameraFile = row.cameraFile;
            }
        });
        const JSONValue answer = ok(QStringLiteral("set_camera"), {{QStringLiteral("show"), row.show}});
        // Indexing the answer gives a pointer, null when there is no warning. The warning depends
        // on both the call and the project: shown without a camera file warns, hidden without one
        // does not.
        EXPECT_EQ(answer["warning"] != nullptr, row.warns) << row.name;
        if (row.warns) {
            EXPECT_EQ(string(answer, "warning"),
                      QStringLiteral("This recording has no camera track, so the bubble is not drawn."));
        }
        EXPECT_EQ(project().camera.show, row.show) << row.name << ": the edit stands either way";
    }
}

TEST_F(CameraToolTest, SaysBackgroundRemovalDoesNothingWithoutTheModel)
{
    // With a camera file in place, the missing-track warning from the test above does not apply,
    // so the warning checked here is the one about the model.
    change([](Project& p) {
        p.recording = RecordingInfo(640, 360, QRectF(0, 0, 640, 360), kSeconds);
        p.recording->cameraFile = QStringLiteral("camera.mov");
    });
    const JSONValue answer = ok(QStringLiteral("set_camera"), {{QStringLiteral("removeBackground"), true}});
    EXPECT_TRUE(project().camera.removeBackground) << "the setting is kept for when a model can run";
    // Whether a model is available depends on the machine running the test, so both outcomes are
    // accepted, each with its own answer.
    if (PersonSegmenter::isModelAvailable()) {
        EXPECT_EQ(answer["warning"], nullptr);
    } else {
        EXPECT_TRUE(string(answer, "warning").contains(QStringLiteral("background removal is not available")));
    }
    // Switching removal off needs no model, so no warning is expected on either kind of machine.
    const JSONValue off = ok(QStringLiteral("set_camera"), {{QStringLiteral("removeBackground"), false}});
    EXPECT_EQ(off["warning"], nullptr);
}

TEST_F(CameraToolTest, IsOneUndoStep)
{
    const CameraSettings before = project().camera;
    // Two fields change in one call. If they were recorded as two steps, the single undo below
    // would leave one of them changed and the comparison would fail.
    ok(QStringLiteral("set_camera"),
       {{QStringLiteral("shape"), QStringLiteral("wide")}, {QStringLiteral("opacity"), 0.2}});
    EXPECT_EQ(undo(), QStringLiteral("Camera"));
    EXPECT_EQ(project().camera, before);
}

// ---- Camera scenes

struct Span {
    double start;
    double end;
    // Old scenes default to cameraOnly while add() defaults to screen_only; the overlap test
    // relies on this difference to tell the new scene from the old ones.
    CameraScene::Layout layout = CameraScene::Layout::cameraOnly;
};

class CameraSceneToolTest : public fixtures::CameraAndSoundTest {
protected:
    // Replaces the project's whole scene list, in the order given, and returns the same scenes so
    // that a test can compare ids by their index in `spans`. An empty list clears the scenes.
    std::vector<CameraScene> lay(const std::vector<Span>& spans)
    {
        std::vector<CameraScene> scenes;
        for (const Span& span : spans) {
            scenes.emplace_back(span.start, span.end, span.layout);
        }
        change([&scenes](Project& p) { p.scenes = scenes; });
        return scenes;
    }

    // Adds a scene through the tool itself, with times in seconds, and expects success. Calls
    // meant to fail use failure() instead.
    JSONValue add(double start, double end, const QString& layout = QStringLiteral("screen_only"))
    {
        return ok(QStringLiteral("add_camera_scene"),
                  {{QStringLiteral("start"), start}, {QStringLiteral("end"), end}, {QStringLiteral("layout"), layout}});
    }
};

TEST_F(CameraSceneToolTest, OverlappedScenesAreCutBack)
{
    using L = CameraScene::Layout;
    // Each expected scene: its span, its layout and where its id comes from (an old scene's index, -1 the new
    // scene, -2 a fresh id).
    struct Expected {
        double start;
        double end;
        L layout;
        // The part left before the new scene keeps the old id. The part left after it gets a fresh
        // one, even when nothing remains in front: 5 to 6.06 cut at 6 leaves 6 to 6.06 with a new
        // id. For -1 the id is not compared; the layout identifies that scene.
        int idFrom;
    };
    // In the split row, 0 to 10 with 4 to 6 laid over it becomes 0 to 4, 4 to 6 and 6 to 10. In
    // the last row the old scene 3 to 3 has no length, yet it stays, because it touches the new
    // scene without overlapping and so is not a remnant.
    const struct {
        const char* name;
        std::vector<Span> old;
        double start;
        double end;
        std::vector<Expected> expected;
    } cases[] = {
        {"a contained scene is dropped", {{2, 4}}, 1, 5, {{1, 5, L::screenOnly, -1}}},
        {"a containing scene is split in three",
         {{0, 10}},
         4,
         6,
         {{0, 4, L::cameraOnly, 0}, {4, 6, L::screenOnly, -1}, {6, 10, L::cameraOnly, -2}}},
        // Remnants of exactly 0.05 s are dropped; 0.06 s stays.
        {"short remnants are dropped", {{0.95, 3}, {5, 6.05}}, 1, 6, {{1, 6, L::screenOnly, -1}}},
        {"remnants above 0.05 s stay",
         {{0.94, 3}, {5, 6.06}},
         1,
         6,
         {{0.94, 1, L::cameraOnly, 0}, {1, 6, L::screenOnly, -1}, {6, 6.06, L::cameraOnly, -2}}},
        {"touching scenes stay",
         {{0, 2}, {4, 6}},
         2,
         4,
         {{0, 2, L::cameraOnly, 0}, {2, 4, L::screenOnly, -1}, {4, 6, L::cameraOnly, 1}}},
        {"sorted by start; an equal start keeps the old scene first",
         {{6, 7}, {3, 3}},
         3,
         5,
         {{3, 3, L::cameraOnly, 1}, {3, 5, L::screenOnly, -1}, {6, 7, L::cameraOnly, 0}}},
    };
    for (const auto& row : cases) {
        // Lays the row's scenes afresh, so the result of one row does not feed the next.
        const std::vector<CameraScene> old = lay(row.old);
        const JSONValue answer = add(row.start, row.end);
        const std::vector<CameraScene> scenes = project().scenes;
        // Stops here on a wrong count, because the loop below indexes `expected` by the scene's
        // position.
        ASSERT_EQ(scenes.size(), row.expected.size()) << row.name;
        QUuid newID;
        for (const CameraScene& scene : scenes) {
            // The old scenes in this table are cameraOnly and add() asks for screen_only, so the
            // layout picks out the new scene.
            if (scene.layout == L::screenOnly) {
                newID = scene.id;
            }
        }
        for (size_t i = 0; i < scenes.size(); ++i) {
            const Expected& want = row.expected[i];
            EXPECT_NEAR(scenes[i].start, want.start, 1e-9) << row.name << " #" << i;
            EXPECT_NEAR(scenes[i].end, want.end, 1e-9) << row.name << " #" << i;
            EXPECT_EQ(scenes[i].layout, want.layout) << row.name << " #" << i;
            if (want.idFrom >= 0) {
                EXPECT_EQ(scenes[i].id, old[static_cast<size_t>(want.idFrom)].id) << row.name << " #" << i;
            } else if (want.idFrom == -2) {
                for (const CameraScene& before : old) {
                    EXPECT_NE(scenes[i].id, before.id) << row.name << " #" << i << " has a fresh id";
                }
                // Being unlike the old ids is not enough: the remnant must not share the id of the
                // scene that cut it either, or an id would name two scenes.
                EXPECT_NE(scenes[i].id, newID) << row.name;
            }
        }
        const JSONValue* listed = answer["scenes"];
        ASSERT_TRUE(listed && listed->arrayValue()) << row.name;
        ASSERT_EQ(listed->arrayValue()->size(), scenes.size()) << row.name;
        for (size_t i = 0; i < scenes.size(); ++i) {
            const JSONValue& entry = (*listed->arrayValue())[i];
            // The index reported must be the scene's place in the stored list, since
            // remove_camera_scene accepts that number.
            EXPECT_EQ(number(entry, "index"), double(i)) << row.name;
            EXPECT_EQ(string(entry, "id"), uuidText(scenes[i].id)) << row.name;
            EXPECT_EQ(string(entry, "layout"), scenes[i].layout == L::screenOnly ? "screen_only" : "camera_only");
        }
    }
}

TEST_F(CameraSceneToolTest, AnswerNamesTheLayoutAndTimes)
{
    // "Camera Only" is accepted as camera_only, and the answer uses the latter form. Times in the
    // summary are minutes, seconds and hundredths, so 9.5 reads 0:09.50.
    const JSONValue answer = add(5, 9.5, QStringLiteral("Camera Only"));
    EXPECT_EQ(string(answer, "summary"), QStringLiteral("camera_only from 0:05.00 to 0:09.50"));
    EXPECT_EQ(member(answer, "changed"), JSONValue(true));
    const JSONValue& first = (*member(answer, "scenes").arrayValue())[0];
    EXPECT_EQ(number(first, "start"), 5);
    EXPECT_EQ(number(first, "end"), 9.5);
    EXPECT_EQ(project().scenes.front().layout, CameraScene::Layout::cameraOnly);
    EXPECT_EQ(undo(), QStringLiteral("Camera scene"));
    EXPECT_TRUE(project().scenes.empty());
}

TEST_F(CameraSceneToolTest, EndJustPastTheTimelineIsClamped)
{
    // An end 0.0005 s past the timeline is accepted and stored as exactly kSeconds; the next test
    // shows that half a second past is refused.
    add(8, kSeconds + 0.0005);
    ASSERT_EQ(project().scenes.size(), 1u);
    EXPECT_DOUBLE_EQ(project().scenes.front().end, kSeconds);
}

TEST_F(CameraSceneToolTest, BadRangesAndLayoutsAreRefused)
{
    // Rows with a bad range carry the valid layout "pip", so the range is what gets refused. In
    // the clamped row 10.0005 becomes 10 first, which leaves 0.1 s after 9.9, below the 0.2 s
    // minimum.
    const struct {
        const char* name;
        JSONValue start;
        JSONValue end;
        JSONValue layout;
        const char* message;
    } cases[] = {
        {"end past the timeline", 1, 10.5, "pip", "Invalid argument: 'end' = 10.5 s is outside the timeline (0…10 s)"},
        {"start past the timeline", 11, 12, "pip", "Invalid argument: 'start' = 11 s is outside the timeline (0…10 s)"},
        // The clamped end is what the message shows.
        {"clamped range too short", 9.9, 10.0005, "pip",
         "Invalid argument: 'end' must be at least 0.2 s after 'start' (got 9.9…10)"},
        {"end before start", 4, 3, "pip", "Invalid argument: 'end' must be at least 0.2 s after 'start' (got 4…3)"},
        {"negative start", -1, 3, "pip", "start"},
        {"unknown layout", 1, 3, "fullscreen", "layout"},
        {"missing layout", 1, 3, JSONValue(), "layout"},
    };
    // Gives the project a scene to lose: a refused call such as -1 to 3 must not have cut back or
    // dropped it before failing.
    lay({{0, 1}});
    const Project before = project();
    for (const auto& row : cases) {
        JSONValue::Object arguments{{QStringLiteral("start"), row.start}, {QStringLiteral("end"), row.end}};
        // A null layout in the table means the argument is left out of the call, not sent as null.
        if (!row.layout.isNull()) {
            arguments[QStringLiteral("layout")] = row.layout;
        }
        const QString message = failure(QStringLiteral("add_camera_scene"), arguments);
        EXPECT_TRUE(message == QString::fromUtf8(row.message) || message.contains(QString::fromUtf8(row.message)))
            << row.name << ": " << text(message);
        EXPECT_EQ(project(), before) << row.name;
    }
}

TEST_F(CameraSceneToolTest, RemovesOneOrAll)
{
    const std::vector<CameraScene> old = lay({{0, 1}, {2, 3}, {4, 5}});
    // The id is sent in lower case to show that case does not matter, and all=false beside it must
    // count as not asking for everything.
    JSONValue answer = ok(QStringLiteral("remove_camera_scene"),
                          {{QStringLiteral("id"), uuidText(old[2].id).toLower()}, {QStringLiteral("all"), false}});
    EXPECT_EQ(string(answer, "summary"), QStringLiteral("Removed 1 scene(s)"));
    // Index 0 is now the scene from 0 to 1, and removing it leaves old[1] as the one scene that
    // was never named.
    answer = ok(QStringLiteral("remove_camera_scene"), {{QStringLiteral("index"), 0}});
    ASSERT_EQ(project().scenes.size(), 1u);
    EXPECT_EQ(project().scenes.front().id, old[1].id);

    lay({{0, 1}, {2, 3}});
    answer = ok(QStringLiteral("remove_camera_scene"), {{QStringLiteral("all"), true}});
    EXPECT_EQ(string(answer, "summary"), QStringLiteral("Removed 2 scene(s)"));
    EXPECT_TRUE(project().scenes.empty());
    // Removing both scenes is one undo step, so a single undo brings back two.
    EXPECT_EQ(undo(), QStringLiteral("Remove scene"));
    EXPECT_EQ(project().scenes.size(), 2u);

    // Removing everything from an empty list succeeds and reports no change, while asking for an
    // index in an empty list is an error, as the next test shows.
    lay({});
    answer = ok(QStringLiteral("remove_camera_scene"), {{QStringLiteral("all"), true}});
    EXPECT_EQ(string(answer, "summary"), QStringLiteral("No change: Removed 0 scene(s)"));
    EXPECT_EQ(member(answer, "changed"), JSONValue(false));
}

TEST_F(CameraSceneToolTest, RemoveNamesTheMissingScene)
{
    const QString stranger = uuidText(QUuid::createUuid());
    // Runs before lay(), while the project has no scenes. The empty list has its own message, as
    // there is no valid range to quote.
    EXPECT_EQ(failure(QStringLiteral("remove_camera_scene"), {{QStringLiteral("index"), 0}}),
              QStringLiteral("Invalid argument: there are no scenes"));
    lay({{0, 1}, {2, 3}});
    // With two scenes the valid indexes are 0 and 1, so 2 is the first one out of range. Passing
    // all=false names no scene and gets the same error as passing nothing.
    const struct {
        JSONValue::Object arguments;
        QString message;
    } cases[] = {
        {{{QStringLiteral("id"), stranger}}, QStringLiteral("No scene with id %1.").arg(stranger)},
        {{{QStringLiteral("index"), 2}}, QStringLiteral("Invalid argument: scene index 2 is out of range (0…1)")},
        {{{QStringLiteral("all"), false}},
         QStringLiteral("Invalid argument: pass the scene 'index' (0-based) or 'id'")},
        {{}, QStringLiteral("Invalid argument: pass the scene 'index' (0-based) or 'id'")},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(failure(QStringLiteral("remove_camera_scene"), row.arguments), row.message);
    }
    // The rows share one list, so a count of two after the loop shows that none of the refused
    // calls removed a scene.
    EXPECT_EQ(project().scenes.size(), 2u);
}

} // namespace
} // namespace vorlen
