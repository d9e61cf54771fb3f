/*
 * Checks the editor state that surrounds the project: window defaults, the filmstrip preference,
 * selections, the fit token, status messages and the preview's render size. The harness supplies
 * the model, a player and a virtual clock, so the message tests move time forward themselves and
 * never sleep. Message timing and render sizes are tables, one row per case, with the row's name
 * becoming part of the test name. Two tests need no model at all, since they only decode
 * enumerations or compare selections.
 */
#include "Core/Settings/Prefs.h"
#include "Editor/Model/EditorFixtures.h"

#include <gtest/gtest.h>

namespace vorlen {
namespace {

using editor_fixtures::EditorHarness;
using editor_fixtures::recordedProject;

// Pins the values a freshly opened window shows. The harness's default project lasts 10 s, and
// opening it must not mark it as changed.
TEST(EditorStateTest, NewModelStartsWithTheWindowDefaults)
{
    EditorHarness harness;
    const EditorModel& model = harness.open();
    EXPECT_EQ(model.visibleLanes(), (QSet<QString>{"captions", "zoom", "camera", "markers", "keys", "shield"}));
    EXPECT_FALSE(model.visibleLanes().contains("overlays"));
    EXPECT_EQ(model.inspectorTab(), InspectorTab::background);
    EXPECT_EQ(model.tool(), TimelineTool::select);
    EXPECT_TRUE(model.snapping());
    EXPECT_TRUE(model.showFilmstrip());
    EXPECT_DOUBLE_EQ(model.pixelsPerSecond(), 12);
    EXPECT_DOUBLE_EQ(model.previewFitScale(), 0.5);
    EXPECT_EQ(model.previewQuality(), PreviewQuality::automatic);
    EXPECT_EQ(model.layoutPreset(), 1);
    EXPECT_FALSE(model.isPlaying());
    EXPECT_FALSE(model.isDirty());
    EXPECT_DOUBLE_EQ(model.duration(), 10);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(model.selection()));
    // Asserted because the next line dereferences the optional.
    ASSERT_TRUE(model.projectWhenOpened());
    EXPECT_EQ(*model.projectWhenOpened(), model.project());
}

// The preference is written before open() because the model reads it then; a later write does not
// reach a model that is already open.
TEST(EditorStateTest, FilmstripPreferenceIsReadOnceAtOpening)
{
    EditorHarness harness;
    ASSERT_TRUE(Prefs::set(Prefs::showFilmstrips, false).has_value());
    const EditorModel& model = harness.open();
    EXPECT_FALSE(model.showFilmstrip());
    ASSERT_TRUE(Prefs::set(Prefs::showFilmstrips, true).has_value());
    EXPECT_FALSE(model.showFilmstrip());
}

// A project without a recording still opens. Its source size falls back to 1920 × 1080 so the
// canvas can be computed, while the build error is set and the player gets no item.
TEST(EditorStateTest, ProjectWithoutRecordingHasFullHDSource)
{
    Project project(QStringLiteral("No take"));
    project.canvas = CanvasSettings();
    EditorHarness harness(project);
    const EditorModel& model = harness.open();
    EXPECT_EQ(model.sourceSize(), QSizeF(1920, 1080));
    EXPECT_EQ(model.canvasSize(), project.canvas.size(QSizeF(1920, 1080)));
    EXPECT_EQ(model.buildError(), QStringLiteral("Project has no recording"));
    EXPECT_FALSE(harness.player->hasCurrentItem());
}

// Raw values and titles are separate: a tab's title does not decode, and matching is
// case-sensitive, so "Auto" decodes and "auto" does not.
TEST(EditorStateTest, EnumerationsDecodeOnlyTheirRawValues)
{
    EXPECT_EQ(inspectorTab(QStringLiteral("shield")), InspectorTab::shield);
    EXPECT_EQ(inspectorTab(QStringLiteral("Secret Shield")), std::nullopt);
    EXPECT_EQ(title(InspectorTab::shield), QStringLiteral("Secret Shield"));
    // The round trip covers each listed tab, so a raw value that fails to decode back shows up
    // here.
    for (const InspectorTab tab : kAllInspectorTabs) {
        EXPECT_EQ(inspectorTab(rawValue(tab)), tab);
    }
    EXPECT_EQ(previewQuality(QStringLiteral("Auto")), PreviewQuality::automatic);
    EXPECT_EQ(previewQuality(QStringLiteral("auto")), std::nullopt);
}

// The order of clip ids does not matter, but the kind of selection does: the same id as a clip and
// as a zoom is not equal.
TEST(EditorStateTest, ClipSelectionsCompareAsSets)
{
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    EXPECT_EQ(EditorSelection(ClipsSelection{{a, b}}), EditorSelection(ClipsSelection{{b, a}}));
    EXPECT_NE(EditorSelection(ClipsSelection{{a}}), EditorSelection(ZoomSelection{a}));
}

// A fit request carries no other data, so a fresh id is what lets two requests in a row both count
// as changes.
TEST(EditorStateTest, EveryFitRequestIsANewToken)
{
    EditorHarness harness;
    EditorModel& model = harness.open();
    int announced = 0;
    // The comparison adds 1 for the token's field and 0 for any other, so unrelated changes do not
    // disturb the count.
    QObject::connect(&model, &EditorModel::changed,
                     [&](EditorModel::Field field) { announced += field == EditorModel::Field::fitTimelineToken; });
    const QUuid first = model.fitTimelineToken();
    model.requestFitTimeline();
    const QUuid second = model.fitTimelineToken();
    model.requestFitTimeline();
    EXPECT_NE(first, second);
    EXPECT_NE(second, model.fitTimelineToken());
    EXPECT_EQ(announced, 2);
}

// Status messages: a script of flashes and direct messages at virtual times, and what shows at given times.
struct FlashStep {
    // Seconds since the start of the script, not since the previous step. Steps must be in
    // ascending order, because the test advances the clock by the difference.
    double at;
    const char* flash;  // flashed, or nullptr
    const char* direct; // set directly, or nullptr
};
struct FlashCase {
    const char* name;
    std::vector<FlashStep> steps;
    double checkAt;
    // No value means that no message is showing.
    std::optional<QString> expected;
};

class EditorFlashTest : public testing::TestWithParam<FlashCase> {};

TEST_P(EditorFlashTest, ShowsTheNewestMessageForItsTime)
{
    EditorHarness harness;
    EditorModel& model = harness.open();
    double now = 0;
    for (const FlashStep& step : GetParam().steps) {
        // The clock takes an interval. Steps at 0 and 1 with a check at 2.3 advance it by 0, 1 and
        // 1.3.
        harness.clock->advance(step.at - now);
        now = step.at;
        if (step.flash) {
            model.flash(QString::fromUtf8(step.flash));
        }
        if (step.direct) {
            model.setStatusMessage(QString::fromUtf8(step.direct));
        }
    }
    harness.clock->advance(GetParam().checkAt - now);
    EXPECT_EQ(model.statusMessage(), GetParam().expected);
}

// A flash lasts 1.4 s, and its timer clears the message only if the text showing is still its own.
// The comparison is by text, which is why a repeated "Undo" goes with the first timer. Direct
// messages have no timer. In the last row the flash at 5 is gone by 6.4, and the message it
// replaced does not come back.
INSTANTIATE_TEST_SUITE_P(
    Rows, EditorFlashTest,
    testing::Values(
        FlashCase{"clearedAfterItsTime", {{0, "Undo", nullptr}}, 1.4, std::nullopt},
        FlashCase{"shownJustBefore", {{0, "Undo", nullptr}}, 1.39, QStringLiteral("Undo")},
        // The first timer finds "Redo" at 1.4 and leaves it; the second clears it at 2.4.
        FlashCase{"laterMessageOutlivesFirstTimer",
                  {{0, "Undo", nullptr}, {1, "Redo", nullptr}},
                  2.3,
                  QStringLiteral("Redo")},
        FlashCase{"laterMessageClearedByItsOwnTimer", {{0, "Undo", nullptr}, {1, "Redo", nullptr}}, 2.4, std::nullopt},
        // Same text twice: the first call's timer finds it at 1.4 and clears it.
        FlashCase{"sameTextClearedByFirstTimer", {{0, "Undo", nullptr}, {1, "Undo", nullptr}}, 1.4, std::nullopt},
        FlashCase{"directMessageStays",
                  {{0, nullptr, "Save failed: disk full"}},
                  60,
                  QStringLiteral("Save failed: disk full")},
        FlashCase{"flashReplacesDirectMessage",
                  {{0, nullptr, "Save failed: disk full"}, {5, "Undo", nullptr}},
                  6.4,
                  std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

struct RenderSizeCase {
    const char* name;
    QSizeF canvas;
    PreviewQuality quality;
    QSizeF expected;
};

class PreviewRenderSizeTest : public testing::TestWithParam<RenderSizeCase> {};

// Both sides must come out as whole even numbers, whatever the scale.
TEST_P(PreviewRenderSizeTest, ScalesTheCanvasToEvenSides)
{
    EXPECT_EQ(previewRenderSize(GetParam().canvas, GetParam().quality), GetParam().expected);
}

// The automatic quality brings canvases 3840 and 3024 wide down to 1920 but does not enlarge one
// of 1280. Fractions are dropped before the side is made even. A zero or infinite side cannot be
// scaled, so the result is the smallest even size, 2 × 2.
INSTANTIATE_TEST_SUITE_P(
    Rows, PreviewRenderSizeTest,
    testing::Values(RenderSizeCase{"uhdAuto", {3840, 2160}, PreviewQuality::automatic, {1920, 1080}},
                    // 1964 × 1920/3024 = 1246.98: truncated to 1246, already even.
                    RenderSizeCase{"retinaAuto", {3024, 1964}, PreviewQuality::automatic, {1920, 1246}},
                    // 1366 / 4 = 341.5 → 341 → 340; 768 / 4 = 192.
                    RenderSizeCase{"laptopQuarter", {1366, 768}, PreviewQuality::quarter, {340, 192}},
                    RenderSizeCase{"fullHDHalf", {1920, 1080}, PreviewQuality::half, {960, 540}},
                    RenderSizeCase{"smallAutoKeepsSize", {1280, 720}, PreviewQuality::automatic, {1280, 720}},
                    RenderSizeCase{"uhdFull", {3840, 2160}, PreviewQuality::full, {3840, 2160}},
                    RenderSizeCase{"zeroSide", {0, 1080}, PreviewQuality::automatic, {2, 2}},
                    RenderSizeCase{"infiniteSide", {qInf(), 1080}, PreviewQuality::full, {2, 2}}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace vorlen
