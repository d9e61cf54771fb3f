#include "Agent/Framework/AgentToolbox.h"

#include "Agent/Context/AgentContext.h"
#include "Agent/Framework/AgentEnums.h"
#include "Agent/Framework/AgentSummary.h"
#include "Agent/Framework/ToolHelpers.h"
#include "Agent/Framework/ToolSchema.h"
#include "Agent/Tools/ItemTools.h"
#include "Core/Document/AutoZoomSettings.h"
#include "Core/Document/Project.h"
#include "Core/Document/TimeText.h"
#include "Core/Document/ZoomSegment.h"
#include "Core/Settings/PrefsDefaults.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <variant>

namespace vorlen::AgentToolbox {

namespace {

using ItemTools::positionOf;
using ItemTools::runOnProject;

constexpr double kMinimumZoomSeconds = 0.3;

std::vector<AgentTool::Property> zoomFields()
{
    return {
        {QStringLiteral("scale"), ToolSchema::number(QStringLiteral("Zoom factor (1.5 = 150 %)"), 1, 6, 1.5)},
        {QStringLiteral("focus"),
         ToolSchema::string(QStringLiteral("\"follow\" tracks the cursor, \"fixed\" holds the point x/y"),
                            QStringList{QStringLiteral("follow"), QStringLiteral("fixed")})},
        {QStringLiteral("x"),
         ToolSchema::number(QStringLiteral("Fixed focus x, normalized 0–1 of the screen recording (0 = left)"), 0, 1)},
        {QStringLiteral("y"),
         ToolSchema::number(QStringLiteral("Fixed focus y, normalized 0–1 of the screen recording (0 = top)"), 0, 1)},
        {QStringLiteral("easeIn"), ToolSchema::number(QStringLiteral("Seconds to ease into the zoom"), 0, 5, 0.6)},
        {QStringLiteral("easeOut"), ToolSchema::number(QStringLiteral("Seconds to ease out of the zoom"), 0, 5, 0.6)},
    };
}

// Scale, easing and focus from the arguments; "follow" wins over x/y, and x or y alone make a fixed point from
// the current one (or the centre). The eases are then shrunk in proportion to fit the segment.
void applyZoomFields(const Args& args, ZoomSegment& zoom)
{
    if (const auto scale = args.doubleValue(QStringLiteral("scale"))) {
        zoom.scale = *scale;
    }
    if (const auto easeIn = args.doubleValue(QStringLiteral("easeIn"))) {
        zoom.easeIn = *easeIn;
    }
    if (const auto easeOut = args.doubleValue(QStringLiteral("easeOut"))) {
        zoom.easeOut = *easeOut;
    }
    const QString focus = AgentTool::normalize(args.string(QStringLiteral("focus")).value_or(QString()));
    if (focus == QLatin1String("follow")) {
        zoom.focus = FollowCursorFocus{};
    } else if (focus == QLatin1String("fixed") || args.has(QStringLiteral("x")) || args.has(QStringLiteral("y"))) {
        FixedFocus point;
        if (const auto* current = std::get_if<FixedFocus>(&zoom.focus)) {
            point = *current;
        }
        point.x = args.doubleValue(QStringLiteral("x")).value_or(point.x);
        point.y = args.doubleValue(QStringLiteral("y")).value_or(point.y);
        zoom.focus = point;
    }
    const double length = zoom.end - zoom.start;
    const double sum = zoom.easeIn + zoom.easeOut;
    // The slack keeps eases refitted before from being scaled again by rounding alone.
    if (length < sum - 1e-9) {
        const double factor = length / std::max(sum, 0.000001);
        zoom.easeIn *= factor;
        zoom.easeOut *= factor;
    }
}

void sortZooms(Project& project)
{
    std::stable_sort(project.zooms.begin(), project.zooms.end(),
                     [](const ZoomSegment& a, const ZoomSegment& b) { return a.start < b.start; });
}

JSONValue::Array zoomSummaries(const Project& project)
{
    JSONValue::Array zooms;
    for (std::size_t index = 0; index < project.zooms.size(); ++index) {
        zooms.push_back(AgentSummary::zoom(project.zooms[index], static_cast<std::int64_t>(index)));
    }
    return zooms;
}

std::int64_t autoCount(const Project& project)
{
    return std::count_if(project.zooms.begin(), project.zooms.end(), [](const ZoomSegment& z) { return z.isAuto; });
}

AgentResult<ToolOutput> listZooms(ToolCall&, AgentContext& ctx)
{
    const Project project = ctx.project();
    return ToolOutput{
        JSONValue::object(
            {{QStringLiteral("zooms"), zoomSummaries(project)},
             {QStringLiteral("autoZoom"),
              JSONValue::object({{QStringLiteral("enabled"), project.autoZoom.enabled},
                                 {QStringLiteral("intensity"), AgentSummary::r3(project.autoZoom.intensity)}})},
             {QStringLiteral("duration"), AgentSummary::r3(project.duration())}}),
        {}};
}

AgentResult<ToolOutput> addZoom(ToolCall& call, AgentContext& ctx)
{
    const Project project = ctx.project();
    const Args& args = call.args;
    const auto start = args.requireDouble(QStringLiteral("start"));
    if (!start) {
        return start.error();
    }
    const auto end = args.requireDouble(QStringLiteral("end"));
    if (!end) {
        return end.error();
    }
    if (auto valid = ToolHelpers::checkTime(*start, project, QStringLiteral("start")); !valid) {
        return valid.error();
    }
    if (auto valid = ToolHelpers::checkTime(*end, project, QStringLiteral("end")); !valid) {
        return valid.error();
    }
    const double e = std::min(project.duration(), *end);
    if (!(e - *start >= kMinimumZoomSeconds)) {
        return AgentError::invalidArgument(QStringLiteral("'end' must be at least ") + fmt(kMinimumZoomSeconds) +
                                           QStringLiteral(" s after 'start' (got ") + fmt(*start) +
                                           QStringLiteral("…") + fmt(e) + QStringLiteral(")"));
    }
    const double s = std::max(*start, 0.0);
    const auto overlaps = [s, e](const ZoomSegment& z) { return z.start < e && s < z.end; };

    QStringList overlapTexts;
    for (std::size_t index = 0; index < project.zooms.size(); ++index) {
        const ZoomSegment& z = project.zooms[index];
        if (overlaps(z)) {
            overlapTexts << QStringLiteral("#%1 ").arg(index) + fmt(z.start) + QStringLiteral("–") + fmt(z.end);
        }
    }
    const bool replace = args.boolValue(QStringLiteral("replace")).value_or(false);
    if (!overlapTexts.isEmpty() && !replace) {
        // The first sentence is a step every caller can take, also a model offered nothing but add_zoom.
        return AgentError::invalidArgument(
            QStringLiteral("the range overlaps zoom ") + overlapTexts.join(QStringLiteral(", ")) +
            (overlapTexts.size() == 1 ? QStringLiteral("; choose a start and end outside it")
                                      : QStringLiteral("; choose a start and end outside them")) +
            QStringLiteral(". Pass replace: true, or adjust it with update_zoom / remove_zoom."));
    }

    ZoomSegment zoom;
    zoom.start = s;
    zoom.end = e;
    applyZoomFields(args, zoom);

    const auto changed = ctx.applyEdit(QStringLiteral("Add zoom"), [&](Project& edited) -> AgentResult<void> {
        if (replace) {
            std::erase_if(edited.zooms, overlaps);
        }
        edited.zooms.push_back(zoom);
        sortZooms(edited);
        return {};
    });
    if (!changed) {
        return changed.error();
    }
    const Project after = ctx.project();
    const std::int64_t index = positionOf(after.zooms, zoom.id).value_or(0);
    const QString summary = QStringLiteral("Added ") + fmt(zoom.scale) + QStringLiteral("× zoom ") +
                            formatTime(s, true) + QStringLiteral("–") + formatTime(e, true);
    return ToolHelpers::edited(ctx, summary, changed.value(), std::nullopt,
                               {{QStringLiteral("zoom"), AgentSummary::zoom(zoom, index)},
                                {QStringLiteral("replaced"), static_cast<std::int64_t>(overlapTexts.size())}});
}

AgentResult<ToolOutput> updateZoom(ToolCall& call, AgentContext& ctx)
{
    const Project project = ctx.project();
    const Args& args = call.args;
    const auto position = ToolHelpers::item(args, project.zooms, QStringLiteral("zoom"));
    if (!position) {
        return position.error();
    }
    ZoomSegment zoom = project.zooms[static_cast<std::size_t>(*position)];
    const double start = args.doubleValue(QStringLiteral("start")).value_or(zoom.start);
    const double end = args.doubleValue(QStringLiteral("end")).value_or(zoom.end);
    if (auto valid = ToolHelpers::checkTime(start, project, QStringLiteral("start")); !valid) {
        return valid.error();
    }
    if (auto valid = ToolHelpers::checkTime(end, project, QStringLiteral("end")); !valid) {
        return valid.error();
    }
    if (!(end - start >= kMinimumZoomSeconds)) {
        return AgentError::invalidArgument(QStringLiteral("a zoom must be at least 0.3 s long"));
    }
    zoom.start = start;
    zoom.end = std::min(project.duration(), end);
    applyZoomFields(args, zoom);
    zoom.isAuto = false;

    for (std::size_t index = 0; index < project.zooms.size(); ++index) {
        const ZoomSegment& other = project.zooms[index];
        if (other.id != zoom.id && other.start < zoom.end && zoom.start < other.end) {
            return AgentError::invalidArgument(QStringLiteral("the new range overlaps zoom #%1 (").arg(index) +
                                               fmt(other.start) + QStringLiteral("–") + fmt(other.end) +
                                               QStringLiteral(")"));
        }
    }

    const auto changed = ctx.applyEdit(QStringLiteral("Update zoom"), [&](Project& edited) -> AgentResult<void> {
        if (auto replaced = ItemTools::replaceByID(edited.zooms, zoom, QStringLiteral("zoom")); !replaced) {
            return replaced;
        }
        sortZooms(edited);
        return {};
    });
    if (!changed) {
        return changed.error();
    }
    const Project after = ctx.project();
    const std::int64_t index = positionOf(after.zooms, zoom.id).value_or(*position);
    const QString summary = QStringLiteral("Updated zoom ") + formatTime(zoom.start, true) + QStringLiteral("–") +
                            formatTime(zoom.end, true);
    return ToolHelpers::edited(ctx, summary, changed.value(), std::nullopt,
                               {{QStringLiteral("zoom"), AgentSummary::zoom(zoom, index)}});
}

AgentResult<ToolOutput> removeZoom(ToolCall& call, AgentContext& ctx)
{
    const Project project = ctx.project();
    const Args& args = call.args;

    QString label;
    std::int64_t count = 0;
    AgentContext::Edit edit;
    if (args.boolValue(QStringLiteral("all")).value_or(false)) {
        label = QStringLiteral("Remove all zooms");
        count = static_cast<std::int64_t>(project.zooms.size());
        edit = [](Project& edited) -> AgentResult<void> {
            edited.zooms.clear();
            return {};
        };
    } else if (args.boolValue(QStringLiteral("auto")).value_or(false)) {
        label = QStringLiteral("Remove auto zooms");
        count = autoCount(project);
        edit = [](Project& edited) -> AgentResult<void> {
            std::erase_if(edited.zooms, [](const ZoomSegment& z) { return z.isAuto; });
            return {};
        };
    } else {
        const auto position = ToolHelpers::item(args, project.zooms, QStringLiteral("zoom"));
        if (!position) {
            return position.error();
        }
        label = QStringLiteral("Remove zoom");
        count = 1;
        const QUuid id = project.zooms[static_cast<std::size_t>(*position)].id;
        edit = ItemTools::removingID(&Project::zooms, id, QStringLiteral("zoom"));
    }
    const auto changed = ctx.applyEdit(label, edit);
    if (!changed) {
        return changed.error();
    }
    const Project after = ctx.project();
    return ToolHelpers::edited(ctx, QStringLiteral("Removed %1 zoom(s)").arg(count), changed.value(), std::nullopt,
                               {{QStringLiteral("zooms"), static_cast<std::int64_t>(after.zooms.size())}});
}

QString motionName(ZoomMotion motion)
{
    for (const auto& [value, raw] : RawValues<ZoomMotion>::table) {
        if (value == motion) {
            return QString::fromLatin1(raw);
        }
    }
    return QStringLiteral("stable");
}

// The recording's events when `needed`, else none: a damaged events file only stops the calls that use it.
AgentResult<RecordingEvents> eventsWhen(bool needed, const AgentContext& ctx)
{
    if (!needed) {
        return RecordingEvents();
    }
    return ctx.events();
}

AgentResult<ToolOutput> autoZoom(ToolCall& call, AgentContext& ctx)
{
    const Project project = ctx.project();
    const Args& args = call.args;
    const AutoZoomSettings current = project.autoZoom;
    AutoZoomSettings settings = current;

    if (const auto motion = args.string(QStringLiteral("motion"))) {
        if (const std::optional<ZoomMotion> value = AgentEnums::stored<ZoomMotion>(*motion)) {
            settings.motion = *value;
        }
    }
    if (const auto keep = args.boolValue(QStringLiteral("keepZoomedIn"))) {
        settings.keepZoomedIn = *keep;
    }
    if (const auto scale = args.doubleValue(QStringLiteral("cameraScale"))) {
        settings.cameraScale = std::clamp(*scale, 0.5, 2.0);
    }
    if (const auto snap = args.doubleValue(QStringLiteral("snapToEdge"))) {
        settings.snapToEdge = std::clamp(*snap, 0.0, 0.5);
    }

    const std::optional<bool> enabledArgument = args.boolValue(QStringLiteral("enabled"));
    const std::optional<double> intensityArgument = args.doubleValue(QStringLiteral("intensity"));
    const bool regenerationPath = enabledArgument || intensityArgument || settings == current;

    if (!regenerationPath) {
        const bool regenerate = current.enabled && settings.keepZoomedIn != current.keepZoomedIn;
        const AgentResult<RecordingEvents> read = eventsWhen(regenerate, ctx);
        if (!read) {
            return read.error();
        }
        const RecordingEvents& events = read.value();
        const auto changed = ctx.applyEdit(QStringLiteral("Zoom motion"), [&](Project& edited) -> AgentResult<void> {
            edited.autoZoom = settings;
            if (regenerate) {
                edited.generateAutoZooms(events, settings.intensity, readAutoZoomPreferences());
            }
            return {};
        });
        if (!changed) {
            return changed.error();
        }
        // The snap share in whole percent, truncated; the slack keeps 0.29 from reading as 28.
        const auto snapPercent = static_cast<std::int64_t>(std::floor(settings.snapToEdge * 100 + 1e-9));
        const QString summary = QStringLiteral("Zoom: ") + motionName(settings.motion) + QStringLiteral(" motion") +
                                (settings.keepZoomedIn ? QStringLiteral(", keeps zoomed in") : QString()) +
                                QStringLiteral(", camera ") + fmt(settings.cameraScale) +
                                QStringLiteral("×, snap %1 %").arg(snapPercent);
        return ToolHelpers::edited(ctx, summary, changed.value(), std::nullopt,
                                   {{QStringLiteral("autoZoom"), AgentSummary::autoZoom(ctx.project().autoZoom)}});
    }

    const bool enabled = enabledArgument.value_or(true);
    const double intensity = intensityArgument.value_or(current.intensity);
    // Turning auto zoom off needs no events, so a damaged events file does not stand in its way.
    const AgentResult<RecordingEvents> read = eventsWhen(enabled, ctx);
    if (!read) {
        return read.error();
    }
    const RecordingEvents& events = read.value();
    if (enabled && events.clicks.empty() && events.keys.empty()) {
        return AgentError::failed(QStringLiteral("This recording has no click or key events, so there is nothing to "
                                                 "auto-zoom on. Add zooms with add_zoom."));
    }
    settings.enabled = enabled;
    settings.intensity = intensity;
    const auto changed =
        ctx.applyEdit(enabled ? QStringLiteral("Auto zoom") : QStringLiteral("Auto zoom off"),
                      [&](Project& edited) -> AgentResult<void> {
                          edited.autoZoom = settings;
                          if (enabled) {
                              edited.generateAutoZooms(events, intensity, readAutoZoomPreferences());
                          } else {
                              std::erase_if(edited.zooms, [](const ZoomSegment& z) { return z.isAuto; });
                          }
                          return {};
                      });
    if (!changed) {
        return changed.error();
    }
    const Project after = ctx.project();
    const std::int64_t generated = autoCount(after);
    JSONValue::Object extra{{QStringLiteral("autoZooms"), generated}, {QStringLiteral("zooms"), zoomSummaries(after)}};
    if (enabled && generated == 0) {
        extra[QStringLiteral("note")] =
            after.zooms.empty()
                ? QStringLiteral("No clicks were found inside the timeline, so no auto zooms were created.")
                : QStringLiteral("No auto zooms were added: they would overlap the existing manual zooms. Remove "
                                 "those (remove_zoom) to let auto zoom cover these moments.");
    }
    const QString summary =
        enabled ? QStringLiteral("Auto zoom on: %1 zoom(s) at ").arg(generated) + fmt(intensity) + QStringLiteral("×")
                : QStringLiteral("Auto zoom off");
    return ToolHelpers::edited(ctx, summary, changed.value(), std::nullopt, extra);
}

} // namespace

std::vector<AgentTool> makeZoomTools()
{
    std::vector<AgentTool> tools;

    AgentTool list =
        ItemTools::projectTool("list_zooms", "List zooms", AgentTool::Kind::read,
                               QStringLiteral("Lists zoom segments (timeline seconds) with scale, focus and easing."));
    list.run = runOnProject<listZooms>;
    tools.push_back(list);

    AgentTool add = ItemTools::projectTool(
        "add_zoom", "Add zoom", AgentTool::Kind::edit,
        QStringLiteral("Adds a zoom segment from start to end. focus \"follow\" (default) follows the cursor; "
                       "\"fixed\" zooms on x/y (normalized screen coordinates, origin top-left). Overlapping zooms "
                       "are rejected unless replace: true."));
    add.properties = {{QStringLiteral("start"), ToolSchema::time(QStringLiteral("Zoom start"))},
                      {QStringLiteral("end"), ToolSchema::time(QStringLiteral("Zoom end"))}};
    for (const AgentTool::Property& field : zoomFields()) {
        add.properties.push_back(field);
    }
    add.properties.push_back({QStringLiteral("replace"),
                              ToolSchema::boolean(QStringLiteral("Remove zooms that overlap the new one"), false)});
    add.required = {QStringLiteral("start"), QStringLiteral("end")};
    add.run = runOnProject<addZoom>;
    tools.push_back(add);

    AgentTool update = ItemTools::projectTool(
        "update_zoom", "Update zoom", AgentTool::Kind::edit,
        QStringLiteral("Changes a zoom (by index or id): times, scale, focus, easing. Editing an auto zoom turns it "
                       "into a manual one (kept when auto zooms are regenerated)."));
    update.properties = itemTarget();
    update.properties.push_back({QStringLiteral("start"), ToolSchema::time(QStringLiteral("New start"))});
    update.properties.push_back({QStringLiteral("end"), ToolSchema::time(QStringLiteral("New end"))});
    for (const AgentTool::Property& field : zoomFields()) {
        update.properties.push_back(field);
    }
    update.run = runOnProject<updateZoom>;
    tools.push_back(update);

    AgentTool remove = ItemTools::projectTool(
        "remove_zoom", "Remove zoom", AgentTool::Kind::edit,
        QStringLiteral("Removes a zoom by index/id, every zoom (all: true) or only the automatic ones (auto: true)."));
    remove.properties = itemTarget();
    remove.properties.push_back({QStringLiteral("all"), ToolSchema::boolean(QStringLiteral("Remove every zoom"))});
    remove.properties.push_back(
        {QStringLiteral("auto"), ToolSchema::boolean(QStringLiteral("Remove only auto-generated zooms"))});
    remove.run = runOnProject<removeZoom>;
    tools.push_back(remove);

    AgentTool automatic = ItemTools::projectTool(
        "auto_zoom", "Auto zoom", AgentTool::Kind::edit,
        QStringLiteral("Turns automatic zooms on/off and sets how the zoom camera moves. When enabled, regenerates "
                       "auto zooms from the recorded clicks (and typing bursts if enabled in Settings) at the given "
                       "intensity; manual zooms are kept. motion: stable (dead zone, easiest to read), fluid "
                       "(floaty) or bouncy (overshoot). keepZoomedIn pans between clicks up to 6 s apart instead of "
                       "zooming out. cameraScale resizes the webcam bubble while zoomed. snapToEdge (0–0.5) makes "
                       "the zoomed view sit on the screen edge when it comes that close. Passing only these "
                       "settings keeps auto zoom on/off as it is."));
    automatic.properties = {
        {QStringLiteral("enabled"), ToolSchema::boolean(QStringLiteral("Enable auto zoom"), true)},
        {QStringLiteral("intensity"), ToolSchema::number(QStringLiteral("Zoom factor of the generated zooms"), 1.1, 4)},
        {QStringLiteral("motion"),
         ToolSchema::string(QStringLiteral("Camera motion style"),
                            QStringList{QStringLiteral("stable"), QStringLiteral("fluid"), QStringLiteral("bouncy")})},
        {QStringLiteral("keepZoomedIn"), ToolSchema::boolean(QStringLiteral("Stay zoomed in between nearby clicks"))},
        {QStringLiteral("cameraScale"),
         ToolSchema::number(QStringLiteral("Webcam size while zoomed (1 = unchanged)"), 0.5, 2)},
        {QStringLiteral("snapToEdge"),
         ToolSchema::number(QStringLiteral("Snap the zoomed view to the screen edge within this share of its size"), 0,
                            0.5)},
    };
    automatic.run = runOnProject<autoZoom>;
    tools.push_back(automatic);

    return tools;
}

} // namespace vorlen::AgentToolbox
