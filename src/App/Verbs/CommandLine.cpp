/*
 * Turns the process arguments into the work of one verb and an exit status. handle() matches
 * two-word verbs first, then single words, and hands single-word verbs the arguments that follow
 * the verb. The listing verbs build a JSONValue and pass it through listingText(), which picks
 * JSON or a one-line plain form; the text then leaves through printLine(). A result without a
 * status means that no verb matched, so nothing was run or printed. Building the sample project
 * happens on a second thread while the calling one waits for its status.
 */
#include "App/Verbs/CommandLine.h"

#include "App/Verbs/ThumbnailCommand.h"

#include "Agent/Assistant/AgentAskCLI.h"
#include "Agent/Framework/AgentCommand.h"
#include "Agent/Protocol/StdioTransport.h"
#include "Base/Coding.h"
#include "Base/JSONValue.h"
#include "Core/Bundle/ProjectBundle.h"
#include "Core/Input/EditorCommand.h"
#include "Core/Settings/Prefs.h"
#include "Core/Settings/PrefsDefaults.h"
#include "Export/ExportCommand.h"
#include "Render/Icon/IconMaker.h"
#include "Render/Music/MusicGenerator.h"
#include "Render/Music/MusicGenre.h"
#include "SelfTest/SelfTestDispatcher.h"
#include "Services/SampleProject.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimeZone>

#include <charconv>
#include <cstdio>
#include <thread>

namespace vorlen {

namespace {

QString usageProjectInfo()
{
    return QStringLiteral("usage: vorlen project info <path> [--json]");
}

QString usageMakeSample()
{
    return QStringLiteral("usage: vorlen make-sample [<folder>] [--secrets]");
}

QString usageMakeMusic()
{
    return QStringLiteral("usage: vorlen make-music <genre> [1-3] <out.m4a>");
}

// Every "/" written as "\/", as the listings have always printed paths. In JSON text a slash can only stand
// inside a string, where both forms mean the same.
QByteArray withEscapedSlashes(QByteArray json)
{
    // The parameter is a copy, so replacing in place leaves the caller's bytes alone. It must run
    // on finished JSON text: `"/a/b"` becomes `"\/a\/b"`, whereas escaping a string before
    // encoding would have its backslashes doubled by the encoder.
    return json.replace("/", "\\/");
}

QString numberText(double value)
{
    char buffer[32];
    // Without a format or precision, to_chars writes the shortest text that reads back as the same
    // double, whatever the locale: 12.0 gives "12" and 0.1 gives "0.1". That form fits well within
    // 32 characters.
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc()) {
        return QStringLiteral("0");
    }
    // to_chars adds no terminating null, so the length has to come from the end pointer.
    return QString::fromLatin1(buffer, end - buffer);
}

QString quotedPlain(const QString& text)
{
    QString result = text;
    // Backslashes go first, since the later replacements add backslashes of their own. `a"b`
    // becomes `a\"b`; with the quote handled first, its new backslash would be doubled and the
    // quote would stand unescaped.
    result.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    result.replace(QLatin1Char('"'), QLatin1String("\\\""));
    result.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return QLatin1Char('"') + result + QLatin1Char('"');
}

// The one-line rendering of a listing: [a, b] for a list, ["key": value, ...] for a record.
QString plainText(const JSONValue& value)
{
    QStringList parts;
    // Recurses through lists and records, each branch reading the value only through the accessor
    // of its own kind, which is why the results are dereferenced unchecked. An empty list and an
    // empty record both come out as "[]".
    switch (value.kind()) {
    case JSONValue::Kind::array:
        for (const JSONValue& element : *value.arrayValue()) {
            parts.append(plainText(element));
        }
        return QLatin1Char('[') + parts.join(QLatin1String(", ")) + QLatin1Char(']');
    case JSONValue::Kind::object:
        for (const auto& [key, member] : *value.objectValue()) {
            parts.append(quotedPlain(key) + QLatin1String(": ") + plainText(member));
        }
        return QLatin1Char('[') + parts.join(QLatin1String(", ")) + QLatin1Char(']');
    case JSONValue::Kind::string:
        return quotedPlain(*value.stringValue());
    case JSONValue::Kind::number:
        return numberText(*value.doubleValue());
    case JSONValue::Kind::boolean:
        return *value.boolValue() ? QStringLiteral("true") : QStringLiteral("false");
    case JSONValue::Kind::null:
        break;
    }
    // Reached for null, which is printed as a bare word and so differs from the quoted string
    // "nil".
    return QStringLiteral("nil");
}

// The slash escaping applies to the JSON form only; the plain form prints paths with their slashes
// as they are.
QString listingText(const JSONValue& value, bool json)
{
    if (json) {
        return QString::fromUtf8(withEscapedSlashes(value.pretty()));
    }
    return plainText(value);
}

// Seconds since 2001-01-01 00:00:00 UTC, the reference date of the document's dates in `project info`.
double referenceSeconds(const QDateTime& date)
{
    // Built once, on the first call. The difference is signed and keeps milliseconds: 1.5 seconds
    // after the reference gives 1.5, and a date before 2001 gives a negative number.
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    return double(reference.msecsTo(date)) / 1000.0;
}

QString workspaceInfo(bool json)
{
    const QString version = QCoreApplication::applicationVersion();
    const JSONValue record = JSONValue::object({
        {QStringLiteral("workspace"), Prefs::expand(Prefs::value(Prefs::workspacePath))},
        {QStringLiteral("projects"), Prefs::projectsFolder()},
        {QStringLiteral("version"), version.isEmpty() ? QStringLiteral("dev") : version},
    });
    return listingText(record, json);
}

QString projectList(bool json)
{
    JSONValue::Array entries;
    for (const QString& bundle : ProjectBundle::list(Prefs::projectsFolder())) {
        JSONValue::Object entry{
            {QStringLiteral("path"), bundle},
            {QStringLiteral("name"), QFileInfo(bundle).completeBaseName()},
        };
        // A bundle that cannot be loaded stays in the list with its path and name alone. Readers
        // of the listing must therefore treat duration, clips and zooms as optional, and one
        // damaged project doesn't fail the whole verb.
        if (const Result<Project> project = ProjectBundle::load(bundle)) {
            entry[QStringLiteral("duration")] = project->duration();
            entry[QStringLiteral("clips")] = std::int64_t(project->clips.size());
            entry[QStringLiteral("zooms")] = std::int64_t(project->zooms.size());
        }
        entries.emplace_back(std::move(entry));
    }
    return listingText(JSONValue(std::move(entries)), json);
}

QString toolList(bool json)
{
    JSONValue::Array entries;
    // Built from the editor's own command list, so a command added there appears here without a
    // change to this function.
    for (const EditorCommand command : EditorCommand::allCases()) {
        entries.emplace_back(JSONValue::object({
            {QStringLiteral("id"), command.rawValue()},
            {QStringLiteral("title"), command.title()},
            {QStringLiteral("description"), command.subtitle()},
        }));
    }
    return listingText(JSONValue(std::move(entries)), json);
}

} // namespace

void CommandLine::printLine(const QString& line)
{
    // The text and its line feed go out in one write. The flush matters when standard output is a
    // pipe, which is fully buffered: without it a reader would see nothing until the buffer filled
    // or the process ended.
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

int CommandLine::runInBackground(const std::function<int()>& work)
{
    int status = 0;
    // The thread writes `status` through a reference. The join keeps that variable alive long
    // enough and makes the written value visible here. An exception must not escape `work`:
    // leaving a std::thread's function with one terminates the process.
    std::thread worker([&] { status = work(); });
    worker.join();
    return status;
}

QString CommandLine::helpText()
{
    QStringList genres;
    // The genre names come from the table itself, so the help text follows when genres are added
    // or renamed.
    for (const MusicGenre genre : kMusicGenres) {
        genres.append(rawValue(genre));
    }
    const QStringList lines{
        QStringLiteral("Vorlen command line"),
        QStringLiteral("  vorlen workspace info [--json]"),
        QStringLiteral("  vorlen project list [--json]"),
        QStringLiteral("  vorlen project info <path.vorlen>"),
        QStringLiteral("  vorlen tool list [--json]"),
        QStringLiteral("  vorlen export <path.vorlen> <out.mp4|.mov|.gif|.m4a|.wav|.srt|.vtt> [--preset "
                       "youtube|social|web|draft|udemy|coursera|skillshare|<your profile>] [--resolution "
                       "720|1080|1440|2160|canvas] [--format h264|hevc|prores] [--fps N] [--watermark|--no-watermark] "
                       "[--gif|--audio|--srt]"),
        QStringLiteral("  vorlen export <path.vorlen> <folder> --nle [--formats fcpxml,otio,xml] [--fps 30] "
                       "[--no-cursor] [--no-camera] [--in-out]"),
        QStringLiteral("                                              (hand-off to another editor: FCPXML, OTIO and "
                       "XML timelines + layers + stems)"),
        QStringLiteral("  vorlen mcp                                  (MCP server on stdio — see "
                       "`vorlen agent help`)"),
        QStringLiteral("  vorlen agent <tool> ['{json arguments}']     (run one editing tool; `vorlen agent help` "
                       "lists them)"),
        QStringLiteral("  vorlen ask <project> \"<request>\"           (on-device AI agent, offline)"),
        QStringLiteral("  vorlen selftest capture|screenshot|matrix   (real-capture self tests, prints JSON)"),
        QStringLiteral("  vorlen make-sample <folder> [--secrets]     (synthetic demo project; --secrets shows fake "
                       "keys)"),
        QStringLiteral("  vorlen make-project <screen.mov> <events.json> <folder> [--name N] [--camera camera.mov] "
                       "[--auto-zoom]"),
        QStringLiteral("                                              (a project from a screen video + its cursor / "
                       "click / key events)"),
        QStringLiteral("  vorlen make-music <genre> [1-3] <out.m4a>   (on-device background music; genres: ") +
            genres.join(QLatin1String(", ")) + QLatin1Char(')'),
        QStringLiteral("  vorlen --snapshot <name|all|list> <out-folder> [project]"),
    };
    return lines.join(QLatin1Char('\n'));
}

std::optional<int> CommandLine::handle(const QStringList& arguments)
{
    if (arguments.isEmpty()) {
        return std::nullopt;
    }
    const QString& first = arguments.first();
    // Must come before the test for a leading "-", which would otherwise report "--help" as no
    // verb.
    if (first == QLatin1String("--help")) {
        printLine(helpText());
        return 0;
    }
    if (first.startsWith(QLatin1Char('-'))) {
        return std::nullopt;
    }
    // Looked for anywhere among the arguments, so its place doesn't matter. It affects the
    // workspace, project and tool listings; `project info` prints compact JSON with or without it.
    const bool json = arguments.contains(QStringLiteral("--json"));
    if (arguments.size() >= 2) {
        // Reads the second argument unchecked, so it may be used only inside this size test. A
        // known first word with an unknown second one, such as "project foo", matches no pair,
        // falls through to the single words and ends without a status.
        const auto pair = [&](const char* a, const char* b) {
            return first == QLatin1String(a) && arguments.at(1) == QLatin1String(b);
        };
        if (pair("workspace", "info")) {
            printLine(workspaceInfo(json));
            return 0;
        }
        // "sessions list" is a second spelling with the same output, as "skills list" is for the
        // tools below.
        if (pair("project", "list") || pair("sessions", "list")) {
            printLine(projectList(json));
            return 0;
        }
        if (pair("project", "info")) {
            if (arguments.size() < 3) {
                printLine(usageProjectInfo());
                return 2;
            }
            const Result<Project> project = ProjectBundle::load(arguments.at(2));
            // A load failure is carried over into the encoding result, so the one test below
            // covers both steps. Past that test `project` is known to hold a value, and the later
            // dereferences rely on it.
            Result<JSONValue> encoded = project ? encodeDocument(*project) : Result<JSONValue>(project.error());
            if (!encoded) {
                printLine(QStringLiteral("error: ") + encoded.error().message);
                return 1;
            }
            // A reference into `encoded`, not a copy: the dates set below end up in the text that
            // compact() produces. The encoded document has to be an object, as the pointer isn't
            // tested.
            JSONValue::Object& members = *encoded->objectValue();
            members[QStringLiteral("createdAt")] = referenceSeconds(project->createdAt);
            if (project->secretScan) {
                if (JSONValue::Object* scan = members[QStringLiteral("secretScan")].objectValue()) {
                    (*scan)[QStringLiteral("date")] = referenceSeconds(project->secretScan->date);
                }
            }
            printLine(QString::fromUtf8(withEscapedSlashes(encoded->compact())));
            return 0;
        }
        if (pair("tool", "list") || pair("skills", "list")) {
            printLine(toolList(json));
            return 0;
        }
    }
    const QStringList rest = arguments.mid(1);
    if (first == QLatin1String("help")) {
        printLine(helpText());
        return 0;
    }
    if (first == QLatin1String("export")) {
        return ExportCommand::run(rest);
    }
    // Hidden: file managers run it through the installed thumbnailer.
    if (first == QLatin1String("thumbnail")) {
        return ThumbnailCommand::run(rest);
    }
    if (first == QLatin1String("make-sample")) {
        return makeSample(rest);
    }
    if (first == QLatin1String("make-project")) {
        return makeProject(rest);
    }
    if (first == QLatin1String("make-music")) {
        return makeMusic(rest);
    }
    if (first == QLatin1String("mcp")) {
        // Hidden: the build writes the catalogue the lean `vorlen mcp` front answers with.
        if (rest.size() == 2 && rest.first() == QLatin1String("--describe")) {
            return MCPStdio::describe(rest.at(1));
        }
        return MCPStdio::run();
    }
    if (first == QLatin1String("agent")) {
        return AgentCommand::run(rest);
    }
    if (first == QLatin1String("selftest")) {
        return CaptureSelfTest::dispatch(rest, CaptureSelfTest::platformHooks());
    }
    if (first == QLatin1String("make-icon")) {
        // Not listed in the help text.
        return makeIcon(rest);
    }
    if (first == QLatin1String("ask")) {
        return AgentAskCLI::run(rest);
    }
    return std::nullopt;
}

int CommandLine::makeIcon(const QStringList& arguments)
{
    const QString folder = arguments.isEmpty() ? QStringLiteral("AppIcon.iconset") : arguments.first();
    if (const Result<void> written = IconMaker::write(folder); !written) {
        printLine(QStringLiteral("error: ") + written.error().message);
        return 1;
    }
    return 0;
}

int CommandLine::makeSample(const QStringList& arguments)
{
    // Other options are let pass, but asking for help must not write a demo into the temporary folder.
    if (arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"))) {
        printLine(usageMakeSample());
        return 0;
    }
    QString folder = QDir::tempPath();
    for (const QString& argument : arguments) {
        // The first argument without a leading "--" is the folder and later ones are ignored, so
        // options may stand before it: `--secrets demo` builds into "demo".
        if (!argument.startsWith(QLatin1String("--"))) {
            folder = argument;
            break;
        }
    }
    const bool secrets = arguments.contains(QStringLiteral("--secrets"));
    // Capturing by reference is sound because runInBackground() returns only after the work has
    // ended, while `folder` and `secrets` still exist.
    return runInBackground([&] {
        const Result<QString> bundle = SampleProject::create(
            folder, secrets ? QStringLiteral("Secret Shield Demo") : QStringLiteral("Demo Recording"), 12,
            QSizeF(1920, 1200), 30, true, secrets, readNewProjectDefaults(false));
        if (!bundle) {
            printLine(QStringLiteral("error: ") + bundle.error().message);
            return 1;
        }
        printLine(*bundle);
        return 0;
    });
}

int CommandLine::musicTrackNumber(const QStringList& arguments)
{
    // With two arguments the second is the output path, so it must not be read as a track number.
    if (arguments.size() < 3) {
        return 1;
    }
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    const QString& text = arguments.at(1);
    bool isNumber = false;
    // The pattern admits only an optional sign and digits. A number too large for qlonglong clears
    // `isNumber` and so gives track 1, not 3: "7" gives 3, "+2" gives 2, and a 30-digit number
    // gives 1.
    const qlonglong number = decimal.match(text).hasMatch() ? text.toLongLong(&isNumber) : 0;
    if (!isNumber || number <= 1) {
        return 1;
    }
    return number >= 3 ? 3 : 2;
}

int CommandLine::makeMusic(const QStringList& arguments)
{
    // The empty list is tested first because first() needs an element. An unknown genre and a
    // missing output both end in the usage line.
    const std::optional<MusicGenre> genre =
        arguments.isEmpty() ? std::nullopt : fromRawValue<MusicGenre>(arguments.first());
    if (!genre || arguments.size() < 2) {
        printLine(usageMakeMusic());
        return 2;
    }
    const QString output = arguments.last();
    // musicTrackNumber() stays within 1 to 3, so the index is 0 to 2: `<genre> 2 out.m4a` picks
    // index 1.
    const MusicTrack track = tracks(*genre).at(std::size_t(musicTrackNumber(arguments) - 1));
    // Started after the arguments are settled, so the printed time covers writing the track and
    // not the parsing.
    QElapsedTimer clock;
    clock.start();
    const Result<void> written = MusicGenerator::writeTrack(track, output);
    if (!written) {
        printLine(QStringLiteral("error: ") + written.error().message);
        return 1;
    }
    // One arg() call with all four texts fills the places in a single pass, so a "%3" inside a
    // track name would not be replaced in turn.
    printLine(QStringLiteral("%1 — “%2”, %3 s of music in %4 s")
                  .arg(title(*genre), track.name, QString::asprintf("%.1f", track.duration()),
                       QString::asprintf("%.2f", double(clock.nsecsElapsed()) / 1e9)));
    return 0;
}

} // namespace vorlen
