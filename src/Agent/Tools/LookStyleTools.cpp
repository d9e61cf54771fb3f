/*
 * Provides the tools that set a project's canvas, background, screen style and cursor, and one
 * that lists the available backgrounds. A static property table per group serves both as the
 * tool's schema and as the list startSet checks the arguments against. The background, screen and
 * cursor handlers change a copy of their settings group and hand it to commitGroup at the end, so
 * an error on the way leaves the project untouched. The canvas handler checks its arguments first
 * and then writes the given fields inside applyEdit. setTool wraps each handler into an entry
 * whose task finishes without suspending.
 */
#include "Agent/Tools/StyleTools.h"

#include "Agent/Context/AgentContext.h"
#include "Agent/Context/ProjectResolver.h"
#include "Agent/Framework/AgentEnums.h"
#include "Agent/Framework/AgentSummary.h"
#include "Agent/Framework/AgentToolbox.h"
#include "Agent/Framework/ToolCall.h"
#include "Agent/Framework/ToolHelpers.h"
#include "Agent/Framework/ToolSchema.h"
#include "Agent/Tools/ItemTools.h"
#include "Agent/Tools/StyleChecks.h"
#include "Base/Coding.h"
#include "Core/Document/BackgroundSettings.h"
#include "Core/Document/CanvasSettings.h"
#include "Core/Document/CursorSettings.h"
#include "Core/Document/Project.h"
#include "Core/Document/ScreenStyle.h"
#include "Render/GradientLibrary.h"
#include "Render/WallpaperLibrary.h"

#include <QFileInfo>
#include <QImageReader>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>

namespace vorlen::AgentToolbox {

namespace {

using Properties = std::vector<AgentTool::Property>;

// Shared by colour() and by the array items of "colors", so single colors and gradient colors are
// described in the same format.
const QString kColorHint = QStringLiteral("Color as #RRGGBB or #RRGGBBAA");

// Appends the format to the field's own text: "Border color" becomes "Border color, Color as
// #RRGGBB or #RRGGBBAA".
JSONValue colour(const QString& description)
{
    return ToolSchema::string(description + QStringLiteral(", ") + kColorHint);
}

// Feeds both the schema's allowed values and the "unknown preset" message of setCanvas, so the two
// cannot drift apart. A name added here must also be understood by AgentEnums::aspect, or
// setCanvas refuses it.
const QStringList& aspectNames()
{
    static const QStringList names{QStringLiteral("16:9"), QStringLiteral("9:16"), QStringLiteral("1:1"),
                                   QStringLiteral("4:3"),  QStringLiteral("3:4"),  QStringLiteral("4:5"),
                                   QStringLiteral("21:9"), QStringLiteral("auto"), QStringLiteral("custom")};
    return names;
}

// Built on the first call and kept for the life of the program, which is why a reference can be
// returned. The keys must match the strings setCanvas reads: a field renamed in one place alone
// would be offered to the agent and then ignored.
const Properties& canvasProps()
{
    static const Properties properties{
        {QStringLiteral("preset"),
         ToolSchema::string(QStringLiteral("Aspect ratio preset (\"custom\" uses width/height)"), aspectNames())},
        {QStringLiteral("width"),
         ToolSchema::integer(QStringLiteral("Custom canvas width in pixels (sets preset custom)"), 16, 8192)},
        {QStringLiteral("height"),
         ToolSchema::integer(QStringLiteral("Custom canvas height in pixels (sets preset custom)"), 16, 8192)},
        {QStringLiteral("fitting"),
         ToolSchema::string(QStringLiteral("How the screen fills the canvas"),
                            QStringList{QStringLiteral("fit"), QStringLiteral("fill"), QStringLiteral("stretch")})},
        {QStringLiteral("position"),
         ToolSchema::string(QStringLiteral("Anchor of the screen inside the canvas"), gridPositions())},
        {QStringLiteral("letterbox"),
         ToolSchema::boolean(QStringLiteral("Keep the screen's aspect and fill bars with the background"))},
    };
    return properties;
}

// No field is marked as required: setBackground infers the kind from whichever source is given.
// "colors" is spelled out as raw JSON because it is an array with its own item type and a length
// of 2 to 4.
const Properties& backgroundProps()
{
    static const Properties properties{
        {QStringLiteral("kind"),
         ToolSchema::string(QStringLiteral("Background type (inferred from the other fields when omitted)"),
                            QStringList{QStringLiteral("wallpaper"), QStringLiteral("gradient"),
                                        QStringLiteral("color"), QStringLiteral("image"), QStringLiteral("none")})},
        {QStringLiteral("gradient"), ToolSchema::string(QStringLiteral(
                                         "Gradient id or name from list_backgrounds (e.g. \"bigsur\", \"midnight\")"))},
        {QStringLiteral("wallpaper"), ToolSchema::string(QStringLiteral("Wallpaper id or name from list_backgrounds"))},
        {QStringLiteral("color"), colour(QStringLiteral("Solid color"))},
        {QStringLiteral("colors"),
         JSONValue::object({{"type", "array"},
                            {"description", QStringLiteral("Custom linear gradient colors (2–4 hex colors)")},
                            {"items", JSONValue::object({{"type", "string"}, {"description", kColorHint}})},
                            {"minItems", 2},
                            {"maxItems", 4}})},
        {QStringLiteral("angle"), ToolSchema::number(QStringLiteral("Custom gradient angle in degrees"), 0, 360)},
        {QStringLiteral("image"), ToolSchema::string(QStringLiteral("Path of an image file to use as background"))},
        {QStringLiteral("padding"),
         ToolSchema::number(QStringLiteral("Space around the screen, fraction of the canvas' short edge"), 0, 0.3)},
        {QStringLiteral("blur"), ToolSchema::number(QStringLiteral("Background blur (points at 1080p)"), 0, 100)},
    };
    return properties;
}

// Within "crop" the four members are required together, and width and height start at 0.05 so that
// a crop keeps some area. Whether the rectangle fits the recording depends on two members at once,
// so setScreen tests that itself.
const Properties& screenProps()
{
    static const Properties properties{
        {QStringLiteral("cornerStyle"),
         ToolSchema::string(
             QStringLiteral("Corner shape"),
             QStringList{QStringLiteral("square"), QStringLiteral("rounded"), QStringLiteral("squircle")})},
        {QStringLiteral("radius"), ToolSchema::number(QStringLiteral("Corner radius (points at 1080p)"), 0, 200)},
        {QStringLiteral("shadow"), ToolSchema::string(QStringLiteral("Shadow strength"),
                                                      QStringList{QStringLiteral("none"), QStringLiteral("soft"),
                                                                  QStringLiteral("medium"), QStringLiteral("strong")})},
        {QStringLiteral("shadowOpacity"), ToolSchema::number(QStringLiteral("Shadow opacity"), 0, 1)},
        {QStringLiteral("deviceMockup"),
         ToolSchema::boolean(QStringLiteral("Draw a laptop/device frame around the screen"))},
        {QStringLiteral("borderWidth"),
         ToolSchema::number(QStringLiteral("Border width (points at 1080p, 0 = none)"), 0, 40)},
        {QStringLiteral("borderColor"), colour(QStringLiteral("Border color"))},
        {QStringLiteral("crop"),
         ToolSchema::object(
             QStringLiteral("Crop of the recording, normalized 0–1 (origin top-left)"),
             {{QStringLiteral("x"), ToolSchema::number(QStringLiteral("left"), 0, 1)},
              {QStringLiteral("y"), ToolSchema::number(QStringLiteral("top"), 0, 1)},
              {QStringLiteral("width"), ToolSchema::number(QStringLiteral("width"), 0.05, 1)},
              {QStringLiteral("height"), ToolSchema::number(QStringLiteral("height"), 0.05, 1)}},
             {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("width"), QStringLiteral("height")})},
        {QStringLiteral("resetCrop"), ToolSchema::boolean(QStringLiteral("Remove the crop"))},
    };
    return properties;
}

// "kind" here means the cursor's style and is unrelated to the background's field of the same
// name. The ranges are part of the schema; setCursor passes the values on without restating them.
const Properties& cursorProps()
{
    static const Properties properties{
        {QStringLiteral("show"), ToolSchema::boolean(QStringLiteral("Show the synthetic cursor"))},
        {QStringLiteral("size"), ToolSchema::number(QStringLiteral("Cursor size multiplier"), 0.3, 6)},
        {QStringLiteral("smoothing"),
         ToolSchema::number(QStringLiteral("Movement smoothing (0 raw … 1 very smooth)"), 0, 1)},
        {QStringLiteral("clickEffect"),
         ToolSchema::string(QStringLiteral("Click visualization"),
                            QStringList{QStringLiteral("none"), QStringLiteral("ripple"), QStringLiteral("highlight"),
                                        QStringLiteral("press")})},
        {QStringLiteral("clickColor"), colour(QStringLiteral("Click effect color"))},
        {QStringLiteral("kind"),
         ToolSchema::string(QStringLiteral("Cursor style"),
                            QStringList{QStringLiteral("macos"), QStringLiteral("touch"), QStringLiteral("dot")})},
        {QStringLiteral("hideWhenIdle"),
         ToolSchema::boolean(QStringLiteral("Fade the cursor out when it stops moving"))},
        {QStringLiteral("idleDelay"),
         ToolSchema::number(QStringLiteral("Seconds of stillness before hiding"), 0.2, 30)},
        {QStringLiteral("loopPosition"),
         ToolSchema::boolean(QStringLiteral("Return the cursor to its start position at the end (for looping GIFs)"))},
    };
    return properties;
}

// An image file the background painter can decode: a regular file (a pipe or device would block the main thread)
// whose header a picture reader understands.
bool isReadableImage(const QString& path)
{
    if (!QFileInfo(path).isFile()) {
        return false;
    }
    QImageReader reader(path);
    // size() is asked in addition to canRead() because a reader may recognise a format and still
    // be unable to tell its dimensions. It then returns an invalid size and the file is refused.
    // Neither call decodes the pixels.
    return reader.canRead() && reader.size().isValid() && !reader.size().isEmpty();
}

// Common first step of the four set handlers. The context comes first, so a project that cannot be
// resolved is reported before any complaint about the arguments.
AgentResult<std::shared_ptr<AgentContext>> startSet(ToolCall& call, const Properties& properties)
{
    AgentResult<std::shared_ptr<AgentContext>> context = call.context();
    if (!context) {
        return context;
    }
    // Tests the raw arguments against the group's table before a handler reads any of them. The
    // table passed here should be the one the tool's entry publishes.
    if (const AgentResult<void> any = requireAny(call.args.raw, properties); !any) {
        return any.error();
    }
    return context;
}

// ---- set_canvas

AgentResult<ToolOutput> setCanvas(ToolCall& call)
{
    // The result stays in scope to the end of the handler, because its shared_ptr owns the context
    // that the reference below points to.
    const AgentResult<std::shared_ptr<AgentContext>> started = startSet(call, canvasProps());
    if (!started) {
        return started.error();
    }
    AgentContext& context = *started.value();
    const Args& args = call.args;

    // An empty preset means "keep the stored one". sizeAllowed turns false just when a preset
    // other than custom is named, so a call without a preset may still give a size.
    std::optional<AspectPreset> preset;
    bool sizeAllowed = true;
    if (const std::optional<QString> text = args.string(QStringLiteral("preset"))) {
        preset = AgentEnums::aspect(*text);
        if (!preset) {
            return AgentError::invalidArgument(
                QStringLiteral("unknown preset \"%1\" — use %2").arg(*text, aspectNames().join(QStringLiteral(", "))));
        }
        sizeAllowed = *preset == AspectPreset::custom;
    }
    // Either side alone is enough to switch to custom. A width of 1080 without a preset becomes
    // custom; the same width with "16:9" is refused, since the two would contradict each other.
    if (args.has(QStringLiteral("width")) || args.has(QStringLiteral("height"))) {
        if (!sizeAllowed) {
            return AgentError::invalidArgument(QStringLiteral("width/height need preset \"custom\" (or omit preset)"));
        }
        preset = AspectPreset::custom;
    }
    // Parsed ahead of the edit so that a bad anchor fails before the project is touched. A
    // successful result may still hold nothing, which means no position was given and the stored
    // one stays.
    const AgentResult<std::optional<GridPosition>> position = grid(args, QStringLiteral("position"));
    if (!position) {
        return position.error();
    }

    // Writes the given fields straight into the project that applyEdit supplies, so the others
    // keep the values they have there. args and position are captured by reference, so the lambda
    // must have run by the time applyEdit returns.
    const AgentResult<bool> changed =
        context.applyEdit(QStringLiteral("Canvas"), [&args, preset, &position](Project& project) {
            CanvasSettings& canvas = project.canvas;
            if (preset) {
                canvas.preset = *preset;
            }
            // Odd sides upset the video encoders: round down to even.
            if (const std::optional<std::int64_t> width = args.intValue(QStringLiteral("width"))) {
                // Integer division drops the odd pixel: 1081 / 2 * 2 = 1080, while 1080 stays as
                // it is. The schema's lower bound of 16 is even, so rounding cannot push an
                // accepted value below it.
                canvas.customWidth = *width / 2 * 2;
            }
            // Handled apart from the width: a call that gives one side leaves the other at its
            // stored custom value.
            if (const std::optional<std::int64_t> height = args.intValue(QStringLiteral("height"))) {
                canvas.customHeight = *height / 2 * 2;
            }
            if (const std::optional<QString> fitting = args.string(QStringLiteral("fitting"))) {
                // A text the enum does not know leaves the stored fitting in place instead of
                // failing the call.
                if (const std::optional<CanvasFitting> value = AgentEnums::stored<CanvasFitting>(*fitting)) {
                    canvas.fitting = *value;
                }
            }
            if (position.value()) {
                canvas.position = *position.value();
            }
            if (const std::optional<bool> letterbox = args.boolValue(QStringLiteral("letterbox"))) {
                canvas.letterbox = *letterbox;
            }
            return AgentResult<void>{};
        });
    if (!changed) {
        return changed.error();
    }

    // Read again after the edit, so the sentence and the summary describe the canvas the context
    // now holds, with rounding applied, and not the numbers that were asked for.
    const Project after = context.project();
    const JSONValue summary = AgentSummary::canvas(after);
    // Takes one side from the summary by key. A key that is missing or holds no integer yields 0,
    // so the sentence can be formed in any case.
    const auto side = [&summary](const char* key) {
        const JSONValue* value = summary[key];
        return value && value->intValue() ? *value->intValue() : std::int64_t(0);
    };
    const QString sentence =
        QStringLiteral("Canvas %1×%2 (%3)").arg(side("width")).arg(side("height")).arg(rawValue(after.canvas.preset));
    return ToolHelpers::edited(context, sentence, changed.value(), std::nullopt, {{QStringLiteral("canvas"), summary}});
}

// ---- set_background

AgentResult<ToolOutput> setBackground(ToolCall& call)
{
    const AgentResult<std::shared_ptr<AgentContext>> started = startSet(call, backgroundProps());
    if (!started) {
        return started.error();
    }
    AgentContext& context = *started.value();
    const Args& args = call.args;
    // A private copy: the returns below can leave at any point without a half-changed background
    // reaching the project.
    BackgroundSettings working = context.project().background;
    std::optional<BackgroundKind> kind;
    // The first choice wins. The blocks below run in the order gradient, colors, wallpaper, color,
    // image, so "color" and "image" together without a kind give a color background, with the
    // image path stored but not selected. Moving a block changes which source wins.
    const auto choose = [&kind](BackgroundKind inferred) {
        if (!kind) {
            kind = inferred;
        }
    };

    // Assigned directly and before the inference, so an explicit kind outranks the other fields.
    // If the text is not a known kind, the value stays empty and inference goes on as if it had
    // been left out.
    if (const std::optional<QString> text = args.string(QStringLiteral("kind"))) {
        kind = AgentEnums::stored<BackgroundKind>(*text);
    }

    if (const std::optional<QString> text = args.string(QStringLiteral("gradient"))) {
        const QString wanted = AgentTool::normalize(*text);
        // "custom" is no library preset: it points back at the custom gradient colors the project
        // already stores, or at the ones "colors" sets further down.
        if (wanted == QLatin1String("custom")) {
            working.gradientID = QStringLiteral("custom");
        } else {
            const std::vector<GradientPreset>& presets = GradientLibrary::all();
            // Both sides are normalized, and id, current name and former name all count, so a
            // gradient can still be found under a name it no longer has. The isEmpty test keeps
            // presets without a former name from matching on an empty one.
            const auto found = std::find_if(presets.begin(), presets.end(), [&wanted](const GradientPreset& preset) {
                const QString formerName = GradientLibrary::formerName(preset.id);
                return AgentTool::normalize(preset.id) == wanted || AgentTool::normalize(preset.name) == wanted ||
                       (!formerName.isEmpty() && AgentTool::normalize(formerName) == wanted);
            });
            if (found == presets.end()) {
                QStringList ids;
                for (const GradientPreset& preset : presets) {
                    ids << preset.id;
                }
                return AgentError::invalidArgument(QStringLiteral("unknown gradient \"%1\". Available: %2")
                                                       .arg(*text, ids.join(QStringLiteral(", "))));
            }
            // Stores the preset's own id, not the text that was typed, since the match may have
            // been made on a name.
            working.gradientID = found->id;
        }
        choose(BackgroundKind::gradient);
    }

    // Runs after "gradient" and replaces its id: "midnight" together with two colors ends as
    // "custom" with those colors. One bad color refuses the whole call.
    if (const std::optional<JSONValue::Array> colors = args.array(QStringLiteral("colors"))) {
        std::vector<QString> gradient;
        for (const JSONValue& element : *colors) {
            // An element that is not a string is passed on as empty text, which leaves the
            // verdict, and the error naming "colors", to AgentEnums::hex.
            const AgentResult<QString> hex =
                AgentEnums::hex(element.stringValue().value_or(QString()), QStringLiteral("colors"));
            if (!hex) {
                return hex.error();
            }
            gradient.push_back(hex.value());
        }
        working.customGradient = std::move(gradient);
        working.gradientID = QStringLiteral("custom");
        choose(BackgroundKind::gradient);
    }

    // Does not choose a kind: an angle of 135 sent alone on a wallpaper background is stored and
    // the wallpaper stays.
    readNumber(args, QStringLiteral("angle"), working.gradientAngle);

    if (const std::optional<QString> text = args.string(QStringLiteral("wallpaper"))) {
        const QString wanted = AgentTool::normalize(*text);
        // The list is kept in a local variable because found is an iterator into it and is still
        // used after the search.
        const std::vector<Wallpaper> wallpapers = WallpaperLibrary::shared().all();
        const auto found = std::find_if(wallpapers.begin(), wallpapers.end(), [&wanted](const Wallpaper& wallpaper) {
            return AgentTool::normalize(wallpaper.id) == wanted || AgentTool::normalize(wallpaper.name) == wanted;
        });
        // Unlike the gradient error, this one lists no ids; the wallpapers depend on the computer,
        // so it sends the caller to list_backgrounds.
        if (found == wallpapers.end()) {
            return AgentError::invalidArgument(
                QStringLiteral("unknown wallpaper \"%1\" — list_backgrounds shows the wallpapers on this computer")
                    .arg(*text));
        }
        working.wallpaperID = found->id;
        choose(BackgroundKind::wallpaper);
    }

    // The presence test guards choose(): without it, each call that got this far with no kind
    // would turn into a color background.
    if (args.string(QStringLiteral("color"))) {
        if (const AgentResult<void> read = readHex(args, QStringLiteral("color"), working.colorHex); !read) {
            return read.error();
        }
        choose(BackgroundKind::color);
    }

    if (const std::optional<QString> text = args.string(QStringLiteral("image"))) {
        // The resolved path is the one that is tested, named in the error and stored, so a
        // relative argument does not end up in the project as typed.
        const QString path = ProjectResolver::absolute(*text);
        if (!isReadableImage(path)) {
            return AgentError::invalidArgument(path + QStringLiteral(" is not a readable image"));
        }
        working.imagePath = path;
        choose(BackgroundKind::image);
    }

    if (kind) {
        // Tests the working copy and not the argument, so "kind": "image" alone is accepted when
        // the project still has an image path from earlier. With no path from either source the
        // call fails here.
        if (*kind == BackgroundKind::image && !working.imagePath) {
            return AgentError::invalidArgument(QStringLiteral("kind image needs 'image' (a file path)"));
        }
        // Reached when a kind was given or inferred; otherwise the background keeps its present
        // kind, as in a call that changes just the blur.
        working.kind = *kind;
    }
    // Padding and blur belong to the group whatever its kind is, so they are read after the choice
    // and take no part in it.
    readNumber(args, QStringLiteral("padding"), working.padding);
    readNumber(args, QStringLiteral("blur"), working.blur);

    const QString summary = QStringLiteral("Background: ") + rawValue(working.kind);
    // Both summaries are made before the call below, because working is moved into it and the
    // order in which arguments are evaluated is not fixed.
    JSONValue groupSummary = AgentSummary::background(working);
    return commitGroup(context, &Project::background, std::move(working), QStringLiteral("Background"), summary,
                       QStringLiteral("background"), std::move(groupSummary));
}

// ---- list_backgrounds

ToolOutput listBackgrounds()
{
    JSONValue::Array gradients;
    // Lists the same presets setBackground searches, so an id or name shown here is accepted
    // there. The former names are not listed, though they still match.
    for (const GradientPreset& preset : GradientLibrary::all()) {
        JSONValue::Array colors(preset.base.begin(), preset.base.end());
        gradients.push_back(
            JSONValue::object({{"id", preset.id}, {"name", preset.name}, {"colors", JSONValue(std::move(colors))}}));
    }
    JSONValue::Array wallpapers;
    for (const Wallpaper& wallpaper : WallpaperLibrary::shared().all()) {
        wallpapers.push_back(JSONValue::object({{"id", wallpaper.id},
                                                {"name", wallpaper.name},
                                                {"group", wallpaper.group},
                                                {"fullResolution", wallpaper.isFullResolution}}));
    }
    JSONValue::Array kinds;
    // Walks the enum's own table, so a kind added there shows up in this answer by itself. The
    // list in backgroundProps is written by hand and needs the same addition.
    for (const auto& [kind, raw] : RawValues<BackgroundKind>::table) {
        kinds.push_back(QString::fromLatin1(raw));
    }
    return ToolOutput{
        JSONValue::object(
            {{"gradients", JSONValue(std::move(gradients))},
             {"wallpapers", JSONValue(std::move(wallpapers))},
             {"kinds", JSONValue(std::move(kinds))},
             {"tip", QStringLiteral("Custom gradients: set_background colors: [\"#FF5F6D\", \"#FFC371\"], "
                                    "angle: 135")}}),
        {}};
}

// ---- set_screen

AgentResult<ToolOutput> setScreen(ToolCall& call)
{
    const AgentResult<std::shared_ptr<AgentContext>> started = startSet(call, screenProps());
    if (!started) {
        return started.error();
    }
    AgentContext& context = *started.value();
    const Args& args = call.args;
    // Starts from the current style, so fields the call does not mention are committed with the
    // values they already had.
    ScreenStyle working = context.project().screen;

    if (const std::optional<QString> text = args.string(QStringLiteral("cornerStyle"))) {
        if (const std::optional<CornerStyle> style = AgentEnums::stored<CornerStyle>(*text)) {
            working.cornerStyle = *style;
        }
    }
    readNumber(args, QStringLiteral("radius"), working.radius);
    if (const std::optional<QString> text = args.string(QStringLiteral("shadow"))) {
        // Goes through its own parser, not the generic stored<> lookup used for the corner style.
        // As there, a text without a match changes nothing.
        if (const std::optional<ShadowLevel> shadow = AgentEnums::shadow(*text)) {
            working.shadow = *shadow;
        }
    }
    readNumber(args, QStringLiteral("shadowOpacity"), working.shadowOpacity);
    readBool(args, QStringLiteral("deviceMockup"), working.deviceMockup);
    readNumber(args, QStringLiteral("borderWidth"), working.borderWidth);
    // A bad color ends the call here; the radius, shadow and border width read above are dropped
    // along with the working copy.
    if (const AgentResult<void> read = readHex(args, QStringLiteral("borderColor"), working.borderHex); !read) {
        return read.error();
    }
    if (const std::optional<JSONValue::Object> crop = args.object(QStringLiteral("crop"))) {
        // Gives the member as a number, or the fallback when it is absent or not numeric. The
        // fallbacks used below, 0 for the origin and 1 for the size, describe the full recording.
        const auto member = [&crop](const QString& name, double fallback) {
            const auto found = crop->find(name);
            return found != crop->end() ? found->second.doubleValue().value_or(fallback) : fallback;
        };
        const double x = member(QStringLiteral("x"), 0);
        const double y = member(QStringLiteral("y"), 0);
        const double width = member(QStringLiteral("width"), 1);
        const double height = member(QStringLiteral("height"), 1);
        // The extra 0.0001 lets rounded decimals through: x 0.33335 with width 0.6667 adds up to
        // 1.00005 and passes, while x 0.5 with width 0.6 gives 1.1 and is refused.
        if (x + width > 1.0001 || y + height > 1.0001) {
            return AgentError::invalidArgument(
                QStringLiteral("crop must stay inside the recording (x + width ≤ 1, y + height ≤ 1)"));
        }
        working.crop = CGRectCodable(x, y, width, height);
    }
    // Comes after "crop", so the reset wins when a call sends both. Comparing the optional with
    // true makes an absent flag behave like false. No crop is stored as the full rectangle 0, 0,
    // 1, 1.
    if (args.boolValue(QStringLiteral("resetCrop")) == true) {
        working.crop = CGRectCodable(0, 0, 1, 1);
    }

    // Has to be taken before working is moved into commitGroup.
    JSONValue groupSummary = AgentSummary::screen(working);
    return commitGroup(context, &Project::screen, std::move(working), QStringLiteral("Screen style"),
                       QStringLiteral("Screen style updated"), QStringLiteral("screen"), std::move(groupSummary));
}

// ---- set_cursor

AgentResult<ToolOutput> setCursor(ToolCall& call)
{
    const AgentResult<std::shared_ptr<AgentContext>> started = startSet(call, cursorProps());
    if (!started) {
        return started.error();
    }
    AgentContext& context = *started.value();
    const Args& args = call.args;
    // The edits below go into this copy; the project sees them at commitGroup, after the events
    // have been read.
    CursorSettings working = context.project().cursor;

    readBool(args, QStringLiteral("show"), working.show);
    readNumber(args, QStringLiteral("size"), working.size);
    readNumber(args, QStringLiteral("smoothing"), working.smoothing);
    if (const std::optional<QString> text = args.string(QStringLiteral("clickEffect"))) {
        if (const std::optional<ClickEffect> effect = AgentEnums::stored<ClickEffect>(*text)) {
            working.clickEffect = *effect;
        }
    }
    if (const AgentResult<void> read = readHex(args, QStringLiteral("clickColor"), working.clickColorHex); !read) {
        return read.error();
    }
    if (const std::optional<QString> text = args.string(QStringLiteral("kind"))) {
        // A style the enum does not know keeps the present one, the same leniency the click effect
        // gets.
        if (const std::optional<CursorKind> kind = AgentEnums::stored<CursorKind>(*text)) {
            working.kind = *kind;
        }
    }
    readBool(args, QStringLiteral("hideWhenIdle"), working.hideWhenIdle);
    readNumber(args, QStringLiteral("idleDelay"), working.idleDelay);
    readBool(args, QStringLiteral("loopPosition"), working.loopPosition);

    // Read before the edit, so a damaged events file stops the call before anything is saved.
    const bool shown = working.show;
    // Starts as true so that a hidden cursor brings no warning. The events are not read in that
    // case either, so hiding the cursor works even when they cannot be loaded.
    bool hasCursorData = true;
    if (shown) {
        const AgentResult<RecordingEvents> events = context.events();
        if (!events) {
            return events.error();
        }
        // Loaded events with an empty cursor list are no error: the settings are still saved and
        // the answer gets a warning.
        hasCursorData = !events.value().cursor.empty();
    }
    JSONValue groupSummary = AgentSummary::cursor(working);
    AgentResult<ToolOutput> answer =
        commitGroup(context, &Project::cursor, std::move(working), QStringLiteral("Cursor"),
                    QStringLiteral("Cursor updated"), QStringLiteral("cursor"), std::move(groupSummary));
    // A failed commit is returned as it is; the warning below needs a value to be written into.
    if (!answer) {
        return answer;
    }
    // The warning describes the settings as they now are, changed or not.
    if (!hasCursorData) {
        // objectValue() gives a pointer into the answer, so the warning is added in place. If the
        // JSON were not an object the pointer would be null and the answer would go out without
        // it.
        if (JSONValue::Object* object = answer.value().json.objectValue()) {
            (*object)[QStringLiteral("warning")] = QStringLiteral(
                "This recording has no cursor data (e.g. an imported movie), so no synthetic cursor is drawn.");
        }
    }
    return answer;
}

// ---- The entries

using SyncHandler = AgentResult<ToolOutput> (*)(ToolCall&);

// The handler is a template argument, which lets run be a plain function pointer with no captured
// state. Pass the same property table the handler gives to startSet; otherwise the published
// schema and the check would disagree.
template <SyncHandler handler>
AgentTool setTool(const char* name, const char* title, const QString& description, const Properties& properties)
{
    AgentTool tool;
    tool.name = QString::fromUtf8(name);
    tool.title = QString::fromUtf8(title);
    tool.description = description;
    tool.kind = AgentTool::Kind::edit;
    tool.needsProject = true;
    tool.properties = properties;
    tool.timeout = 60;
    tool.run = &ItemTools::run<handler>;
    return tool;
}

// Filled in by hand because setTool marks its tools as edits that need a project. This one reads
// the libraries, ignores its call and works with no project open.
AgentTool listBackgroundsTool()
{
    AgentTool tool;
    tool.name = QStringLiteral("list_backgrounds");
    tool.title = QStringLiteral("List backgrounds");
    tool.description = QStringLiteral("Lists background gradient ids (with colors) and the desktop wallpapers "
                                      "available on this computer, for set_background.");
    tool.kind = AgentTool::Kind::read;
    tool.needsProject = false;
    tool.timeout = 60;
    tool.run = [](ToolCall&) -> QCoro::Task<AgentResult<ToolOutput>> { co_return listBackgrounds(); };
    return tool;
}

} // namespace

// Gathers the entries for use outside this file. Each set tool is paired here with its handler and
// its property table, and the compiler cannot notice a table passed to the wrong handler, since
// the tables share one type.
std::vector<AgentTool> makeLookStyleTools()
{
    return {
        setTool<&setCanvas>(
            "set_canvas", "Set canvas",
            QStringLiteral("Sets the output canvas: aspect preset (16:9, 9:16, 1:1, 4:3, 3:4, 4:5, 21:9, auto = "
                           "source size) or custom width/height, how the screen fits (fit / fill / stretch) and "
                           "its anchor position."),
            canvasProps()),
        setTool<&setBackground>(
            "set_background", "Set background",
            QStringLiteral("Sets the background behind the screen: a gradient (id from list_backgrounds), a "
                           "desktop wallpaper, a solid color, custom gradient colors, an image or none; plus "
                           "padding (0–0.3) and blur."),
            backgroundProps()),
        listBackgroundsTool(),
        setTool<&setScreen>(
            "set_screen", "Set screen style",
            QStringLiteral("Styles the recorded screen: corner style + radius, shadow + opacity, device mockup, "
                           "border, crop (normalized rect of the recording)."),
            screenProps()),
        setTool<&setCursor>(
            "set_cursor", "Set cursor",
            QStringLiteral("Styles the synthetic cursor: visibility, size, smoothing, click effect + color, style, "
                           "hide when idle."),
            cursorProps()),
    };
}

} // namespace vorlen::AgentToolbox
