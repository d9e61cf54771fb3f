#include "Agent/Framework/AgentToolbox.h"

#include "Agent/Context/AgentContext.h"
#include "Agent/Framework/AgentEnums.h"
#include "Agent/Framework/AgentSummary.h"
#include "Agent/Framework/ToolHelpers.h"
#include "Agent/Framework/ToolSchema.h"
#include "Agent/Tools/ItemTools.h"
#include "Base/SpacesAndTabs.h"
#include "Core/Document/Marker.h"
#include "Core/Document/Project.h"
#include "Core/Document/TimeText.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <memory>

namespace vorlen::AgentToolbox {

namespace {

using ItemTools::positionOf;
using ItemTools::runOnProject;

constexpr double kEndTolerance = 0.001;
constexpr double kIntroSnapSeconds = 0.5;
constexpr double kShortestChapterSeconds = 10;

QString quotedText(const QString& text)
{
    return QStringLiteral("“") + text + QStringLiteral("”");
}

void sortMarkers(std::vector<Marker>& markers)
{
    std::stable_sort(markers.begin(), markers.end(), [](const Marker& a, const Marker& b) { return a.time < b.time; });
}

AgentResult<ToolOutput> listMarkers(ToolCall&, AgentContext& ctx)
{
    const Project project = ctx.project();
    JSONValue::Array markers;
    for (std::size_t index = 0; index < project.markers.size(); ++index) {
        markers.push_back(AgentSummary::marker(project.markers[index], static_cast<std::int64_t>(index)));
    }
    JSONValue::Array tags;
    for (const QString& tag : project.markerTags) {
        tags.push_back(tag);
    }
    return ToolOutput{
        JSONValue::object({{QStringLiteral("markers"), std::move(markers)}, {QStringLiteral("tags"), std::move(tags)}}),
        {}};
}

AgentResult<ToolOutput> addMarker(ToolCall& call, AgentContext& ctx)
{
    const Project project = ctx.project();
    const Args& args = call.args;
    const auto time = args.requireDouble(QStringLiteral("time"));
    if (!time) {
        return time.error();
    }
    const double duration = args.doubleValue(QStringLiteral("duration")).value_or(0);
    if (auto valid = ToolHelpers::checkTime(*time, project, QStringLiteral("time")); !valid) {
        return valid.error();
    }
    if (*time + duration > project.duration() + kEndTolerance) {
        return AgentError::invalidArgument(QStringLiteral("time + duration (") + fmt(*time + duration) +
                                           QStringLiteral(") is past the end (") + fmt(project.duration()) +
                                           QStringLiteral(")"));
    }
    Marker marker(*time, duration, args.string(QStringLiteral("tag")));
    marker.note = args.text(QStringLiteral("note")).value_or(QString());
    if (const auto color = args.string(QStringLiteral("color"))) {
        const auto hex = AgentEnums::hex(*color, QStringLiteral("color"));
        if (!hex) {
            return hex.error();
        }
        marker.colorHex = *hex;
    }

    const auto changed = ctx.applyEdit(QStringLiteral("Add marker"), [&](Project& edited) -> AgentResult<void> {
        if (marker.tag &&
            std::find(edited.markerTags.begin(), edited.markerTags.end(), *marker.tag) == edited.markerTags.end()) {
            edited.markerTags.push_back(*marker.tag);
        }
        edited.markers.push_back(marker);
        sortMarkers(edited.markers);
        return {};
    });
    if (!changed) {
        return changed.error();
    }
    const std::int64_t index = positionOf(ctx.project().markers, marker.id).value_or(0);
    QString summary = QStringLiteral("Marker at ") + formatTime(marker.time, true);
    if (!marker.note.isEmpty()) {
        summary += QStringLiteral(" ") + quotedText(marker.note);
    }
    return ToolHelpers::edited(ctx, summary, changed.value(), std::nullopt,
                               {{QStringLiteral("marker"), AgentSummary::marker(marker, index)}});
}

AgentResult<ToolOutput> removeMarker(ToolCall& call, AgentContext& ctx)
{
    const Project project = ctx.project();
    const Args& args = call.args;

    if (args.boolValue(QStringLiteral("all")).value_or(false)) {
        return ItemTools::removeAll(ctx, project, &Project::markers, QStringLiteral("Remove markers"),
                                    QStringLiteral("marker"));
    }

    const auto position = ToolHelpers::item(args, project.markers, QStringLiteral("marker"));
    if (!position) {
        return position.error();
    }
    const Marker marker = project.markers[static_cast<std::size_t>(*position)];
    const auto changed = ctx.applyEdit(QStringLiteral("Remove marker"),
                                       ItemTools::removingID(&Project::markers, marker.id, QStringLiteral("marker")));
    if (!changed) {
        return changed.error();
    }
    return ToolHelpers::edited(ctx, QStringLiteral("Removed marker at ") + formatTime(marker.time, true),
                               changed.value(), std::nullopt,
                               {{QStringLiteral("markers"), static_cast<std::int64_t>(ctx.project().markers.size())}});
}

// "mm:ss" below an hour, "h:mm:ss" from there on, of the whole seconds.
QString chapterStamp(double seconds)
{
    const auto whole = static_cast<std::int64_t>(std::floor(std::clamp(seconds, 0.0, 1e12)));
    if (whole < 3600) {
        return QStringLiteral("%1:%2")
            .arg(whole / 60, 2, 10, QLatin1Char('0'))
            .arg(whole % 60, 2, 10, QLatin1Char('0'));
    }
    return QStringLiteral("%1:%2:%3")
        .arg(whole / 3600)
        .arg((whole / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(whole % 60, 2, 10, QLatin1Char('0'));
}

// Each chapter is one line of the text: a line break inside a note would start a line that is no chapter.
QString oneLine(QString title)
{
    static const QRegularExpression lineBreaks(QStringLiteral("[\\r\\n\\x{2028}\\x{2029}]+"));
    return title.replace(lineBreaks, QStringLiteral(" "));
}

AgentResult<ToolOutput> chapters(ToolCall& call, AgentContext& ctx)
{
    const Project project = ctx.project();
    const Args& args = call.args;
    std::vector<Marker> markers = project.markers;
    sortMarkers(markers);
    if (const auto tag = args.string(QStringLiteral("tag"))) {
        const QString wanted = tag->toLower();
        std::erase_if(markers, [&wanted](const Marker& m) { return !m.tag || m.tag->toLower() != wanted; });
    }

    struct Entry {
        double time = 0;
        QString title;
    };
    std::vector<Entry> entries;
    for (std::size_t k = 0; k < markers.size(); ++k) {
        const Marker& marker = markers[k];
        QString title;
        if (!isSpacesAndTabs(marker.note)) {
            title = marker.note;
        } else if (marker.tag) {
            title = *marker.tag;
        } else {
            title = QStringLiteral("Chapter %1").arg(k + 1);
        }
        entries.push_back({marker.time, oneLine(title)});
    }
    if (entries.empty() || entries.front().time > kIntroSnapSeconds) {
        const QString intro = args.string(QStringLiteral("introTitle")).value_or(QStringLiteral("Intro"));
        entries.insert(entries.begin(), Entry{0, oneLine(intro)});
    } else {
        entries.front().time = 0;
    }

    QStringList lines;
    JSONValue::Array list;
    for (const Entry& entry : entries) {
        lines << chapterStamp(entry.time) + QStringLiteral(" ") + entry.title;
        list.push_back(JSONValue::object(
            {{QStringLiteral("time"), AgentSummary::r3(entry.time)}, {QStringLiteral("title"), entry.title}}));
    }
    JSONValue::Array warnings;
    if (entries.size() < 3) {
        warnings.push_back(QStringLiteral("YouTube needs at least 3 chapters (add markers with add_marker)."));
    }
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const double next = index + 1 < entries.size() ? entries[index + 1].time : project.duration();
        if (next - entries[index].time < kShortestChapterSeconds) {
            warnings.push_back(QStringLiteral("Chapter ") + quotedText(entries[index].title) +
                               QStringLiteral(" is shorter than 10 s."));
        }
    }
    return ToolOutput{JSONValue::object({{QStringLiteral("text"), lines.join(QLatin1Char('\n'))},
                                         {QStringLiteral("chapters"), std::move(list)},
                                         {QStringLiteral("warnings"), std::move(warnings)}}),
                      {}};
}

} // namespace

std::vector<AgentTool> makeMarkerTools()
{
    std::vector<AgentTool> tools;

    AgentTool list =
        ItemTools::projectTool("list_markers", "List markers", AgentTool::Kind::read,
                               QStringLiteral("Lists markers (time, duration, tag, note) and the available tags."));
    list.run = runOnProject<listMarkers>;
    tools.push_back(list);

    AgentTool add =
        ItemTools::projectTool("add_marker", "Add marker", AgentTool::Kind::edit,
                               QStringLiteral("Adds a marker at `time` (optionally a range with `duration`). The note "
                                              "becomes the chapter title in `chapters`."));
    add.properties = {
        {QStringLiteral("time"), ToolSchema::time(QStringLiteral("Marker position"))},
        {QStringLiteral("duration"),
         ToolSchema::number(QStringLiteral("Range length in seconds (0 = point marker)"), 0, std::nullopt, 0)},
        {QStringLiteral("tag"), ToolSchema::string(QStringLiteral("Tag, e.g. \"A-Roll\", \"B-Roll\" or a new one"))},
        {QStringLiteral("note"), ToolSchema::string(QStringLiteral("Note / chapter title"))},
        {QStringLiteral("color"), ToolSchema::string(QStringLiteral("Color as #RRGGBB or #RRGGBBAA"))},
    };
    add.required = {QStringLiteral("time")};
    add.run = runOnProject<addMarker>;
    tools.push_back(add);

    AgentTool remove =
        ItemTools::projectTool("remove_marker", "Remove marker", AgentTool::Kind::edit,
                               QStringLiteral("Removes a marker by index/id, or every marker with all: true."));
    remove.properties = itemTarget();
    remove.properties.push_back({QStringLiteral("all"), ToolSchema::boolean(QStringLiteral("Remove every marker"))});
    remove.run = runOnProject<removeMarker>;
    tools.push_back(remove);

    AgentTool chapter = ItemTools::projectTool(
        "chapters", "YouTube chapters", AgentTool::Kind::read,
        QStringLiteral("Builds YouTube chapter text (\"00:00 Intro\" lines) from the markers. Titles come from marker "
                       "notes, then tags. Adds an Intro at 00:00 when the first marker is later, and warns when "
                       "YouTube's rules (≥ 3 chapters, each ≥ 10 s) are not met."));
    chapter.properties = {
        {QStringLiteral("introTitle"), ToolSchema::string(QStringLiteral("Title for the automatic 00:00 chapter"),
                                                          std::nullopt, QStringLiteral("Intro"))},
        {QStringLiteral("tag"), ToolSchema::string(QStringLiteral("Only use markers with this tag"))},
    };
    chapter.run = runOnProject<chapters>;
    tools.push_back(chapter);

    return tools;
}

} // namespace vorlen::AgentToolbox
