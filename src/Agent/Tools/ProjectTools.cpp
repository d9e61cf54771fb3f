/*
 * Builds the toolbox entries a client uses to get its bearings and get hold of a project: help,
 * status, listing, summary, opening in the editor and importing a video. A builder function fills
 * in an AgentTool with its texts, argument schema and a run coroutine, and makeProjectTools hands
 * the set back by value. Nothing is looked up while building; the coroutines do the work when
 * called, reaching projects through the call's host or context and passing failures back as
 * AgentError values. The one piece of mutable state held here is the override behind appIsRunning,
 * which stat reads through that function.
 */
#include "Agent/Tools/ProjectTools.h"

#include "Agent/Bridge/BridgeClient.h"
#include "Agent/Context/AgentContext.h"
#include "Agent/Context/AgentEnvironment.h"
#include "Agent/Context/AgentHost.h"
#include "Agent/Context/ProjectResolver.h"
#include "Agent/Framework/AgentSummary.h"
#include "Agent/Framework/AgentToolbox.h"
#include "Agent/Framework/ToolSchema.h"
#include "Core/Bundle/ProjectBundle.h"
#include "Core/Settings/PrefsDefaults.h"
#include "Platform/Media/MediaProbe.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <filesystem>
#include <memory>
#include <set>
#include <system_error>
#include <utility>

namespace vorlen::AgentToolbox {

namespace {

// Holds the forced answer for appIsRunning. An empty optional means no override, which differs
// from an override of false. It is returned by reference so that setAppRunningForTesting writes
// the same object appIsRunning reads.
std::optional<bool>& appRunningOverride()
{
    // A function-local static is constructed on first use, so callers do not depend on the
    // initialization order of globals in other translation units.
    static std::optional<bool> running;
    return running;
}

// Gives the last path component for messages: "/videos/Demo.vorlen" becomes "Demo.vorlen". A path
// ending in a slash gives an empty string, because QFileInfo takes what follows the last
// separator.
QString fileNameOf(const QString& path)
{
    return QFileInfo(path).fileName();
}

// ---- help

const QString& overviewText()
{
    // Static, so the reference returned below stays valid for the life of the program.
    static const QString text = QStringLiteral(
        "Vorlen is a screen recorder + video editor. These tools edit Vorlen projects (.vorlen folders): cut, zoom, "
        "style, caption, render frames and export. All times are seconds on the edited timeline unless a field says "
        "\"source\". Positions (zoom focus, overlays, crop) are normalized 0–1 with the origin at the top-left. "
        "Every edit is one undo step and is saved immediately. When the Vorlen app is running with the project "
        "open, edits appear live in the editor; otherwise project.json is edited on disk (the editor reloads it). "
        "Omit `project` to target the frontmost editor window, or pass a path / project name.");
    return text;
}

// Looks a tool up by its exact, case-sensitive name in the registry. workflow() uses it to drop
// advice about tools that are not registered.
bool exists(const char* tool)
{
    return byName().count(QString::fromUtf8(tool)) > 0;
}

// The recommended steps; a step about tools this build lacks is left out.
JSONValue::Array workflow()
{
    // Only keyTool is looked up, and it stands for its whole sentence: with cut_range registered,
    // the step that also mentions find_silences and remove_silences is shown. Renaming a key tool
    // without changing it here makes its step disappear with no error.
    const struct {
        const char* keyTool;
        const char* text;
    } steps[] = {
        {"get_project", "get_project first (clips, zooms, captions, style, duration); render_contact_sheet to see the "
                        "whole video."},
        {"cut_range", "Tighten: find_silences → remove_silences (padding 0.15), cut_range for unwanted parts, "
                      "set_clip speed for slow parts."},
        {"add_zoom", "Motion: auto_zoom from clicks, or add_zoom / update_zoom on key moments (focus follow or fixed "
                     "x/y)."},
        {"set_canvas", "Look: set_canvas (16:9, 9:16 …), set_background (list_backgrounds), set_screen, set_cursor, "
                       "set_camera, apply_style_preset."},
        {"set_captions", "Words: transcribe (app) or set_captions / import_subtitles, then set_caption_style; "
                         "add_text / add_blur / add_spotlight overlays."},
        {"scan_secrets", "Privacy: scan_secrets finds API keys, tokens, emails, card numbers … on screen and masks "
                         "them; review with update_overlay status=accepted|rejected; audit_redactions renders and "
                         "re-reads the export frames before sharing."},
        {"render_frame", "Verify with render_frame at the moments you changed — it is the exact export compositor."},
    };
    JSONValue::Array lines;
    for (const auto& step : steps) {
        if (exists(step.keyTool)) {
            // The texts contain arrows, dashes and ellipses, so they must be decoded as UTF-8; a
            // Latin-1 conversion would garble them.
            lines.emplace_back(QString::fromUtf8(step.text));
        }
    }
    // The last step sits outside the table because its wording depends on two tools. With export
    // alone the short text is used, with export_nle as well the longer one, and without export
    // there is no such step even if export_nle exists.
    if (exists("export")) {
        lines.emplace_back(exists("export_nle")
                               ? QStringLiteral("export (preset draft for a quick check, youtube / social for "
                                                "delivery), or export_nle to hand the edit to another editor as "
                                                "FCPXML, OTIO or XML timelines. undo reverts the last edit.")
                               : QStringLiteral("export (preset draft for a quick check, youtube / social for "
                                                "delivery). undo reverts the last edit."));
    }
    return lines;
}

// The tool groups as listed; tools and groups this build lacks are left out.
JSONValue::Object groups()
{
    // Names here must match registered names exactly. A registered tool that is missing from this
    // table still counts towards toolCount in the help output but shows up under no group, so a
    // new tool needs an entry here too.
    const struct {
        const char* name;
        QStringList tools;
    } table[] = {
        {"project", {"help", "stat", "list_projects", "get_project", "open_project", "create_project_from_video"}},
        {"timeline",
         {"split_at", "cut_range", "delete_clip", "trim_clip", "set_clip", "freeze_frame", "set_in_out", "clear_in_out",
          "trim_to_in_out", "find_silences", "remove_silences"}},
        {"zoom", {"list_zooms", "add_zoom", "update_zoom", "remove_zoom", "auto_zoom"}},
        {"markers", {"list_markers", "add_marker", "remove_marker", "chapters"}},
        {"overlays", {"add_text", "add_blur", "add_spotlight", "add_image", "update_overlay", "remove_overlay"}},
        {"privacy", {"scan_secrets", "audit_redactions"}},
        {"style",
         {"set_canvas", "set_background", "list_backgrounds", "set_screen", "set_cursor", "set_camera",
          "add_camera_scene", "remove_camera_scene", "set_keystrokes", "set_audio", "add_music", "add_sound_effect",
          "apply_style_preset", "set_motion_blur"}},
        {"captions",
         {"transcribe", "get_captions", "set_captions", "edit_caption", "remove_caption", "set_caption_style",
          "import_subtitles", "export_subtitles"}},
        {"output", {"render_frame", "render_contact_sheet", "export", "export_nle"}},
        {"history & app", {"undo", "redo", "save", "seek", "get_playhead", "show_export"}},
    };
    JSONValue::Object result;
    for (const auto& group : table) {
        JSONValue::Array names;
        for (const QString& name : group.tools) {
            if (byName().count(name)) {
                names.emplace_back(name);
            }
        }
        // A group with no registered tools gets no key at all rather than an empty array. If
        // neither scan_secrets nor audit_redactions is registered, "privacy" is absent from the
        // result.
        if (!names.empty()) {
            result.emplace(QString::fromUtf8(group.name), std::move(names));
        }
    }
    return result;
}

// The handler has two answers: with `tool` it returns that one entry including its input schema,
// without it the overview, workflow, groups and total count. The registry is consulted inside the
// handler only, so building this entry does not require the registry to be filled.
AgentTool help()
{
    AgentTool tool;
    tool.name = QStringLiteral("help");
    tool.title = QStringLiteral("Vorlen help");
    tool.description = QStringLiteral("Overview of the Vorlen tools, units and a recommended editing workflow. Pass "
                                      "`tool` for one tool's arguments.");
    tool.kind = AgentTool::Kind::read;
    tool.properties = {
        {QStringLiteral("tool"), ToolSchema::string(QStringLiteral("Optional tool name to describe in detail"))}};
    // The handlers in these builders capture nothing, and that matters: a coroutine lambda's
    // captures live in the lambda object, not in the coroutine frame, so they would dangle if that
    // object went away while the task was suspended. `call` is a reference for the same frame, so
    // the caller has to keep it alive until the task completes.
    tool.run = [](ToolCall& call) -> QCoro::Task<AgentResult<ToolOutput>> {
        if (const std::optional<QString> name = call.args.string(QStringLiteral("tool"))) {
            const auto found = byName().find(*name);
            if (found == byName().end()) {
                // A tool error, not unknownTool: the protocol server would report that as "help" itself missing.
                co_return AgentError::notFound(QStringLiteral("No tool named '") + *name +
                                               QStringLiteral("'. Call help without arguments for the list."));
            }
            // Refers to the registry's own entry without copying it. There is no suspension point
            // between the lookup and the co_return, so nothing else on this thread can run in
            // between.
            const AgentTool& shown = found->second;
            co_return ToolOutput{JSONValue::object({{QStringLiteral("name"), shown.name},
                                                    {QStringLiteral("title"), shown.title},
                                                    {QStringLiteral("description"), shown.description},
                                                    {QStringLiteral("kind"), AgentTool::rawValue(shown.kind)},
                                                    {QStringLiteral("inputSchema"), shown.inputSchema()}}),
                                 {}};
        }
        co_return ToolOutput{
            JSONValue::object({{QStringLiteral("overview"), overviewText()},
                               {QStringLiteral("workflow"), workflow()},
                               {QStringLiteral("tools"), groups()},
                               {QStringLiteral("toolCount"), static_cast<std::int64_t>(all().size())}}),
            {}};
    };
    return tool;
}

// ---- stat

JSONValue openProjectEntries(AgentHost& host)
{
    JSONValue::Array entries;
    for (const QString& bundle : host.openProjects()) {
        const AgentResult<std::shared_ptr<AgentContext>> context = host.context(bundle);
        // A project whose context cannot be obtained is left out instead of failing the whole
        // status call, so this list can be shorter than the host's list of open projects.
        if (!context) {
            continue;
        }
        // The reference is kept valid by the shared_ptr inside `context`, which lives until the
        // end of this iteration.
        const AgentContext& open = *context.value();
        // When there is no playhead the entry still carries the "playhead" key, with a
        // default-constructed JSONValue, so clients can count on the key being there.
        const std::optional<double> playhead = open.playhead();
        entries.push_back(JSONValue::object(
            {{QStringLiteral("path"), bundle},
             {QStringLiteral("name"), open.project().name},
             {QStringLiteral("duration"), AgentSummary::r3(open.project().duration())},
             {QStringLiteral("playhead"), playhead ? JSONValue(AgentSummary::r3(*playhead)) : JSONValue()},
             {QStringLiteral("playing"), open.isPlaying()}}));
    }
    return entries;
}

// The order of the tests matters: isApp wins whatever appFound says, and appFound only chooses
// between the two texts for a host that is not the app.
QString statNote(bool isApp, bool appFound)
{
    if (isApp) {
        return QStringLiteral("Edits to projects open in an editor window appear live and are undoable there.");
    }
    if (appFound) {
        return QStringLiteral("The app is running but its agent bridge is not reachable; edits are written to "
                              "project.json (open editors reload it).");
    }
    return QStringLiteral("The app is not running: tools edit project.json directly. Start Vorlen for live "
                          "preview, seek and open_project.");
}

AgentTool stat()
{
    AgentTool tool;
    tool.name = QStringLiteral("stat");
    tool.title = QStringLiteral("Vorlen status");
    tool.description = QStringLiteral("Server / app status: version, whether the app is running (live editing), "
                                      "open editor windows with playheads, projects folder and project count.");
    tool.kind = AgentTool::Kind::read;
    tool.run = [](ToolCall& call) -> QCoro::Task<AgentResult<ToolOutput>> {
        const bool isApp = call.host.isApp();
        // Asked separately from isApp because a host outside the app can still find an app
        // running. With isApp false and appFound true, the result has mode "headless", appRunning
        // true and liveEditing false. Inside the app, appRunning is true even if this probe
        // answers false.
        const bool appFound = appIsRunning();
        const std::optional<QString> frontmost = call.host.frontmostProject();
        const QString folder = AgentEnvironment::projectsFolder();
        co_return ToolOutput{
            JSONValue::object(
                {{QStringLiteral("server"), "vorlen"},
                 {QStringLiteral("version"), AgentEnvironment::version()},
                 {QStringLiteral("mode"), isApp ? "app" : "headless"},
                 {QStringLiteral("appRunning"), isApp || appFound},
                 {QStringLiteral("liveEditing"), isApp},
                 {QStringLiteral("note"), statNote(isApp, appFound)},
                 {QStringLiteral("openProjects"), openProjectEntries(call.host)},
                 {QStringLiteral("frontmostProject"), frontmost ? JSONValue(*frontmost) : JSONValue()},
                 {QStringLiteral("projectsFolder"), folder},
                 {QStringLiteral("projectCount"), static_cast<std::int64_t>(ProjectBundle::list(folder).size())},
                 {QStringLiteral("socket"), AgentEnvironment::socketPath()},
                 {QStringLiteral("executable"), AgentEnvironment::executablePath()}}),
            {}};
    };
    return tool;
}

// ---- list_projects

JSONValue projectEntry(const QString& bundle, const std::set<QString>& openPaths)
{
    // These three fields need no project data, so they are present even when loading fails. "name"
    // comes from the folder name with only the last suffix removed ("Demo.v2.vorlen" gives
    // "Demo.v2"), while "title" below comes from the project itself. "open" is an exact string
    // match, so `bundle` has to be spelled the way the host spells its open projects.
    JSONValue::Object entry{{QStringLiteral("path"), bundle},
                            {QStringLiteral("name"), QFileInfo(bundle).completeBaseName()},
                            {QStringLiteral("open"), openPaths.count(bundle) > 0}};
    // Loaded through ProjectBundle even for a project that is open, not through the host's
    // context. A failed load turns into an "error" field in place of the title, duration and
    // counts, so one damaged project does not hide the others.
    const Result<Project> loaded = ProjectBundle::load(bundle);
    if (loaded) {
        const Project& project = loaded.value();
        entry[QStringLiteral("title")] = project.name;
        entry[QStringLiteral("duration")] = AgentSummary::r3(project.duration());
        entry[QStringLiteral("clips")] = static_cast<std::int64_t>(project.clips.size());
        entry[QStringLiteral("zooms")] = static_cast<std::int64_t>(project.zooms.size());
        entry[QStringLiteral("captions")] = static_cast<std::int64_t>(project.captions.segments.size());
    } else {
        entry[QStringLiteral("error")] = "project.json unreadable";
    }
    // Independent of the load above: a project file that exists but could not be parsed still gets
    // its "modified" time.
    const QFileInfo file(ProjectBundle::projectFilePath(bundle));
    if (file.exists()) {
        // Converted to UTC first because the "Z" is appended as plain text. A file saved at 14:05
        // in a UTC+2 zone is reported as 12:05:00Z; without the conversion the local time would be
        // labelled as UTC.
        const QDateTime modified = file.lastModified().toUTC();
        if (modified.isValid()) {
            entry[QStringLiteral("modified")] =
                modified.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) + QStringLiteral("Z");
        }
    }
    return entry;
}

AgentTool listProjects()
{
    AgentTool tool;
    tool.name = QStringLiteral("list_projects");
    tool.title = QStringLiteral("List projects");
    tool.description = QStringLiteral("Lists Vorlen projects (newest first) in the projects folder plus any open in "
                                      "the editor, with duration and clip counts.");
    tool.kind = AgentTool::Kind::read;
    tool.properties = {
        {QStringLiteral("folder"), ToolSchema::string(QStringLiteral("Folder to scan instead of the projects folder"))},
        {QStringLiteral("limit"), ToolSchema::integer(QStringLiteral("Maximum projects to return"), 1, 500, 50)},
    };
    tool.run = [](ToolCall& call) -> QCoro::Task<AgentResult<ToolOutput>> {
        const std::optional<QString> given = call.args.string(QStringLiteral("folder"));
        // A given folder is made absolute and then tidied, so "/a/b/../c/" is scanned and reported
        // as "/a/c". The default folder is used as it comes.
        const QString folder =
            given ? QDir::cleanPath(ProjectResolver::absolute(*given)) : AgentEnvironment::projectsFolder();
        // The fallback repeats the 50 given in the schema above; change both together. A limit of
        // zero or less yields an empty project list.
        const std::int64_t limit = call.args.intValue(QStringLiteral("limit")).value_or(50);

        const std::vector<QString> open = call.host.openProjects();
        // The set serves the "open" lookups in projectEntry, while the vector keeps the host's
        // order for the candidates.
        const std::set<QString> openPaths(open.begin(), open.end());
        std::vector<QString> candidates;
        std::set<QString> seen;
        // insert().second is true only for a path not met before, so the first occurrence fixes a
        // bundle's position. With A open and the folder holding B and A, the candidates are A, B.
        const auto add = [&](const QString& bundle) {
            if (seen.insert(bundle).second) {
                candidates.push_back(bundle);
            }
        };
        // Open projects go in first, so the limit cuts them last and they are listed even when
        // they lie outside the scanned folder.
        for (const QString& bundle : open) {
            add(bundle);
        }
        for (const QString& bundle : ProjectBundle::list(folder)) {
            // Folder entries are brought to canonical form before the comparison, since the same
            // bundle reached through another spelling would otherwise be listed twice and marked
            // as not open.
            add(ProjectResolver::canonical(bundle));
        }

        JSONValue::Array entries;
        for (const QString& bundle : candidates) {
            // Stopping here avoids loading projects that would not be returned. "count" below is
            // the number of candidates, not of returned entries: 120 candidates with a limit of 50
            // give a count of 120 and 50 projects.
            if (static_cast<std::int64_t>(entries.size()) >= limit) {
                break;
            }
            entries.push_back(projectEntry(bundle, openPaths));
        }
        co_return ToolOutput{JSONValue::object({{QStringLiteral("folder"), folder},
                                                {QStringLiteral("count"), static_cast<std::int64_t>(candidates.size())},
                                                {QStringLiteral("projects"), std::move(entries)}}),
                             {}};
    };
    return tool;
}

// ---- get_project, open_project

AgentTool getProject()
{
    AgentTool tool;
    tool.name = QStringLiteral("get_project");
    tool.title = QStringLiteral("Get project summary");
    tool.description = QStringLiteral(
        "Full summary of a project: duration, canvas, clips (index, id, timeline start/end, source range, speed, "
        "volume, mute), zooms, markers, overlays, camera scenes, captions (count + first lines), style, in/out, "
        "media tracks and event counts. Start every session with this.");
    tool.kind = AgentTool::Kind::read;
    tool.needsProject = true;
    tool.run = [](ToolCall& call) -> QCoro::Task<AgentResult<ToolOutput>> {
        const AgentResult<std::shared_ptr<AgentContext>> context = call.context();
        if (!context) {
            co_return context.error();
        }
        // Not const, unlike the context above, so that the final co_return can move the summary
        // out of the result.
        AgentResult<JSONValue> summary = AgentSummary::project(*context.value());
        if (!summary) {
            co_return summary.error();
        }
        co_return ToolOutput{std::move(summary).value(), {}};
    };
    return tool;
}

AgentTool openProject()
{
    AgentTool tool;
    tool.name = QStringLiteral("open_project");
    tool.title = QStringLiteral("Open in editor");
    tool.description = QStringLiteral("Opens (or focuses) the project's editor window in the Vorlen app so edits "
                                      "show live. Requires the app to be running.");
    tool.kind = AgentTool::Kind::app;
    tool.needsProject = true;
    tool.run = [](ToolCall& call) -> QCoro::Task<AgentResult<ToolOutput>> {
        // Resolves to a path rather than a context, because openEditor takes the path. An omitted
        // `project` arrives as an empty optional, and the host is passed along for the resolver to
        // use.
        const AgentResult<QString> bundle =
            ProjectResolver::resolve(call.args.string(QStringLiteral("project")), call.host);
        if (!bundle) {
            co_return bundle.error();
        }
        // The success message is built only after the awaited open has reported back; a host that
        // cannot open an editor answers with an error, which is passed on unchanged.
        if (const AgentResult<void> opened = co_await call.host.openEditor(bundle.value()); !opened) {
            co_return opened.error();
        }
        co_return ToolOutput{
            JSONValue::object({{QStringLiteral("summary"), QStringLiteral("Opened ") + fileNameOf(bundle.value()) +
                                                               QStringLiteral(" in the editor")},
                               {QStringLiteral("path"), bundle.value()}}),
            {}};
    };
    return tool;
}

// ---- create_project_from_video

AgentResult<void> makeFolder(const QString& folder)
{
    std::error_code error;
    // The error_code overload reports file system failures through `error` instead of throwing,
    // which keeps them in the AgentResult channel. A folder that already exists is not an error.
    std::filesystem::create_directories(std::filesystem::path(folder.toStdString()), error);
    // The folder's presence decides, not the error code alone: if an error is reported but a
    // directory is there afterwards, the call still succeeds.
    if (error && !QFileInfo(folder).isDir()) {
        return AgentError::failed(QStringLiteral("Could not create the folder ") + folder + QStringLiteral(": ") +
                                  QString::fromStdString(error.message()));
    }
    // Catches the case where no error was reported and yet the path is not a directory, for which
    // there is no system message to quote.
    if (!QFileInfo(folder).isDir()) {
        return AgentError::failed(QStringLiteral("Could not create the folder ") + folder +
                                  QStringLiteral(": a file is in the way"));
    }
    return {};
}

// A failed probe and a file with no video track both give false, so createProject answers both
// with the same "has no video track" message. It runs on a worker thread and touches nothing but
// its argument.
bool hasVideo(const QString& movie)
{
    const Result<MediaInfo> info = probeMedia(movie);
    return info && !info.value().videoTracks.empty();
}

// Works in stages: check the path, probe the file, make the folder, copy, optionally open the
// editor, then describe the result. The checks come before anything is written, so a wrong path or
// a file without video leaves no new folder or bundle behind.
QCoro::Task<AgentResult<ToolOutput>> createProject(ToolCall& call)
{
    const AgentResult<QString> given = call.args.requireString(QStringLiteral("path"));
    if (!given) {
        co_return given.error();
    }
    const QString movie = ProjectResolver::absolute(given.value());
    if (!QFileInfo::exists(movie)) {
        co_return AgentError::notFound(QStringLiteral("No file at ") + movie);
    }
    const QString movieName = fileNameOf(movie);
    call.progress(0, QStringLiteral("Reading ") + movieName);
    // Named futures: g++ 12 destroys the captures of a lambda temporary inside a co_await twice.
    QFuture<bool> probing = QtConcurrent::run([movie] { return hasVideo(movie); });
    // Suspends this coroutine while the probe runs on a pool thread, so the calling thread is not
    // blocked by media parsing.
    const bool video = co_await std::move(probing);
    if (!video) {
        co_return AgentError::invalidArgument(movieName + QStringLiteral(" has no video track"));
    }

    const std::optional<QString> folderArgument = call.args.string(QStringLiteral("folder"));
    const QString folder =
        folderArgument ? ProjectResolver::absolute(*folderArgument) : AgentEnvironment::projectsFolder();
    if (const AgentResult<void> made = makeFolder(folder); !made) {
        co_return made.error();
    }
    // Progress is a fraction: 0 while reading, 0.1 when the copy starts and 1 once the bundle
    // exists. No value is reported during the copy itself.
    call.progress(0.1, QStringLiteral("Copying ") + movieName);
    // The `defaults` initializer is evaluated here, when the lambda is created, so the preferences
    // are read before the worker starts and not on the pool thread. All captures are copies, so
    // the worker does not reach into `call` or this coroutine's locals.
    QFuture<Result<QString>> importing = QtConcurrent::run([movie, folder, defaults = readNewProjectDefaults(true)] {
        return ProjectBundle::importMovie(movie, true, folder, defaults);
    });
    const Result<QString> imported = co_await std::move(importing);
    if (!imported) {
        co_return AgentError::fromError(imported.error());
    }
    // Canonical form is also what list_projects compares, so the path returned here can be matched
    // against its entries.
    const QString bundle = ProjectResolver::canonical(imported.value());
    call.progress(1, QStringLiteral("Created ") + fileNameOf(bundle));

    const std::optional<bool> open = call.args.boolValue(QStringLiteral("open"));
    // Opening happens only for an explicit true inside the app. Elsewhere `open` is ignored
    // without an error and the new project is still described. The bundle is already on disk at
    // this point, so an error from here on does not mean that nothing was created.
    if (open && *open && call.host.isApp()) {
        if (const AgentResult<void> opened = co_await call.host.openEditor(bundle); !opened) {
            co_return opened.error();
        }
    }
    const AgentResult<std::shared_ptr<AgentContext>> context = call.host.context(bundle);
    if (!context) {
        co_return context.error();
    }
    // A local copy, so the duration and canvas reported below come from the same state of the
    // project.
    const Project project = context.value()->project();
    co_return ToolOutput{
        JSONValue::object({{QStringLiteral("summary"), QStringLiteral("Created ") + fileNameOf(bundle)},
                           {QStringLiteral("path"), bundle},
                           {QStringLiteral("duration"), AgentSummary::r3(project.duration())},
                           {QStringLiteral("canvas"), AgentSummary::canvas(project)}}),
        {}};
}

AgentTool createProjectFromVideo()
{
    AgentTool tool;
    tool.name = QStringLiteral("create_project_from_video");
    tool.title = QStringLiteral("Import a video");
    tool.description = QStringLiteral("Creates a new Vorlen project from a movie file (copied into the bundle). "
                                      "Returns the new project path; pass it as `project` to the other tools.");
    tool.kind = AgentTool::Kind::edit;
    // The only entry in this set that gives its own timeout; probing and copying a long movie
    // takes far more time than the other handlers need.
    tool.timeout = 600;
    tool.properties = {
        {QStringLiteral("path"), ToolSchema::string(QStringLiteral("Path of the video file (.mov, .mp4, .m4v …)"))},
        {QStringLiteral("folder"),
         ToolSchema::string(QStringLiteral("Folder to create the project in (default: the projects folder)"))},
        {QStringLiteral("open"),
         ToolSchema::boolean(QStringLiteral("Open the new project in the editor (app only)"), false)},
    };
    tool.required = {QStringLiteral("path")};
    // A plain coroutine function rather than a lambda; like the other handlers it carries no
    // captured state.
    tool.run = createProject;
    return tool;
}

} // namespace

bool appIsRunning()
{
    // Tests whether an override is set, not its value: an override of false enters this branch and
    // returns false without the bridge being contacted.
    if (appRunningOverride()) {
        return *appRunningOverride();
    }
    // The application is whatever serves the bridge: the process name says nothing (the launcher execs the
    // engine, and verbs run the same program).
    return AgentBridgeClient::isAvailable(AgentEnvironment::socketPath());
}

// Passing std::nullopt removes the override and brings back the bridge check. The value is
// process-wide and stays until the next call, so a test that sets it has to reset it. Nothing here
// locks it, so set it while no handler is running.
void setAppRunningForTesting(std::optional<bool> running)
{
    appRunningOverride() = running;
}

// Each call builds a fresh set. A new tool in this family needs its builder added to this list,
// and its name added to the table in groups() for help to show it.
std::vector<AgentTool> makeProjectTools()
{
    // An initializer list copies its elements into the vector, so AgentTool has to stay copyable,
    // including whatever its run handler holds.
    return {help(), stat(), listProjects(), getProject(), openProject(), createProjectFromVideo()};
}

} // namespace vorlen::AgentToolbox
