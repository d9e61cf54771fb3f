/*
 * Builds the agent tools that add, change and remove overlays, and the handlers behind them. The
 * add handlers share one path: addOverlay settles timing and box, lets a kind-specific callback
 * finish the overlay, and appends it in a single project edit. Updates work on a copy of the
 * stored overlay and swap it in by id, so an error met before the edit leaves the project
 * untouched; redaction masks branch off to reviewRedaction, which accepts fewer arguments.
 * Handlers read a snapshot from ctx.project(), change the project through ctx.applyEdit or an
 * ItemTools helper, and read the project again when the answer needs the state after the edit.
 * makeOverlayTools pairs each handler with its argument schema.
 */
#include "Agent/Framework/AgentToolbox.h"

#include "Agent/Context/AgentContext.h"
#include "Agent/Context/ProjectResolver.h"
#include "Agent/Framework/AgentEnums.h"
#include "Agent/Framework/AgentSummary.h"
#include "Agent/Framework/ToolHelpers.h"
#include "Agent/Framework/ToolSchema.h"
#include "Agent/Tools/ItemTools.h"
#include "Core/Bundle/FileCopy.h"
#include "Core/Bundle/ProjectBundle.h"
#include "Core/Document/Overlay.h"
#include "Core/Document/Project.h"
#include "Core/Document/Redaction.h"
#include "Core/Document/TimeText.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <functional>
#include <memory>

namespace vorlen::AgentToolbox {

namespace {

using ItemTools::positionOf;
using ItemTools::run;
using ItemTools::runOnProject;

// Shortest span accepted between start and end when adding or updating. The message in
// updateOverlay spells out "0.1 s" as text, so a new value has to be changed there too.
constexpr double kMinimumOverlaySeconds = 0.1;
// Length of a new overlay when no end is given. The description in overlayTiming quotes it as
// "start + 3 s", so the two have to change together.
constexpr double kDefaultOverlaySeconds = 3;
// A box may reach this far past the right or bottom edge before it is refused.
constexpr double kBoxEdgeTolerance = 1.0001;

// Used both as the key of the overlay in tool results and as the item name handed to the lookup,
// replace and remove helpers.
const QString kOverlay = QStringLiteral("overlay");

// These words are compared with the caller's status in reviewRedaction as well as printed in its
// result, so they must stay equal to the choices listed in the update_overlay schema.
QString statusName(RedactionStatus status)
{
    switch (status) {
    case RedactionStatus::pending:
        return QStringLiteral("pending");
    case RedactionStatus::accepted:
        return QStringLiteral("accepted");
    case RedactionStatus::rejected:
        return QStringLiteral("rejected");
    }
    // Reached only by a value outside the cases above. A newly added status would be reported as
    // "pending" until it gets its own case.
    return QStringLiteral("pending");
}

// The defaults described here are carried out in addOverlay, not by this list, so a change to
// either one needs the other to follow.
std::vector<AgentTool::Property> overlayTiming()
{
    return {{QStringLiteral("start"),
             ToolSchema::time(QStringLiteral("When the overlay appears (default: playhead or 0)"))},
            {QStringLiteral("end"), ToolSchema::time(QStringLiteral("When it disappears (default: start + 3 s)"))}};
}

// Shared by add_text and update_overlay. The values are read in applyText, where an absent
// argument leaves the overlay's current value alone; the word "none" for the background is handled
// there as well.
std::vector<AgentTool::Property> textFields()
{
    return {
        {QStringLiteral("fontSize"), ToolSchema::number(QStringLiteral("Font size in points at 1080p"), 8, 400, 64)},
        {QStringLiteral("color"), ToolSchema::string(QStringLiteral("Text color, Color as #RRGGBB or #RRGGBBAA"),
                                                     std::nullopt, QStringLiteral("#FFFFFF"))},
        {QStringLiteral("background"),
         ToolSchema::string(QStringLiteral("Pill background Color as #RRGGBB or #RRGGBBAA, or \"none\""), std::nullopt,
                            QStringLiteral("#000000AA"))}};
}

void append(std::vector<AgentTool::Property>& to, const std::vector<AgentTool::Property>& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

// The box from x, y, width, height, each falling back to `fallback`; refused when it reaches past the right or
// bottom edge. Nothing is clamped.
AgentResult<CGRectCodable> overlayRect(const Args& args, const CGRectCodable& fallback)
{
    // Each side falls back on its own, so a partial box mixes given and fallback values. With the
    // add_text default width of 0.5, sending only x = 0.6 gives 0.6 + 0.5 = 1.1 and is refused;
    // the caller has to send a smaller width too.
    CGRectCodable box = fallback;
    box.x = args.doubleValue(QStringLiteral("x")).value_or(box.x);
    box.y = args.doubleValue(QStringLiteral("y")).value_or(box.y);
    box.width = args.doubleValue(QStringLiteral("width")).value_or(box.width);
    box.height = args.doubleValue(QStringLiteral("height")).value_or(box.height);
    // The tolerance absorbs rounding in the caller's numbers: 0.7 + 0.30005 = 1.00005 passes,
    // while 0.7 + 0.3002 = 1.0002 is refused. The box is stored as given, so an accepted edge can
    // lie slightly beyond 1.
    if (box.x + box.width > kBoxEdgeTolerance) {
        return AgentError::invalidArgument(QStringLiteral("x + width must be ≤ 1 (got ") + fmt(box.x) +
                                           QStringLiteral(" + ") + fmt(box.width) + QStringLiteral(")"));
    }
    if (box.y + box.height > kBoxEdgeTolerance) {
        return AgentError::invalidArgument(QStringLiteral("y + height must be ≤ 1 (got ") + fmt(box.y) +
                                           QStringLiteral(" + ") + fmt(box.height) + QStringLiteral(")"));
    }
    return box;
}

// Writes the given text fields straight into the overlay and stops at the first bad color. By then
// earlier fields may already be changed, so callers must pass an overlay that is not yet in the
// project and drop it on error, as addOverlay and updateOverlay do.
AgentResult<void> applyText(const Args& args, Overlay& overlay)
{
    if (const auto text = args.text(QStringLiteral("text"))) {
        overlay.text = *text;
    }
    if (const auto size = args.doubleValue(QStringLiteral("fontSize"))) {
        overlay.fontSize = *size;
    }
    if (const auto color = args.string(QStringLiteral("color"))) {
        const auto hex = AgentEnums::hex(*color, QStringLiteral("color"));
        if (!hex) {
            return hex.error();
        }
        overlay.colorHex = *hex;
    }
    if (const auto background = args.string(QStringLiteral("background"))) {
        // The words for "no background" are tested before the value is parsed as a color, and in
        // lower case, so "None" clears the pill too. Clearing empties the optional, which is
        // different from leaving the argument out: that keeps the present background.
        const QString word = background->toLower();
        if (word == QLatin1String("none") || word == QLatin1String("clear") || word == QLatin1String("transparent")) {
            overlay.backgroundHex.reset();
        } else {
            const auto hex = AgentEnums::hex(*background, QStringLiteral("background"));
            if (!hex) {
                return hex.error();
            }
            overlay.backgroundHex = *hex;
        }
    }
    return {};
}

// Finishes a new overlay once its timing and box passed; may fail, and then nothing is added.
using Finish = std::function<AgentResult<void>(Overlay&)>;

// Common path of the add tools. The order matters: timing and box are checked first, then finish
// runs, then the project is edited. Finish may have effects outside the project, such as copying a
// file, so checks that can refuse the call belong before it.
AgentResult<ToolOutput> addOverlay(AgentContext& ctx, const Args& args, Overlay::Kind kind,
                                   const CGRectCodable& defaultBox, const QString& label, const Finish& finish)
{
    const Project project = ctx.project();
    const double duration = project.duration();
    // An explicit start wins, then the playhead, then 0.
    double start = args.doubleValue(QStringLiteral("start")).value_or(ctx.playhead().value_or(0));
    // The default end stops at the end of the project. In a 10 s project, start 8 gives min(11,
    // 10) = 10, a 2 s overlay; start 9.95 also gives 10, but the remaining 0.05 s falls below the
    // minimum and is refused further down.
    double end = args.doubleValue(QStringLiteral("end")).value_or(std::min(start + kDefaultOverlaySeconds, duration));
    if (auto valid = ToolHelpers::checkTime(start, project, QStringLiteral("start")); !valid) {
        return valid.error();
    }
    if (auto valid = ToolHelpers::checkTime(end, project, QStringLiteral("end")); !valid) {
        return valid.error();
    }
    // The default end is already capped; this caps one the caller gave. It comes before the length
    // check so that the check measures the part that lies within the project.
    end = std::min(end, duration);
    if (end - start < kMinimumOverlaySeconds) {
        return AgentError::invalidArgument(QStringLiteral("'end' must be at least ") + fmt(kMinimumOverlaySeconds) +
                                           QStringLiteral(" s after 'start' (got ") + fmt(start) + QStringLiteral("…") +
                                           fmt(end) + QStringLiteral(")"));
    }
    start = std::max(start, 0.0);
    const auto box = overlayRect(args, defaultBox);
    if (!box) {
        return box.error();
    }
    Overlay overlay(kind, start, end, box->rect());
    // An empty Finish means there is nothing more to set, as with the spotlight. Calling an empty
    // std::function would throw, hence the test.
    if (finish) {
        if (auto finished = finish(overlay); !finished) {
            return finished.error();
        }
    }
    // The lambda pushes a copy, so the local overlay stays valid for the id lookup and the summary
    // below.
    const auto changed = ctx.applyEdit(label, [&overlay](Project& edited) -> AgentResult<void> {
        edited.overlays.push_back(overlay);
        return {};
    });
    if (!changed) {
        return changed.error();
    }
    // The index is looked up by id in the project as it stands after the edit, rather than assumed
    // to be the last place.
    const std::int64_t index = positionOf(ctx.project().overlays, overlay.id).value_or(0);
    const QString summary =
        label + QStringLiteral(" ") + formatTime(start, true) + QStringLiteral("–") + formatTime(end, true);
    return ToolHelpers::edited(ctx, summary, changed.value(), std::nullopt,
                               {{kOverlay, AgentSummary::overlay(overlay, index)}});
}

// Takes the call without a context, unlike the other handlers, and is therefore registered through
// run instead of runOnProject. This way a missing text is reported before a project is looked for.
AgentResult<ToolOutput> addText(ToolCall& call)
{
    if (!call.args.string(QStringLiteral("text"))) {
        return AgentError::invalidArgument(QStringLiteral("'text' must not be empty"));
    }
    const auto context = call.context();
    if (!context) {
        return context.error();
    }
    const Args& args = call.args;
    // The default box is centered: 0.25 is left on both sides of the 0.5 width, and 0.42 above and
    // below the 0.16 height.
    return addOverlay(*context.value(), args, Overlay::Kind::text, CGRectCodable(0.25, 0.42, 0.5, 0.16),
                      QStringLiteral("Text"), [&args](Overlay& overlay) { return applyText(args, overlay); });
}

AgentResult<ToolOutput> addBlur(ToolCall& call, AgentContext& ctx)
{
    const Args& args = call.args;
    return addOverlay(ctx, args, Overlay::Kind::blur, CGRectCodable(0.3, 0.3, 0.4, 0.3), QStringLiteral("Blur"),
                      [&args](Overlay& overlay) -> AgentResult<void> {
                          // Without a radius the overlay keeps the value it was constructed with.
                          if (const auto radius = args.doubleValue(QStringLiteral("radius"))) {
                              overlay.blurRadius = *radius;
                          }
                          return {};
                      });
}

AgentResult<ToolOutput> addSpotlight(ToolCall& call, AgentContext& ctx)
{
    // The empty braces become an empty Finish, which addOverlay skips.
    return addOverlay(ctx, call.args, Overlay::Kind::highlight, CGRectCodable(0.3, 0.3, 0.4, 0.3),
                      QStringLiteral("Spotlight"), {});
}

// A regular file that decodes to a picture. The whole picture is decoded: a file whose header reads but whose
// data is cut short is no image to show.
bool isReadableOverlayImage(const QString& path)
{
    // Follows links, so a link to a regular file passes while a folder or a missing path does not.
    if (!QFileInfo(path).isFile()) {
        return false;
    }
    QImageReader reader(path);
    // The format is judged by the file's bytes instead of its extension, so a PNG named "logo.jpg"
    // is still accepted.
    reader.setDecideFormatFromContent(true);
    return reader.canRead() && !reader.read().isNull();
}

// Copies `source` into the bundle's media folder under a name no file has there yet ("photo-2.png" beside
// "photo.png"), or not at all when it already is that file. Returns the stored path ("media/<name>"). Every
// target goes through ProjectBundle::resolve, so a media folder that is a link out of the bundle is refused.
AgentResult<QString> copyIntoMedia(const QString& bundle, const QString& source)
{
    const QFileInfo sourceInfo(source);
    const QString mediaFolder = QString::fromLatin1(ProjectBundle::mediaFolder);
    const auto folder = ProjectBundle::resolve(bundle, mediaFolder);
    if (!folder) {
        return AgentError::fromError(folder.error());
    }
    if (!QDir().mkpath(*folder)) {
        return AgentError::failed(QStringLiteral("Could not create the folder ") + *folder + QStringLiteral("."));
    }
    // The number goes before the last extension only: "shot.v1.png" splits into "shot.v1" and
    // "png" and becomes "shot.v1-2.png".
    const QString base = sourceInfo.completeBaseName();
    const QString suffix = sourceInfo.suffix();
    QString name = sourceInfo.fileName();
    // The first round tries the source's own name; n is the number for the next candidate. With
    // "photo.png" and "photo-2.png" both taken by other files, the third round settles on
    // "photo-3.png". The loop ends by returning a name or an error.
    for (int n = 2;; ++n) {
        const auto target = ProjectBundle::resolve(bundle, mediaFolder + QLatin1Char('/') + name);
        if (!target) {
            return AgentError::fromError(target.error());
        }
        const QFileInfo targetInfo(*target);
        // Comparing canonical paths recognizes the source even when it was reached through a link
        // or a differently written path. This must come before the free-name test, otherwise an
        // image already in the media folder would get a numbered duplicate.
        if (targetInfo.exists() &&
            ProjectResolver::canonical(*target) == ProjectResolver::canonical(sourceInfo.absoluteFilePath())) {
            return mediaFolder + QLatin1Char('/') + name;
        }
        // QFileInfo::exists follows links and is false for one whose target is gone. The extra
        // link test treats such a name as taken, so the copy does not go to a dangling link.
        if (!targetInfo.exists() && !targetInfo.isSymLink()) {
            if (auto copied = copyFileThroughTemporary(source, *target); !copied) {
                return AgentError::fromError(copied.error());
            }
            // The path returned is relative to the bundle, not the resolved target, and is what
            // ends up in the overlay's imagePath.
            return mediaFolder + QLatin1Char('/') + name;
        }
        name = base + QStringLiteral("-%1").arg(n) + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
    }
}

AgentResult<ToolOutput> addImage(ToolCall& call, AgentContext& ctx)
{
    const auto path = call.args.requireString(QStringLiteral("path"));
    if (!path) {
        return path.error();
    }
    // Made absolute once, so that the readability check, the error message and the later copy
    // refer to the same file.
    const QString source = ProjectResolver::absolute(*path);
    if (!isReadableOverlayImage(source)) {
        return AgentError::invalidArgument(source + QStringLiteral(" is not a readable image"));
    }
    // The copy is made last, after timing and box passed, so a refused call leaves no file behind.
    const QString bundle = ctx.bundleURL();
    // The lambda holds references to the locals bundle and source. That works because addOverlay
    // calls it before returning; a Finish stored for later would need copies.
    return addOverlay(ctx, call.args, Overlay::Kind::image, CGRectCodable(0.25, 0.2, 0.5, 0.6), QStringLiteral("Image"),
                      [&bundle, &source](Overlay& overlay) -> AgentResult<void> {
                          const auto stored = copyIntoMedia(bundle, source);
                          if (!stored) {
                              return stored.error();
                          }
                          overlay.imagePath = *stored;
                          return {};
                      });
}

// The edit that puts `overlay` in place of the one with its id; fails when that one is gone.
AgentContext::Edit replacing(const Overlay& overlay)
{
    // Captures a copy, so changes made to the overlay after this call do not reach the edit.
    // Finish all changes first.
    return [overlay](Project& edited) { return ItemTools::replaceByID(edited.overlays, overlay, kOverlay); };
}

// Handles the update of a redaction mask. It dereferences overlay.redaction without testing it, so
// it must be given an overlay that carries one; updateOverlay comes here after isMask(). The
// overlay is taken by value and serves as the working copy.
AgentResult<ToolOutput> reviewRedaction(AgentContext& ctx, const Args& args, Overlay overlay, std::int64_t index)
{
    // All refused arguments are gathered before answering, so a call with both x and text gets one
    // message starting "x, text can't be set" instead of one error at a time. The check precedes
    // any change, so a call mixing allowed and refused arguments changes nothing.
    QStringList blocked;
    for (const char* key : {"start", "end", "x", "y", "width", "height", "text", "fontSize", "color", "background"}) {
        if (args.has(QString::fromLatin1(key))) {
            blocked << QString::fromLatin1(key);
        }
    }
    if (!blocked.isEmpty()) {
        return AgentError::invalidArgument(blocked.join(QStringLiteral(", ")) +
                                           QStringLiteral(" can't be set on a Secret Shield redaction: it follows the "
                                                          "recorded text. Use status, style or radius (or "
                                                          "remove_overlay)."));
    }
    // A reference into the working copy: setting mask.status or mask.style changes the overlay
    // that replacing() copies below.
    Redaction& mask = *overlay.redaction;
    if (const auto status = args.string(QStringLiteral("status"))) {
        const QString word = AgentTool::normalize(*status);
        for (const RedactionStatus candidate :
             {RedactionStatus::pending, RedactionStatus::accepted, RedactionStatus::rejected}) {
            if (word == statusName(candidate)) {
                mask.status = candidate;
                break;
            }
        }
    }
    if (const auto style = args.string(QStringLiteral("style"))) {
        const QString word = AgentTool::normalize(*style);
        // The words must match the style choices in the update_overlay schema; a new style needs
        // an entry in both places.
        const std::pair<RedactionStyle, const char*> styles[] = {
            {RedactionStyle::blur, "blur"}, {RedactionStyle::pixelate, "pixelate"}, {RedactionStyle::solid, "solid"}};
        for (const auto& [candidate, name] : styles) {
            if (word == QLatin1String(name)) {
                mask.style = candidate;
                break;
            }
        }
    }
    if (const auto radius = args.doubleValue(QStringLiteral("radius"))) {
        overlay.blurRadius = *radius;
    }
    const auto changed = ctx.applyEdit(QStringLiteral("Review redaction"), replacing(overlay));
    if (!changed) {
        return changed.error();
    }
    // Read again after the edit because the summary and the count of pending redactions should
    // describe the new state. It is kept in a local since shown may refer to an element inside it.
    const Project after = ctx.project();
    const auto found = positionOf(after.overlays, overlay.id);
    // Should the id not be found any more, the summary falls back to the edited copy and the index
    // the call started with.
    const Overlay& shown = found ? after.overlays[static_cast<std::size_t>(*found)] : overlay;
    return ToolHelpers::edited(ctx, QStringLiteral("Redaction %1 is ").arg(index) + statusName(mask.status),
                               changed.value(), std::nullopt,
                               {{kOverlay, AgentSummary::redaction(shown, found.value_or(index), after)},
                                {QStringLiteral("pending"), after.pendingRedactionCount()}});
}

AgentResult<ToolOutput> updateOverlay(ToolCall& call, AgentContext& ctx)
{
    const Project project = ctx.project();
    const Args& args = call.args;
    const auto position = ToolHelpers::item(args, project.overlays, kOverlay);
    if (!position) {
        return position.error();
    }
    // The position belongs to this snapshot's list, so it is used with the same project object.
    // The overlay is copied, and the errors below return without touching the stored one.
    Overlay overlay = project.overlays[static_cast<std::size_t>(*position)];
    // Masks leave before the general checks, because status and style are valid for them while
    // timing, box and text are not.
    if (overlay.isMask()) {
        return reviewRedaction(ctx, args, std::move(overlay), *position);
    }

    const QString kind = AgentSummary::overlayKindName(overlay);
    if (args.has(QStringLiteral("status")) || args.has(QStringLiteral("style"))) {
        return AgentError::invalidArgument(
            QStringLiteral("status/style only apply to Secret Shield redactions (this overlay is ") + kind +
            QStringLiteral(")"));
    }
    // Absent times keep their stored values and the pair is checked as a whole. For an overlay
    // from 2 to 5 s, sending only start = 6 gives 5 - 6 = -1 and is refused; end has to be moved
    // in the same call.
    const double start = args.doubleValue(QStringLiteral("start")).value_or(overlay.start);
    const double end = args.doubleValue(QStringLiteral("end")).value_or(overlay.end);
    if (auto valid = ToolHelpers::checkTime(start, project, QStringLiteral("start")); !valid) {
        return valid.error();
    }
    if (auto valid = ToolHelpers::checkTime(end, project, QStringLiteral("end")); !valid) {
        return valid.error();
    }
    if (end - start < kMinimumOverlaySeconds) {
        return AgentError::invalidArgument(QStringLiteral("end must be at least 0.1 s after start"));
    }
    // The overlay's own box is the fallback here, so x alone moves it and keeps its size, provided
    // the right edge still fits.
    const auto box = overlayRect(args, overlay.rect);
    if (!box) {
        return box.error();
    }
    overlay.start = start;
    overlay.end = end;
    overlay.rect = *box;
    // Text arguments are applied to text overlays; for other kinds, text or fontSize is an error
    // instead of being silently dropped, so the caller learns that the overlay is of another kind.
    if (overlay.kind == Overlay::Kind::text) {
        if (auto applied = applyText(args, overlay); !applied) {
            return applied.error();
        }
    } else if (args.has(QStringLiteral("text")) || args.has(QStringLiteral("fontSize"))) {
        return AgentError::invalidArgument(QStringLiteral("text/fontSize only apply to text overlays (this one is ") +
                                           kind + QStringLiteral(")"));
    }
    if (const auto radius = args.doubleValue(QStringLiteral("radius"))) {
        overlay.blurRadius = *radius;
    }
    const auto changed = ctx.applyEdit(QStringLiteral("Update overlay"), replacing(overlay));
    if (!changed) {
        return changed.error();
    }
    // Looked up by id after the edit, with the old position as the fallback.
    const std::int64_t index = positionOf(ctx.project().overlays, overlay.id).value_or(*position);
    return ToolHelpers::edited(ctx, QStringLiteral("Updated ") + kind + QStringLiteral(" overlay"), changed.value(),
                               std::nullopt, {{kOverlay, AgentSummary::overlay(overlay, index)}});
}

AgentResult<ToolOutput> removeOverlay(ToolCall& call, AgentContext& ctx)
{
    const Project project = ctx.project();
    const Args& args = call.args;
    // Tested before the item lookup, so all: true needs no index or id and takes precedence if one
    // is sent too. An explicit false goes on to remove a single overlay.
    if (args.boolValue(QStringLiteral("all")).value_or(false)) {
        return ItemTools::removeAll(ctx, project, &Project::overlays, QStringLiteral("Remove overlays"), kOverlay);
    }
    const auto position = ToolHelpers::item(args, project.overlays, kOverlay);
    if (!position) {
        return position.error();
    }
    // The position is turned into an id here, because the edit finds its target by id rather than
    // by a place in this snapshot.
    const QUuid id = project.overlays[static_cast<std::size_t>(*position)].id;
    const auto changed =
        ctx.applyEdit(QStringLiteral("Remove overlay"), ItemTools::removingID(&Project::overlays, id, kOverlay));
    if (!changed) {
        return changed.error();
    }
    // The message names the overlay by its index before removal, whereas the count is read
    // afterwards and tells how many remain.
    return ToolHelpers::edited(
        ctx, QStringLiteral("Removed overlay %1").arg(*position), changed.value(), std::nullopt,
        {{QStringLiteral("overlays"), static_cast<std::int64_t>(ctx.project().overlays.size())}});
}

} // namespace

// Tools are returned in the order they are pushed. Argument names in the schemas must match the
// strings the handlers read, since nothing else ties the two together.
std::vector<AgentTool> makeOverlayTools()
{
    using ItemTools::projectTool;
    constexpr AgentTool::Kind edit = AgentTool::Kind::edit;
    std::vector<AgentTool> tools;

    AgentTool text = projectTool("add_text", "Add text overlay", edit,
                                 QStringLiteral("Adds a text overlay (title, callout, lower third). Position with "
                                                "x/y/width/height normalized to the canvas (origin top-left); the "
                                                "text is centered in that box."));
    // Assigning starts the property list and append adds to it, so the assignment has to come
    // first in each tool; a later one would discard what was appended.
    text.properties = {{QStringLiteral("text"), ToolSchema::string(QStringLiteral("The text to show"))}};
    append(text.properties, overlayTiming());
    append(text.properties, ToolSchema::rect(QStringLiteral("Text box")));
    append(text.properties, textFields());
    text.required = {QStringLiteral("text")};
    // Uses run because addText obtains its context itself; the handlers that receive an
    // AgentContext go through runOnProject.
    text.run = run<addText>;
    tools.push_back(text);

    AgentTool blur = projectTool(
        "add_blur", "Add blur", edit,
        QStringLiteral("Blurs a rectangle of the canvas (hide emails, keys, faces) between start and end."));
    blur.properties = overlayTiming();
    append(blur.properties, ToolSchema::rect(QStringLiteral("Blurred area")));
    blur.properties.push_back(
        {QStringLiteral("radius"), ToolSchema::number(QStringLiteral("Blur radius (points at 1080p)"), 1, 200, 24)});
    blur.run = runOnProject<addBlur>;
    tools.push_back(blur);

    AgentTool spotlight = projectTool(
        "add_spotlight", "Add spotlight", edit,
        QStringLiteral("Dims everything except a rectangle (draws attention to a UI element) between start and end."));
    spotlight.properties = overlayTiming();
    append(spotlight.properties, ToolSchema::rect(QStringLiteral("Highlighted area")));
    spotlight.run = runOnProject<addSpotlight>;
    tools.push_back(spotlight);

    AgentTool image = projectTool("add_image", "Add image overlay", edit,
                                  QStringLiteral("Places an image (logo, screenshot, sticker) over the video, "
                                                 "aspect-fit inside the box. The file is copied into the project's "
                                                 "media folder."));
    image.properties = {{QStringLiteral("path"), ToolSchema::string(QStringLiteral("Image file (png, jpg, heic …)"))}};
    append(image.properties, overlayTiming());
    append(image.properties, ToolSchema::rect(QStringLiteral("Image box")));
    image.required = {QStringLiteral("path")};
    image.run = runOnProject<addImage>;
    tools.push_back(image);

    AgentTool update = projectTool(
        "update_overlay", "Update overlay", edit,
        QStringLiteral("Changes an overlay (by index/id): timing, box, text, font size, colors, blur radius. For "
                       "Secret Shield redactions (scan_secrets): status accepted / rejected / pending and style blur "
                       "/ pixelate / solid (their box and timing follow the recording)."));
    // Offers the arguments of overlays and redactions together, because the kind is known only
    // once the item is found. updateOverlay and reviewRedaction then refuse combinations that do
    // not fit.
    update.properties = itemTarget();
    append(update.properties, overlayTiming());
    append(update.properties, ToolSchema::rect(QStringLiteral("Box")));
    update.properties.push_back(
        {QStringLiteral("text"), ToolSchema::string(QStringLiteral("New text (text overlays)"))});
    append(update.properties, textFields());
    update.properties.push_back(
        {QStringLiteral("radius"), ToolSchema::number(QStringLiteral("Blur radius (blur overlays)"), 1, 200)});
    // These choices have to agree with statusName, which reviewRedaction uses to turn the word
    // back into a status.
    update.properties.push_back(
        {QStringLiteral("status"),
         ToolSchema::string(
             QStringLiteral("Redaction review: accepted (masked), rejected (not sensitive → visible), pending"),
             QStringList{QStringLiteral("pending"), QStringLiteral("accepted"), QStringLiteral("rejected")})});
    update.properties.push_back(
        {QStringLiteral("style"),
         ToolSchema::string(QStringLiteral("Redaction look"),
                            QStringList{QStringLiteral("blur"), QStringLiteral("pixelate"), QStringLiteral("solid")})});
    update.run = runOnProject<updateOverlay>;
    tools.push_back(update);

    AgentTool remove = projectTool("remove_overlay", "Remove overlay", edit,
                                   QStringLiteral("Removes an overlay by index/id, or every overlay with all: true."));
    remove.properties = itemTarget();
    remove.properties.push_back({QStringLiteral("all"), ToolSchema::boolean(QStringLiteral("Remove every overlay"))});
    remove.run = runOnProject<removeOverlay>;
    tools.push_back(remove);

    return tools;
}

} // namespace vorlen::AgentToolbox
