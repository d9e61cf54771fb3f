/*
 * Checks the tools that set the canvas, background, screen style and cursor, and the one that
 * lists backgrounds. Each fixture test works on its own copy of a shared demo bundle and compares
 * project.json before and after a call. Two tables cover most cases: refusals, which must leave
 * the file and its history untouched, and edits, which must change exactly the listed fields and
 * be undone in one step. The remaining tests cover sequences of calls, image files, missing cursor
 * data and the list of backgrounds.
 */
#include "Agent/Tools/StyleTools.h"

#include "Agent/Context/AgentContext.h"
#include "Agent/Context/HeadlessAgentHost.h"
#include "Agent/Framework/AgentSummary.h"
#include "Agent/Framework/AgentToolbox.h"
#include "Agent/Tools/DemoBundle.h"
#include "Agent/Tools/RunTool.h"
#include "Core/Bundle/ProjectBundle.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <string>

namespace vorlen {
namespace {

using fixtures::runTool;
using fixtures::text;

// The demo is made once and shared, so tests must change only the copy at bundle_. original_ is
// read back from that copy, which means later comparisons are between projects that both came from
// disk.
class LookStyleToolsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Checked first because a demo that could not be made has an empty bundle path, and
        // copyFolder refuses an empty source.
        ASSERT_TRUE(fixtures::looksDemo().isValid());
        bundle_ = fixtures::looksDemo().copyInto(root_, QStringLiteral("Copy.vorlen"));
        original_ = load();
    }

    Project load() const { return fixtures::loadProject(bundle_); }

    std::shared_ptr<AgentContext> context() const
    {
        // Asks the host for a context separately from the tool call, so a test can look at the
        // undo history that the call left with the bundle.
        AgentResult<std::shared_ptr<AgentContext>> made = HeadlessAgentHost::shared().context(bundle_);
        EXPECT_TRUE(made.has_value());
        return made ? made.value() : nullptr;
    }

    AgentResult<ToolOutput> run(const QString& tool, JSONValue::Object arguments) const
    {
        // Assignment replaces a project passed by the caller, so every call through this helper
        // works on the copy.
        arguments[QStringLiteral("project")] = bundle_;
        return runTool(tool, JSONValue(std::move(arguments)));
    }

    // A 40 × 30 picture in the test's folder.
    QString writePicture(const QString& name) const
    {
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        const QString path = QDir(root_.path()).filePath(name);
        // The format is named explicitly, so the content is PNG whatever extension the name has.
        EXPECT_TRUE(picture.save(path, "PNG"));
        return path;
    }

    // Removes the recorded events from the copy alone, which turns it into a recording without
    // cursor data. The shared demo keeps its file.
    void removeEvents() const { ASSERT_TRUE(QFile::remove(QDir(bundle_).filePath(QStringLiteral("events.json")))); }

    QTemporaryDir root_;
    QString bundle_;
    Project original_{QString()};
};

TEST(LookStyleToolsCatalogueTest, EntriesInOrderWithTheirKindsAndProjectNeeds)
{
    // The order matters beyond this test: the crop test below picks its tool by index, and the
    // check at the end expects these tools in the same order at the start of styleTools().
    const std::vector<AgentTool> tools = AgentToolbox::makeLookStyleTools();
    const struct {
        const char* name;
        const char* title;
        AgentTool::Kind kind;
        bool needsProject;
    } expected[] = {
        {"set_canvas", "Set canvas", AgentTool::Kind::edit, true},
        {"set_background", "Set background", AgentTool::Kind::edit, true},
        {"list_backgrounds", "List backgrounds", AgentTool::Kind::read, false},
        {"set_screen", "Set screen style", AgentTool::Kind::edit, true},
        {"set_cursor", "Set cursor", AgentTool::Kind::edit, true},
    };
    ASSERT_EQ(tools.size(), std::size(expected));
    for (std::size_t i = 0; i < tools.size(); ++i) {
        EXPECT_EQ(tools[i].name, QString::fromUtf8(expected[i].name));
        EXPECT_EQ(tools[i].title, QString::fromUtf8(expected[i].title));
        EXPECT_EQ(tools[i].kind, expected[i].kind) << expected[i].name;
        EXPECT_EQ(tools[i].needsProject, expected[i].needsProject) << expected[i].name;
        // No argument is required by the schema. A call without any setting is refused later
        // instead, with the "pass at least one of" message seen in the refusal table.
        EXPECT_TRUE(tools[i].required.isEmpty()) << expected[i].name;
        EXPECT_EQ(tools[i].timeout, 60) << expected[i].name;
        EXPECT_FALSE(tools[i].writesFiles) << expected[i].name;
        EXPECT_TRUE(tools[i].run) << expected[i].name;
        EXPECT_FALSE(tools[i].description.contains(QStringLiteral("Mac"))) << expected[i].name;
    }
    // Index 2 is list_backgrounds, the only tool here that reads without a project and takes no
    // arguments.
    EXPECT_TRUE(tools[2].properties.empty());
    // The full style group may hold more tools after these, so only its beginning is compared.
    const std::vector<AgentTool>& style = AgentToolbox::styleTools();
    ASSERT_GE(style.size(), tools.size());
    for (std::size_t i = 0; i < tools.size(); ++i) {
        EXPECT_EQ(style[i].name, tools[i].name);
    }
}

TEST(LookStyleToolsCatalogueTest, CropSchemaNeedsAllFourSidesWithinBounds)
{
    // Index 3 is set_screen in the order checked above. validate() is called directly, so these
    // rows test the schema alone, without a bundle. The whole-frame crop passes although no
    // project is given, so a missing project is not this step's concern.
    const AgentTool screen = AgentToolbox::makeLookStyleTools()[3];
    const struct {
        const char* name;
        JSONValue crop;
        const char* error; // nullptr when the schema accepts it
    } cases[] = {
        {"whole", JSONValue::object({{"x", 0}, {"y", 0}, {"width", 1}, {"height", 1}}), nullptr},
        {"missingHeight", JSONValue::object({{"x", 0}, {"y", 0}, {"width", 1}}), "'crop.height' is required"},
        {"tooNarrow", JSONValue::object({{"x", 0}, {"y", 0}, {"width", 0.01}, {"height", 1}}),
         "'crop.width' must be ≥ 0.05 (got 0.01)"},
        {"strayMember", JSONValue::object({{"x", 0}, {"y", 0}, {"width", 1}, {"height", 1}, {"w", 1}}),
         "unknown field 'crop.w'. Valid fields: height, width, x, y"},
    };
    for (const auto& row : cases) {
        const AgentResult<void> checked = screen.validate({{QStringLiteral("crop"), row.crop}});
        // The continue matters: an accepted row has no error to read below.
        if (!row.error) {
            EXPECT_TRUE(checked.has_value()) << row.name;
            continue;
        }
        ASSERT_FALSE(checked.has_value()) << row.name;
        EXPECT_EQ(checked.error().text, QString::fromUtf8(row.error)) << row.name;
    }
}

// ---- Refusals: every one leaves the project file and its history untouched.

struct RefusalCase {
    // Becomes part of the test's name, so it must be unique in the table and made of letters and
    // digits, as gtest requires.
    const char* name;
    const char* tool;
    // Must be a JSON object, because the test dereferences objectValue(). The project is added by
    // run().
    JSONValue arguments;
    const char* message; // the invalid-argument text
};

class LookStyleRefusalTest : public LookStyleToolsTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(LookStyleRefusalTest, RefusesBeforeAnyChange)
{
    const RefusalCase& row = GetParam();
    QFile file(QDir(bundle_).filePath(QStringLiteral("project.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The raw bytes are compared, not the loaded project, so even a rewrite with equal content but
    // other formatting would be noticed.
    const QByteArray before = file.readAll();
    file.close();

    const AgentResult<ToolOutput> result = run(QString::fromUtf8(row.tool), *row.arguments.objectValue());
    ASSERT_FALSE(result.has_value()) << row.name;
    EXPECT_EQ(result.error().kind, AgentError::Kind::invalidArgument);
    // text() gives a std::string, so this compares the characters and not two pointers.
    EXPECT_EQ(text(result.error().text), row.message);

    // Opening the file again starts reading at its beginning. Without the close and reopen, the
    // second readAll() would continue at the end and return nothing.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    // The file alone would not show a step that was recorded and left without effect, so the
    // history is checked as well.
    EXPECT_FALSE(context()->canUndo());
}

// The message quotes the entry that failed. In the row that uses it the first colour, #fff, is
// valid and the second, #12, has too few digits, so each list entry is checked and not just the
// first.
const char* const kHexColors = "'colors' must be a hex color like #1C1C1E or #000000AA (got \"#12\")";

// A null value counts as not given, so a lone null width is refused like an empty call. Several
// rows pair a valid setting with a bad one, such as padding 0.1 with an unknown gradient or radius
// 4 with a crop outside the recording. They show that everything is checked before anything is
// saved, since the valid half must not reach the file either.
INSTANTIATE_TEST_SUITE_P(
    Rows, LookStyleRefusalTest,
    testing::Values(
        RefusalCase{"canvasOnlyProject", "set_canvas", JSONValue::object(),
                    "pass at least one of: preset, width, height, fitting, position, letterbox"},
        RefusalCase{"canvasNullWidthOnly", "set_canvas", JSONValue::object({{"width", JSONValue()}}),
                    "pass at least one of: preset, width, height, fitting, position, letterbox"},
        RefusalCase{"backgroundOnlyProject", "set_background", JSONValue::object(),
                    "pass at least one of: kind, gradient, wallpaper, color, colors, angle, image, padding, blur"},
        RefusalCase{"screenOnlyProject", "set_screen", JSONValue::object(),
                    "pass at least one of: cornerStyle, radius, shadow, shadowOpacity, deviceMockup, borderWidth, "
                    "borderColor, crop, resetCrop"},
        RefusalCase{"cursorOnlyProject", "set_cursor", JSONValue::object(),
                    "pass at least one of: show, size, smoothing, clickEffect, clickColor, kind, hideWhenIdle, "
                    "idleDelay, loopPosition"},
        RefusalCase{"canvasSizeWithWidePreset", "set_canvas", JSONValue::object({{"preset", "16:9"}, {"width", 1280}}),
                    "width/height need preset \"custom\" (or omit preset)"},
        RefusalCase{"canvasUnknownPosition", "set_canvas",
                    JSONValue::object({{"letterbox", true}, {"position", "upper left"}}),
                    "'position' must be one of top-left, top, top-right, left, center, right, bottom-left, bottom, "
                    "bottom-right (got \"upper left\")"},
        RefusalCase{"backgroundUnknownGradient", "set_background",
                    JSONValue::object({{"padding", 0.1}, {"gradient", "Big Sir"}}),
                    "unknown gradient \"Big Sir\". Available: bigsur, monterey, ventura, sonoma, sequoia, ocean, "
                    "sunset, aurora, midnight, peach, lime, graphite, violet, flamingo, mint, dusk, royal, candy"},
        RefusalCase{"backgroundUnknownWallpaper", "set_background", JSONValue::object({{"wallpaper", "Nowhere"}}),
                    "unknown wallpaper \"Nowhere\" — list_backgrounds shows the wallpapers on this computer"},
        RefusalCase{"backgroundBadColourInList", "set_background",
                    JSONValue::object({{"colors", JSONValue::array({"#fff", "#12"})}}), kHexColors},
        RefusalCase{"backgroundBadColour", "set_background", JSONValue::object({{"color", "red"}}),
                    "'color' must be a hex color like #1C1C1E or #000000AA (got \"red\")"},
        RefusalCase{"backgroundImageKindWithoutPath", "set_background", JSONValue::object({{"kind", "image"}}),
                    "kind image needs 'image' (a file path)"},
        RefusalCase{"backgroundMissingImage", "set_background",
                    JSONValue::object({{"image", "/nonexistent/picture.png"}}),
                    "/nonexistent/picture.png is not a readable image"},
        RefusalCase{"backgroundFolderAsImage", "set_background", JSONValue::object({{"image", "/"}}),
                    "/ is not a readable image"},
        // 0.25 + 0.8 = 1.05 leaves the recording.
        RefusalCase{
            "screenCropOutside", "set_screen",
            JSONValue::object({{"radius", 4},
                               {"crop", JSONValue::object({{"x", 0.25}, {"y", 0}, {"width", 0.8}, {"height", 1}})}}),
            "crop must stay inside the recording (x + width ≤ 1, y + height ≤ 1)"},
        // 0.5 + 0.5002 is beyond the 1.0001 allowance.
        RefusalCase{
            "screenCropJustOutside", "set_screen",
            JSONValue::object({{"crop", JSONValue::object({{"x", 0}, {"y", 0.5}, {"width", 1}, {"height", 0.5002}})}}),
            "crop must stay inside the recording (x + width ≤ 1, y + height ≤ 1)"},
        RefusalCase{"screenBadBorder", "set_screen", JSONValue::object({{"borderColor", "#GGGGGG"}}),
                    "'borderColor' must be a hex color like #1C1C1E or #000000AA (got \"#GGGGGG\")"},
        // "light" is an alias of the shadow table but not in the schema's list.
        RefusalCase{"screenShadowAlias", "set_screen", JSONValue::object({{"shadow", "light"}}),
                    "'shadow' must be one of none, soft, medium, strong (got \"light\")"},
        RefusalCase{"cursorColourWord", "set_cursor", JSONValue::object({{"show", false}, {"clickColor", "none"}}),
                    "'clickColor' must be a hex color like #1C1C1E or #000000AA (got \"none\")"}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- Edits: the change made, the answer, and the undo step.

struct EditCase {
    const char* name;
    const char* tool;
    JSONValue arguments;
    // Lists only the fields that should change. The rest of the expected project stays as in the
    // demo, so a side effect on any other field fails the comparison.
    std::function<void(Project&)> expect; // applied to the project before the call
    const char* summary;
    // The text undo returns for this step, which is separate from the summary in the tool's
    // answer.
    const char* label;
};

class LookStyleEditTest : public LookStyleToolsTest, public testing::WithParamInterface<EditCase> {};

TEST_P(LookStyleEditTest, ChangesOnlyItsGroupAsOneUndoableStep)
{
    const EditCase& row = GetParam();
    Project expected = original_;
    // The expected project is built from the state before the call, so it does not depend on
    // anything the tool returns.
    row.expect(expected);

    const AgentResult<ToolOutput> result = run(QString::fromUtf8(row.tool), *row.arguments.objectValue());
    ASSERT_TRUE(result.has_value()) << text(result.error().description());
    const JSONValue& json = result.value().json;
    EXPECT_EQ(text(*json["summary"]->stringValue()), row.summary);
    EXPECT_EQ(json["changed"]->boolValue(), true);
    EXPECT_EQ(json["live"]->boolValue(), false);
    // Style changes leave the timeline alone, so the duration stays at the demo's 4 s in every
    // row.
    EXPECT_EQ(json["duration"]->doubleValue(), 4);
    EXPECT_TRUE(result.value().images.empty());

    const Project after = load();
    // Compares complete projects, which is what proves that the other groups were not touched.
    EXPECT_EQ(after, expected);
    const QString tool = QString::fromUtf8(row.tool);
    // Each tool returns the settings of its own group under its own key. They are compared with a
    // summary of the saved project, so the answer has to describe what is on disk and not merely
    // repeat the arguments.
    if (tool == QLatin1String("set_canvas")) {
        EXPECT_EQ(*json["canvas"], AgentSummary::canvas(after));
    } else if (tool == QLatin1String("set_background")) {
        EXPECT_EQ(*json["background"], AgentSummary::background(after.background));
    } else if (tool == QLatin1String("set_screen")) {
        EXPECT_EQ(*json["screen"], AgentSummary::screen(after.screen));
    } else {
        EXPECT_EQ(*json["cursor"], AgentSummary::cursor(after.cursor));
    }

    // Undo runs without force, so it would be refused if project.json differed from what the edit
    // recorded. One undo must bring back the original completely, which shows that a call with
    // several settings makes a single step.
    const AgentResult<QString> undone = context()->undo(false);
    ASSERT_TRUE(undone.has_value()) << text(undone.error().text);
    EXPECT_EQ(text(undone.value()), row.label);
    EXPECT_EQ(load(), original_);
}

// Builds the crop argument in the shape the schema asks for, with all four sides present. It also
// serves as the expected value when a test reads the crop from an answer.
JSONValue crop(double x, double y, double width, double height)
{
    return JSONValue::object({{"x", x}, {"y", y}, {"width", width}, {"height", height}});
}

// The arguments are spelled loosely on purpose, in mixed case and with stray spaces, hyphens or
// underscores, while the expected projects hold the stored values. Each row therefore tests how
// the words are read as well as the change itself.
INSTANTIATE_TEST_SUITE_P(
    Rows, LookStyleEditTest,
    testing::Values(
        // The demo's custom sides are 1920 × 1080 until changed; 1081 is rounded down to even.
        EditCase{"canvasOddWidthMakesCustom", "set_canvas", JSONValue::object({{"width", 1081}}),
                 [](Project& p) {
                     // A size without a preset switches the canvas to custom. Only the width is
                     // given, so the height keeps its stored 1080 and the summary reads 1080×1080.
                     p.canvas.preset = AspectPreset::custom;
                     p.canvas.customWidth = 1080;
                 },
                 "Canvas 1080×1080 (custom)", "Canvas"},
        EditCase{"canvasCustomPresetWithSize", "set_canvas",
                 JSONValue::object({{"preset", "custom"}, {"width", 1280}, {"height", 721}}),
                 [](Project& p) {
                     p.canvas.preset = AspectPreset::custom;
                     p.canvas.customWidth = 1280;
                     // Heights are made even like widths: 721 becomes 720.
                     p.canvas.customHeight = 720;
                 },
                 "Canvas 1280×720 (custom)", "Canvas"},
        // Spaces inside the ratio are dropped before the stored words are tried.
        EditCase{"canvasSpacedRatio", "set_canvas",
                 JSONValue::object(
                     {{"preset", "9 : 16"}, {"fitting", "FILL"}, {"position", "Top Left"}, {"letterbox", true}}),
                 [](Project& p) {
                     // The ratio 9:16 is stored as the reels preset, and the summary shows it as
                     // 9:16 again with a 720×1280 frame.
                     p.canvas.preset = AspectPreset::reels;
                     p.canvas.fitting = CanvasFitting::fill;
                     p.canvas.position = GridPosition::topLeft;
                     p.canvas.letterbox = true;
                 },
                 "Canvas 720×1280 (9:16)", "Canvas"},
        // Words the schema accepts after normalising (case, spaces, "_" and "-" aside) are understood alike.
        EditCase{"canvasHyphenatedFitting", "set_canvas",
                 JSONValue::object({{"fitting", "st-retch"}, {"position", "Center"}, {"letterbox", true}}),
                 [](Project& p) {
                     // The position is passed too but is not listed here, because Center is what
                     // the demo already has.
                     p.canvas.fitting = CanvasFitting::stretch;
                     p.canvas.letterbox = true;
                 },
                 "Canvas 1280×720 (16:9)", "Canvas"},
        EditCase{"canvasHyphenatedPreset", "set_canvas", JSONValue::object({{"preset", "Cus-tom"}}),
                 [](Project& p) { p.canvas.preset = AspectPreset::custom; }, "Canvas 1920×1080 (custom)", "Canvas"},
        EditCase{"backgroundGradientSpelledLoosely", "set_background",
                 JSONValue::object({{"gradient", "Mid-Night"}, {"kind", JSONValue()}}),
                 [](Project& p) {
                     // The null kind counts as not given, so the gradient decides the kind.
                     // "Mid-Night" is matched without its hyphen and capitals and stored as the
                     // plain id.
                     p.background.gradientID = QStringLiteral("midnight");
                     p.background.kind = BackgroundKind::gradient;
                 },
                 "Background: gradient", "Background"},
        EditCase{"backgroundColourListMakesCustomGradient", "set_background",
                 JSONValue::object({{"colors", JSONValue::array({"#fff", "000000"})}, {"angle", 90}}),
                 [](Project& p) {
                     // Colours are stored in one form, with a leading # and six or eight capital
                     // digits. Here #fff is doubled to #FFFFFF, and 000000 gains its #. A colour
                     // list also sets the gradient id to custom and the kind to gradient.
                     p.background.customGradient = {QStringLiteral("#FFFFFF"), QStringLiteral("#000000")};
                     p.background.gradientID = QStringLiteral("custom");
                     p.background.gradientAngle = 90;
                     p.background.kind = BackgroundKind::gradient;
                 },
                 "Background: gradient", "Background"},
        EditCase{"backgroundExplicitKindWins", "set_background",
                 JSONValue::object({{"kind", "color"}, {"gradient", "ocean"}}),
                 [](Project& p) {
                     // The named gradient is still stored although the explicit kind keeps it from
                     // being shown, so a later switch to kind gradient would find ocean.
                     p.background.gradientID = QStringLiteral("ocean");
                     p.background.kind = BackgroundKind::color;
                 },
                 "Background: color", "Background"},
        EditCase{"backgroundColoursOverrideNamedGradient", "set_background",
                 JSONValue::object({{"gradient", "ocean"}, {"colors", JSONValue::array({"#111", "#222", "#333"})}}),
                 [](Project& p) {
                     // Given both a name and a list, the list wins: the id becomes custom and
                     // ocean is not stored. Each short colour has its digits doubled, so #123
                     // style input always ends up with six.
                     p.background.customGradient = {QStringLiteral("#111111"), QStringLiteral("#222222"),
                                                    QStringLiteral("#333333")};
                     p.background.gradientID = QStringLiteral("custom");
                     p.background.kind = BackgroundKind::gradient;
                 },
                 "Background: gradient", "Background"},
        EditCase{"backgroundWallpaperByName", "set_background", JSONValue::object({{"wallpaper", "coast"}}),
                 [](Project& p) {
                     // The wallpaper is found by its display name in any case, but the stored
                     // value is its id, as list_backgrounds reports it.
                     p.background.wallpaperID = QStringLiteral("sys:Coast");
                     p.background.kind = BackgroundKind::wallpaper;
                 },
                 "Background: wallpaper", "Background"},
        EditCase{"backgroundSolidColour", "set_background", JSONValue::object({{"color", "#1c1c1e80"}}),
                 [](Project& p) {
                     // All eight digits are kept, so the last pair, 80, survives and only the
                     // letters are changed to capitals.
                     p.background.colorHex = QStringLiteral("#1C1C1E80");
                     p.background.kind = BackgroundKind::color;
                 },
                 "Background: color", "Background"},
        // Padding and blur never pick a kind.
        EditCase{"backgroundPaddingKeepsKind", "set_background", JSONValue::object({{"padding", 0.2}, {"blur", 12.5}}),
                 [](Project& p) {
                     // The summary still says gradient because that is the kind the demo already
                     // had.
                     p.background.padding = 0.2;
                     p.background.blur = 12.5;
                 },
                 "Background: gradient", "Background"},
        EditCase{"backgroundUnderscoredKind", "set_background",
                 JSONValue::object({{"kind", "Wall_paper"}, {"blur", 12.5}}),
                 [](Project& p) {
                     // The underscore is ignored when the word is read. No wallpaper is named, so
                     // the stored wallpaper id stays as it is.
                     p.background.blur = 12.5;
                     p.background.kind = BackgroundKind::wallpaper;
                 },
                 "Background: wallpaper", "Background"},
        EditCase{"backgroundNone", "set_background", JSONValue::object({{"kind", "NONE"}}),
                 [](Project& p) { p.background.kind = BackgroundKind::none; }, "Background: none", "Background"},
        EditCase{"screenQuarterCrop", "set_screen", JSONValue::object({{"crop", crop(0.5, 0.5, 0.5, 0.5)}}),
                 [](Project& p) { p.screen.crop = CGRectCodable(0.5, 0.5, 0.5, 0.5); }, "Screen style updated",
                 "Screen style"},
        // 0.5 + 0.50005 lies within the allowance.
        EditCase{"screenCropWithinAllowance", "set_screen", JSONValue::object({{"crop", crop(0.5, 0, 0.50005, 1)}}),
                 [](Project& p) { p.screen.crop = CGRectCodable(0.5, 0, 0.50005, 1); }, "Screen style updated",
                 "Screen style"},
        EditCase{"screenLook", "set_screen",
                 JSONValue::object({{"cornerStyle", "SQUIRCLE"},
                                    {"radius", 30},
                                    {"shadow", "Strong"},
                                    {"shadowOpacity", 0.3},
                                    {"deviceMockup", true},
                                    {"borderWidth", 2},
                                    {"borderColor", "abc"}}),
                 [](Project& p) {
                     // All seven settings go into one call and must come out as one step. The
                     // colour abc has neither # nor six digits and is stored as #AABBCC.
                     p.screen.cornerStyle = CornerStyle::squircle;
                     p.screen.radius = 30;
                     p.screen.shadow = ShadowLevel::strong;
                     p.screen.shadowOpacity = 0.3;
                     p.screen.deviceMockup = true;
                     p.screen.borderWidth = 2;
                     p.screen.borderHex = QStringLiteral("#AABBCC");
                 },
                 "Screen style updated", "Screen style"},
        EditCase{"cursorLook", "set_cursor",
                 JSONValue::object({{"size", 2.5},
                                    {"smoothing", 0},
                                    {"clickEffect", "Highlight"},
                                    {"clickColor", "#ff0000"},
                                    {"kind", "MACOS"},
                                    {"hideWhenIdle", true},
                                    {"idleDelay", 0.2},
                                    {"loopPosition", true}}),
                 [](Project& p) {
                     p.cursor.size = 2.5;
                     // Zero is a real setting and must not be taken for a missing one. The show
                     // flag is not passed, so it is not listed and has to stay as it was.
                     p.cursor.smoothing = 0;
                     p.cursor.clickEffect = ClickEffect::highlight;
                     p.cursor.clickColorHex = QStringLiteral("#FF0000");
                     p.cursor.kind = CursorKind::macOS;
                     p.cursor.hideWhenIdle = true;
                     p.cursor.idleDelay = 0.2;
                     p.cursor.loopPosition = true;
                 },
                 "Cursor updated", "Cursor"},
        EditCase{"cursorHyphenatedKind", "set_cursor", JSONValue::object({{"kind", "do-t"}, {"clickEffect", "no_ne"}}),
                 [](Project& p) {
                     // Both words are split by a character that is ignored on reading, so "do-t"
                     // is dot and "no_ne" is none.
                     p.cursor.kind = CursorKind::dot;
                     p.cursor.clickEffect = ClickEffect::none;
                 },
                 "Cursor updated", "Cursor"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(LookStyleToolsTest, ResetCropWinsOverACropOfTheSameCall)
{
    // Stores a quarter crop first. Without it the reset would find the full frame already in place
    // and prove nothing.
    ASSERT_TRUE(run(QStringLiteral("set_screen"), {{QStringLiteral("crop"), crop(0, 0, 0.5, 0.5)}}).has_value());
    const AgentResult<ToolOutput> reset =
        run(QStringLiteral("set_screen"),
            {{QStringLiteral("crop"), crop(0.1, 0.1, 0.5, 0.5)}, {QStringLiteral("resetCrop"), true}});
    ASSERT_TRUE(reset.has_value());
    // Neither the new crop at 0.1 nor the stored one remains: the result is the full frame, from
    // 0, 0 with width and height 1.
    EXPECT_EQ(load().screen.crop, CGRectCodable(0, 0, 1, 1));
    EXPECT_EQ(*reset.value().json["screen"]->objectValue()->at(QStringLiteral("crop")).objectValue(),
              *crop(0, 0, 1, 1).objectValue());
    // resetCrop false does nothing by itself.
    const AgentResult<ToolOutput> idle = run(QStringLiteral("set_screen"), {{QStringLiteral("resetCrop"), false}});
    // The call succeeds, so resetCrop false still counts as a setting that was passed and is not
    // refused as an empty call. The summary then carries the "No change" prefix.
    ASSERT_TRUE(idle.has_value());
    EXPECT_EQ(idle.value().json["summary"]->stringValue(), QStringLiteral("No change: Screen style updated"));
}

TEST_F(LookStyleToolsTest, CanvasAnswerDescribesTheOutputFrame)
{
    const AgentResult<ToolOutput> result =
        run(QStringLiteral("set_canvas"), {{QStringLiteral("preset"), QStringLiteral("16:9")},
                                           {QStringLiteral("position"), QStringLiteral("bottom_right")}});
    ASSERT_TRUE(result.has_value()) << text(result.error().description());
    const JSONValue& canvas = *result.value().json["canvas"];
    // The frame size and the recording size are reported separately: the 16:9 preset gives
    // 1280×720 although the source is 320×180. The position comes back in its standard spelling
    // with a hyphen, whatever separator was passed.
    EXPECT_EQ(canvas, JSONValue::object({{"preset", "16:9"},
                                         {"presetTitle", "YouTube / Desktop"},
                                         {"width", 1280},
                                         {"height", 720},
                                         {"fitting", "fit"},
                                         {"position", "bottom-right"},
                                         {"letterbox", false},
                                         {"sourceWidth", 320},
                                         {"sourceHeight", 180}}));
    EXPECT_EQ(result.value().json["summary"]->stringValue(), QStringLiteral("Canvas 1280×720 (16:9)"));
}

TEST_F(LookStyleToolsTest, CustomPresetAloneUsesTheStoredSize)
{
    // The size has to differ from the demo's stored 1920×1080, otherwise the last step could not
    // tell a kept size from the initial one. Switching to auto in between must not erase it.
    ASSERT_TRUE(run(QStringLiteral("set_canvas"), {{QStringLiteral("width"), 640}, {QStringLiteral("height"), 480}}));
    ASSERT_TRUE(run(QStringLiteral("set_canvas"), {{QStringLiteral("preset"), QStringLiteral("auto")}}));
    const AgentResult<ToolOutput> back =
        run(QStringLiteral("set_canvas"), {{QStringLiteral("preset"), QStringLiteral("Custom")}});
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back.value().json["summary"]->stringValue(), QStringLiteral("Canvas 640×480 (custom)"));
    // The same call again changes nothing.
    const AgentResult<ToolOutput> again =
        run(QStringLiteral("set_canvas"), {{QStringLiteral("preset"), QStringLiteral("custom")}});
    ASSERT_TRUE(again.has_value());
    // The summary still describes the canvas, and only the prefix and the changed flag say that
    // nothing was done.
    EXPECT_EQ(again.value().json["summary"]->stringValue(), QStringLiteral("No change: Canvas 640×480 (custom)"));
    EXPECT_EQ(again.value().json["changed"]->boolValue(), false);
}

// The display name, and the name an earlier version showed, which scripts may still pass.
TEST_F(LookStyleToolsTest, GradientIsFoundByItsDisplayNameOrItsFormerName)
{
    for (const QString& name : {QStringLiteral("Horizon"), QStringLiteral("Big Sur")}) {
        // Each round starts from another gradient with the kind set to none. Otherwise the second
        // name would find bigsur already stored by the first, and the test would pass even if that
        // name were not understood.
        ASSERT_TRUE(run(QStringLiteral("set_background"), {{QStringLiteral("kind"), QStringLiteral("none")},
                                                           {QStringLiteral("gradient"), QStringLiteral("ocean")}}));
        const AgentResult<ToolOutput> result =
            run(QStringLiteral("set_background"), {{QStringLiteral("gradient"), name}});
        ASSERT_TRUE(result.has_value()) << text(name) << ": " << text(result.error().description());
        // Both names lead to the same stored id, so a project file never holds a display name.
        EXPECT_EQ(load().background.gradientID, QStringLiteral("bigsur")) << text(name);
        EXPECT_EQ(load().background.kind, BackgroundKind::gradient) << text(name);
        EXPECT_EQ(result.value().json["summary"]->stringValue(), QStringLiteral("Background: gradient"));
    }
}

TEST_F(LookStyleToolsTest, ImageBackgroundsStoreAnAbsolutePath)
{
    const QString picture = writePicture(QStringLiteral("backdrop.png"));
    // The working folder belongs to the whole process, so it is remembered here and put back right
    // after the call. The restore comes before the next ASSERT, which could leave the test early
    // and let later tests run in a folder that is about to be deleted.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(root_.path()));
    const AgentResult<ToolOutput> relative =
        run(QStringLiteral("set_background"), {{QStringLiteral("image"), QStringLiteral("backdrop.png")}});
    QDir::setCurrent(previous);
    ASSERT_TRUE(relative.has_value()) << text(relative.error().description());
    // The relative name was resolved while the folder was current. The stored path is absolute and
    // so still leads to the picture after the folder changes.
    EXPECT_EQ(load().background.imagePath, picture);
    EXPECT_EQ(load().background.kind, BackgroundKind::image);
    EXPECT_EQ(*relative.value().json["background"], JSONValue::object({{"kind", "image"},
                                                                       {"image", picture},
                                                                       {"padding", original_.background.padding},
                                                                       {"blur", original_.background.blur}}));

    // With a path stored, kind image needs no new one.
    ASSERT_TRUE(run(QStringLiteral("set_background"), {{QStringLiteral("kind"), QStringLiteral("none")}}));
    const AgentResult<ToolOutput> stored =
        run(QStringLiteral("set_background"), {{QStringLiteral("kind"), QStringLiteral("image")}});
    ASSERT_TRUE(stored.has_value()) << text(stored.error().description());
    EXPECT_EQ(stored.value().json["summary"]->stringValue(), QStringLiteral("Background: image"));
}

TEST_F(LookStyleToolsTest, ImageThatIsNoPictureFileIsRefusedWithoutWaiting)
{
    // This local name hides fixtures::text inside the test, so the errors below are compared as
    // whole AgentError values instead of through that helper.
    const QString text = QDir(root_.path()).filePath(QStringLiteral("notes.png"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The name ends in .png but the content is plain text, so the extension alone must not be
    // enough.
    file.write("not a picture");
    file.close();
    // A named pipe would block a reader until someone writes to it.
    const QString pipe = QDir(root_.path()).filePath(QStringLiteral("pipe.png"));
    // Mode 0600 lets this user read and write the pipe, so the refusal cannot be put down to
    // missing permissions. If the tool did open it for reading, the test would hang here instead
    // of failing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    for (const QString& path : {text, pipe}) {
        const AgentResult<ToolOutput> result = run(QStringLiteral("set_background"), {{QStringLiteral("image"), path}});
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), AgentError::invalidArgument(path + QStringLiteral(" is not a readable image")));
    }
    // Neither attempt may leave a trace, so the project still equals the one read in SetUp.
    EXPECT_EQ(load(), original_);
}

TEST_F(LookStyleToolsTest, CursorWarnsWhenTheRecordingHasNoCursorData)
{
    // With cursor samples there is nothing to warn about.
    const AgentResult<ToolOutput> withData = run(QStringLiteral("set_cursor"), {{QStringLiteral("show"), true}});
    ASSERT_TRUE(withData.has_value());
    // Looking up a member that is absent gives a null pointer, so this says the answer has no
    // warning at all, not an empty one.
    EXPECT_EQ(withData.value().json["warning"], nullptr);

    // From here on the same bundle has no events, so any difference from the first call comes from
    // the missing cursor data.
    removeEvents();
    const QString warning =
        QStringLiteral("This recording has no cursor data (e.g. an imported movie), so no synthetic cursor is drawn.");
    // Shown already: nothing changes, and the warning still comes.
    const AgentResult<ToolOutput> unchanged = run(QStringLiteral("set_cursor"), {{QStringLiteral("show"), true}});
    ASSERT_TRUE(unchanged.has_value());
    EXPECT_EQ(unchanged.value().json["summary"]->stringValue(), QStringLiteral("No change: Cursor updated"));
    EXPECT_EQ(unchanged.value().json["changed"]->boolValue(), false);
    // Asserted before the text is compared, because the next check dereferences the pointer.
    ASSERT_NE(unchanged.value().json["warning"], nullptr);
    EXPECT_EQ(unchanged.value().json["warning"]->stringValue(), warning);
    // Without touching show, the shown cursor still warns.
    const AgentResult<ToolOutput> sized = run(QStringLiteral("set_cursor"), {{QStringLiteral("size"), 3}});
    ASSERT_TRUE(sized.has_value());
    EXPECT_EQ(sized.value().json["warning"]->stringValue(), warning);
    // Hidden: no warning, and the settings are saved.
    const AgentResult<ToolOutput> hidden = run(QStringLiteral("set_cursor"), {{QStringLiteral("show"), false}});
    ASSERT_TRUE(hidden.has_value());
    EXPECT_EQ(hidden.value().json["warning"], nullptr);
    // The loaded project is checked too, as the missing cursor data must not keep the setting from
    // being saved.
    EXPECT_FALSE(load().cursor.show);
}

TEST_F(LookStyleToolsTest, ListBackgroundsNeedsNoProjectAndListsEveryChoice)
{
    // No argument object is passed at all, which has to work for a tool that needs no project.
    const AgentResult<ToolOutput> result = runTool(QStringLiteral("list_backgrounds"), std::nullopt);
    ASSERT_TRUE(result.has_value()) << text(result.error().description());
    const JSONValue& json = result.value().json;
    // The four members are gradients, wallpapers, kinds and tip, each checked below.
    EXPECT_EQ(json.objectValue()->size(), 4u);
    const JSONValue::Array& gradients = *json["gradients"]->arrayValue();
    // The count, the first id and the last id agree with the list in the refusal message for an
    // unknown gradient, which also runs from bigsur to candy with 18 names.
    ASSERT_EQ(gradients.size(), 18u);
    EXPECT_EQ(gradients.front(),
              JSONValue::object(
                  {{"id", "bigsur"}, {"name", "Horizon"}, {"colors", JSONValue::array({"#2B5BD7", "#E2416B"})}}));
    EXPECT_EQ(*gradients.back()["id"], JSONValue("candy"));
    for (const JSONValue& gradient : gradients) {
        // Every entry has just an id, a name and two colours, so a field added to one of them
        // shows up here.
        EXPECT_EQ(gradient.objectValue()->size(), 3u);
        EXPECT_EQ(gradient["colors"]->arrayValue()->size(), 2u);
    }
    const JSONValue::Array& wallpapers = *json["wallpapers"]->arrayValue();
    // Wallpapers depend on the computer, so their number is left open and only the first entry is
    // fixed. The check also keeps front() from being called on an empty list.
    ASSERT_FALSE(wallpapers.empty());
    EXPECT_EQ(
        wallpapers.front(),
        JSONValue::object({{"id", "sys:Coast"}, {"name", "Coast"}, {"group", "System"}, {"fullResolution", true}}));
    EXPECT_EQ(*json["kinds"], JSONValue::array({"wallpaper", "gradient", "color", "image", "none"}));
    EXPECT_EQ(*json["tip"],
              JSONValue("Custom gradients: set_background colors: [\"#FF5F6D\", \"#FFC371\"], angle: 135"));

    // A project argument is ignored; the answer stays the same.
    const AgentResult<ToolOutput> withProject = run(QStringLiteral("list_backgrounds"), {});
    ASSERT_TRUE(withProject.has_value());
    EXPECT_EQ(withProject.value().json, json);
}

} // namespace
} // namespace vorlen
