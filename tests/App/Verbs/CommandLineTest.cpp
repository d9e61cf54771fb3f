/*
 * Runs the built program as a child process through VorlenProcess and compares exit status, stdout
 * and stderr with exact expectations; help layout and track number parsing are tested by calling
 * CommandLine directly. Status 0 goes with success, 1 with a request that was understood but
 * failed, and 2 with wrong usage, where help or a usage line appears on stdout. ListingTest first
 * writes preferences that name a projects folder, then fills that folder through ProjectBundle, so
 * the listing verbs read real bundles from disk. Expected texts are literal, so a change in
 * wording, key order or spacing of the output has to be made here too.
 */
#include "App/Verbs/CommandLine.h"

#include "App/VorlenProcess.h"
#include "Base/JSONValue.h"
#include "BuiltFile.h"
#include "Core/Bundle/ProjectBundle.h"
#include "Core/Document/Project.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace vorlen {
namespace {

// The text comes from the same function the program uses, so dispatch tests don't depend on its
// wording. The newline is added because helpText() ends without one while the printed output ends
// with one.
QString helpOutput()
{
    return CommandLine::helpText() + QLatin1Char('\n');
}

// ---- Dispatch: what names a verb and what does not

struct DispatchCase {
    // Becomes the last part of the test's name, so it has to be unique among the rows and made of
    // letters and digits.
    const char* name;
    QStringList arguments;
    int expectedStatus;
    bool expectsHelp; // stdout is exactly the help text
};

// Each row gets a new fixture object and with it a VorlenProcess of its own, so no row sees files
// or settings left by another.
class DispatchTest : public ::testing::TestWithParam<DispatchCase> {
protected:
    VorlenProcess vorlen_;
};

TEST_P(DispatchTest, PrintsHelpOrStartsNothing)
{
    const ProcessRun run = vorlen_.run(GetParam().arguments);
    // A run that did not end by itself has no status worth comparing, so the test stops here.
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, GetParam().expectedStatus);
    if (GetParam().expectsHelp) {
        EXPECT_EQ(run.out, helpOutput());
    }
    // Holds for the rows with status 2 as well: help shown because of a wrong command line still
    // goes to stdout, and stderr stays empty.
    EXPECT_EQ(run.err, QString());
}

// Without a display (the test removes DISPLAY and WAYLAND_DISPLAY) whatever would start the application prints
// the help and exits with 2 instead of trying to open a window.
INSTANTIATE_TEST_SUITE_P(Rows, DispatchTest,
                         ::testing::Values(DispatchCase{"help", {"help"}, 0, true},
                                           DispatchCase{"dashHelp", {"--help"}, 0, true},
                                           DispatchCase{"helpIgnoresMoreWords", {"help", "me", "--json"}, 0, true},
                                           DispatchCase{"noArguments", {}, 2, true},
                                           DispatchCase{"jsonFirstIsNoVerb", {"--json", "workspace", "info"}, 2, true},
                                           DispatchCase{"singleDashFirst", {"-x"}, 2, true},
                                           DispatchCase{"wrongCase", {"Help"}, 2, true},
                                           DispatchCase{"misspelled", {"make-samples"}, 2, true},
                                           DispatchCase{"halfOfAPairProject", {"project"}, 2, true},
                                           DispatchCase{"halfOfAPairWorkspace", {"workspace"}, 2, true},
                                           DispatchCase{"halfOfAPairTool", {"tool"}, 2, true},
                                           DispatchCase{"projectWithOtherWord", {"project", "open"}, 2, true},
                                           DispatchCase{"sessionsInfoIsNoAlias", {"sessions", "info"}, 2, true},
                                           DispatchCase{"pairInWrongCase", {"Project", "list"}, 2, true}),
                         [](const auto& row) { return std::string(row.param.name); });

// Bundle paths open the editor; with no display to open it on, the error names the bundle.
TEST(EditorLaunchTest, ABundleWithoutADisplayIsAnErrorNamingIt)
{
    VorlenProcess vorlen;
    // The trailing slash is what shell completion adds to a folder name. The argument must still
    // be taken for a bundle, which shows in status 1 with a message instead of status 2 with the
    // help.
    const ProcessRun run = vorlen.run({QStringLiteral("Talk.vorlen/")});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("Talk.vorlen"))) << run.err.toStdString();
    EXPECT_EQ(run.out, QString());
}

// ---- Help text

// A root shell or a service often has no XDG_RUNTIME_DIR; the user's terminal still shows only Vorlen's own lines.
TEST(QuietStartTest, NoRuntimeFolderWarningWithoutXdgRuntimeDir)
{
    const VorlenProcess vorlen;
    QProcess process;
    // The order matters: configure() prepares the process first, then its environment is read,
    // changed and put back. setProcessEnvironment() replaces the whole environment, so starting
    // from an empty one would lose what configure() had set.
    vorlen.configure(process);
    QProcessEnvironment environment = process.processEnvironment();
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    process.setProcessEnvironment(environment);
    process.start(builtFile(VORLEN_BINARY), {QStringLiteral("help")});
    // The limit is in milliseconds, five minutes, which leaves room for a slow or heavily loaded
    // machine. A process that is still running has no exit code to check.
    ASSERT_TRUE(process.waitForFinished(300000));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardError()), QString());
}

// A platform named for the person's windows, with no display to reach, leaves the verbs working: they never need one.
TEST(QuietStartTest, VerbsRunWhenTheNamedPlatformHasNoDisplay)
{
    // The VorlenProcess is made inside the loop so that the second platform does not start with
    // the sample or settings of the first.
    for (const char* platform : {"xcb", "wayland"}) {
        VorlenProcess vorlen;
        vorlen.setEnvironment(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(platform));
        const ProcessRun list = vorlen.run({QStringLiteral("project"), QStringLiteral("list")});
        ASSERT_TRUE(list.finished) << platform;
        EXPECT_EQ(list.status, 0) << platform << list.err.toStdString();
        EXPECT_EQ(list.err, QString()) << platform;
        // A verb that draws pictures (the sample's media) too.
        const ProcessRun sample = vorlen.run({QStringLiteral("make-sample"), vorlen.workFolder()});
        EXPECT_EQ(sample.status, 0) << platform << sample.err.toStdString();
    }
}

// Pins the layout: a title, then 14 usage lines and two continuation lines at indexes 7 and 14. A
// new verb moves the fixed indexes below, so they have to be changed together with the count.
TEST(HelpTextTest, KeepsItsLinesAndColumns)
{
    const QStringList lines = CommandLine::helpText().split(QLatin1Char('\n'));
    // Stops the test when the count differs, because the lines below are read by fixed index. The
    // count also shows that the text has no final newline, since split() would then give an empty
    // eighteenth entry.
    ASSERT_EQ(lines.size(), 17);
    EXPECT_EQ(lines[0], QStringLiteral("Vorlen command line"));
    for (int index = 1; index < 17; ++index) {
        if (index == 7 || index == 14) {
            // The explanation lines start with 46 spaces.
            EXPECT_TRUE(lines[index].startsWith(QString(46, QLatin1Char(' ')) + QLatin1Char('('))) << index;
        } else {
            EXPECT_TRUE(lines[index].startsWith(QStringLiteral("  vorlen "))) << index;
        }
    }
    // Column of the opening parenthesis counted from 1.
    EXPECT_EQ(lines[8].indexOf(QLatin1Char('(')) + 1, 47);
    // Searching for three spaces and the parenthesis finds the start of the spaces, counted from
    // 0. Three more reach the parenthesis and one more turns the index into a column counted from
    // 1: a match at 44 gives column 48.
    EXPECT_EQ(lines[9].indexOf(QStringLiteral("   (")) + 4, 48);
    EXPECT_EQ(lines[10].indexOf(QStringLiteral("   (")) + 4, 46);
    EXPECT_EQ(lines[11].indexOf(QLatin1Char('(')) + 1, 47);
    EXPECT_EQ(lines[12].indexOf(QLatin1Char('(')) + 1, 47);
    EXPECT_EQ(lines[15].indexOf(QLatin1Char('(')) + 1, 47);
    EXPECT_TRUE(lines[10].contains(QStringLiteral("\"<request>\"")));
    EXPECT_TRUE(lines[15].endsWith(
        QStringLiteral("genres: lofi, ambient, instrumental, electronic, cinematic, corporate, piano, jazz, upbeat)")));
    EXPECT_EQ(lines[16], QStringLiteral("  vorlen --snapshot <name|all|list> <out-folder> [project]"));
}

// ---- Listings and project info

class ListingTest : public ::testing::Test {
protected:
    // Only the path of the projects folder is set here; the folder itself is not made, so a test
    // can check whether the verb makes it. The workspace is given with a tilde and a trailing
    // slash on purpose, as the program has to resolve both.
    void SetUp() override
    {
        projects_ = vorlen_.path(QStringLiteral("projects"));
        vorlen_.writePreferences(
            QStringLiteral("{\"export.folder\": \"%1\", \"editor.workspace\": \"~/Work/\"}").arg(projects_).toUtf8());
    }

    // ASSERT macros need a function returning void, so a parse failure is recorded with EXPECT and
    // a default value is returned. The test then goes on and its own comparisons fail too.
    static JSONValue parsed(const QString& out)
    {
        const Result<JSONValue> json = JSONValue::parse(out.toUtf8());
        EXPECT_TRUE(json.has_value()) << out.toStdString();
        return json ? *json : JSONValue();
    }

    // A bundle whose folder was last modified `minutesAgo` minutes ago.
    QString makeBundle(const QString& name, int minutesAgo, const QByteArray* brokenDocument = nullptr)
    {
        const Result<QString> bundle = ProjectBundle::create(name, projects_);
        EXPECT_TRUE(bundle.has_value());
        // The bundle keeps its folders and its project file, but the file's content is replaced by
        // the given bytes, so the bundle is found while its document can't be read.
        if (brokenDocument) {
            QFile file(ProjectBundle::projectFilePath(*bundle));
            file.open(QIODevice::WriteOnly);
            file.write(*brokenDocument);
        } else {
            // The listing test depends on these numbers: two clips, one zoom, and a length of (5 -
            // 1) / 2 = 2 seconds for each clip.
            Project project(name);
            Clip clip;
            clip.sourceStart = 1;
            clip.sourceEnd = 5;
            clip.speed = 2;
            project.clips = {clip, clip};
            project.zooms = {ZoomSegment{}};
            EXPECT_TRUE(ProjectBundle::save(project, *bundle).has_value());
        }
        // Has to come after the files are written, because creating entries in a folder sets its
        // modification time to now and would undo the age given here.
        std::filesystem::last_write_time(QFile::encodeName(*bundle).toStdString(),
                                         std::filesystem::file_time_type::clock::now() -
                                             std::chrono::minutes(minutesAgo));
        return *bundle;
    }

    VorlenProcess vorlen_;
    // Absolute path written to the preferences as the export folder; makeBundle() creates its
    // bundles in the same place, which is why the verbs find them.
    QString projects_;
};

TEST_F(ListingTest, WorkspaceInfoPrintsTheFoldersAndCreatesTheProjectsFolder)
{
    // Without this check the isDir() test after the run would not prove that the verb made the
    // folder.
    ASSERT_FALSE(QFileInfo::exists(projects_));
    const ProcessRun run = vorlen_.run({QStringLiteral("workspace"), QStringLiteral("info"), QStringLiteral("--json")});
    ASSERT_EQ(run.status, 0);
    EXPECT_TRUE(QFileInfo(projects_).isDir());
    const JSONValue record = parsed(run.out);
    // The workspace set as "~/Work/" comes back with the home folder in place of the tilde and
    // without the trailing slash.
    EXPECT_EQ(record, JSONValue::object({{QStringLiteral("workspace"), vorlen_.home() + QStringLiteral("/Work")},
                                         {QStringLiteral("projects"), projects_},
                                         {QStringLiteral("version"), QStringLiteral(VORLEN_VERSION)}}));
    // Parsing turns "\/" and "/" into the same character, so the comparison above can't tell them
    // apart. The raw text is checked here, and the next line looks for a slash that has no
    // backslash before it.
    EXPECT_TRUE(run.out.contains(QStringLiteral("\\/Work\"")));
    EXPECT_FALSE(run.out.contains(QRegularExpression(QStringLiteral("[^\\\\]/"))));
    EXPECT_TRUE(run.out.endsWith(QStringLiteral("}\n")));

    const ProcessRun plain = vorlen_.run({QStringLiteral("workspace"), QStringLiteral("info")});
    ASSERT_EQ(plain.status, 0);
    // Without --json the record is printed as a bracketed list of quoted keys and values, with the
    // keys in alphabetical order and the slashes left unescaped.
    EXPECT_EQ(plain.out, QStringLiteral("[\"projects\": \"%1\", \"version\": \"%2\", \"workspace\": \"%3/Work\"]\n")
                             .arg(projects_, QStringLiteral(VORLEN_VERSION), vorlen_.home()));
}

TEST_F(ListingTest, ProjectListShowsBundlesNewestFirstAndSkipsUnreadableDocuments)
{
    // A projects folder without bundles is an empty list with status 0, not an error.
    const ProcessRun empty = vorlen_.run({QStringLiteral("project"), QStringLiteral("list")});
    ASSERT_EQ(empty.status, 0);
    EXPECT_EQ(empty.out, QStringLiteral("[]\n"));

    const QByteArray garbage("{not json");
    // The dot in the name checks that only the bundle's own suffix is removed for the listing;
    // cutting at the first dot would give "Older". The bundle is also made before the newer one,
    // so listing in order of creation would fail.
    const QString older = makeBundle(QStringLiteral("Older.take"), 30);
    const QString broken = makeBundle(QStringLiteral("Broken"), 10, &garbage);
    const ProcessRun run = vorlen_.run({QStringLiteral("project"), QStringLiteral("list"), QStringLiteral("--json")});
    ASSERT_EQ(run.status, 0);
    // Two clips of 4 source seconds at speed 2: 2 s each.
    const JSONValue expected = JSONValue::array({
        JSONValue::object({{QStringLiteral("path"), broken}, {QStringLiteral("name"), "Broken"}}),
        JSONValue::object({{QStringLiteral("path"), older},
                           {QStringLiteral("name"), "Older.take"},
                           {QStringLiteral("duration"), 4.0},
                           {QStringLiteral("clips"), 2},
                           {QStringLiteral("zooms"), 1}}),
    });
    // The broken bundle stays in the list with its path and name, and only the values that need
    // its document are left out. It comes first because its folder is 10 minutes old and the other
    // one 30.
    EXPECT_EQ(parsed(run.out), expected);

    const ProcessRun alias =
        vorlen_.run({QStringLiteral("sessions"), QStringLiteral("list"), QStringLiteral("--json")});
    EXPECT_EQ(alias.status, 0);
    // "sessions list" is a second name for "project list", so the two outputs must match byte for
    // byte.
    EXPECT_EQ(alias.out, run.out);
}

TEST_F(ListingTest, ProjectInfoPrintsTheCompactDocumentWithReferenceDateSeconds)
{
    // A missing path argument is wrong usage, status 2, while a path that leads to no bundle is a
    // failed request, status 1. Both messages go to stdout.
    const ProcessRun usage = vorlen_.run({QStringLiteral("project"), QStringLiteral("info")});
    EXPECT_EQ(usage.status, 2);
    EXPECT_EQ(usage.out, QStringLiteral("usage: vorlen project info <path> [--json]\n"));

    const ProcessRun missing =
        vorlen_.run({QStringLiteral("project"), QStringLiteral("info"), vorlen_.path(QStringLiteral("none.vorlen"))});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(missing.out.startsWith(QStringLiteral("error: "))) << missing.out.toStdString();
    // One newline means the error is a single line, whatever detail the message carries.
    EXPECT_EQ(missing.out.count(QLatin1Char('\n')), 1);

    const QString bundle = makeBundle(QStringLiteral("Info"), 0);
    // The project is read back from disk because makeBundle() returns only the path, and the
    // creation time it stored is needed below.
    const Result<Project> project = ProjectBundle::load(bundle);
    ASSERT_TRUE(project.has_value());
    const ProcessRun run = vorlen_.run({QStringLiteral("project"), QStringLiteral("info"), bundle});
    ASSERT_EQ(run.status, 0);
    EXPECT_FALSE(run.out.trimmed().contains(QLatin1Char('\n')));
    const JSONValue printed = parsed(run.out);
    // Dates are printed as seconds since the start of 2001 in UTC, so one minute into that year
    // would be 60. secsTo() counts whole seconds, and the comparison is exact.
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    // The lookup gives an empty result when the key is missing, so its presence is checked before
    // it is dereferenced.
    ASSERT_TRUE(printed[QStringLiteral("createdAt")]);
    EXPECT_EQ(printed[QStringLiteral("createdAt")]->doubleValue(),
              std::optional<double>(double(reference.secsTo(project->createdAt))));
    EXPECT_EQ(printed[QStringLiteral("name")]->stringValue(), std::optional<QString>(QStringLiteral("Info")));
    EXPECT_EQ(printed[QStringLiteral("clips")]->arrayValue()->size(), 2u);

    const ProcessRun withJSON =
        vorlen_.run({QStringLiteral("project"), QStringLiteral("info"), bundle, QStringLiteral("--json")});
    // This verb prints JSON either way; --json is accepted and changes nothing.
    EXPECT_EQ(withJSON.out, run.out);
}

TEST_F(ListingTest, ToolListPrintsTheEditorCommands)
{
    const ProcessRun run = vorlen_.run({QStringLiteral("tool"), QStringLiteral("list"), QStringLiteral("--json")});
    ASSERT_EQ(run.status, 0);
    const JSONValue list = parsed(run.out);
    ASSERT_TRUE(list.arrayValue());
    // The exact count means that adding or removing an editor command needs a change here as well.
    ASSERT_EQ(list.arrayValue()->size(), 67u);
    const JSONValue& first = list.arrayValue()->front();
    EXPECT_EQ(first[QStringLiteral("id")]->stringValue(), std::optional<QString>(QStringLiteral("playPause")));
    EXPECT_TRUE(first[QStringLiteral("title")]->stringValue());
    EXPECT_TRUE(first[QStringLiteral("description")]->stringValue());
    // Together with the three lookups above this shows that an entry has an id, a title and a
    // description and no other key.
    EXPECT_EQ(first.objectValue()->size(), 3u);

    const ProcessRun alias = vorlen_.run({QStringLiteral("skills"), QStringLiteral("list"), QStringLiteral("--json")});
    EXPECT_EQ(alias.out, run.out);
    const ProcessRun plain = vorlen_.run({QStringLiteral("tool"), QStringLiteral("list")});
    EXPECT_EQ(plain.status, 0);
    // In the plain form keys are sorted, so an entry begins with its description although the test
    // above looks at the id first. Only the first 80 characters are shown on failure, as the list
    // is long.
    EXPECT_TRUE(plain.out.startsWith(QStringLiteral("[[\"description\": "))) << plain.out.left(80).toStdString();
    EXPECT_EQ(plain.out.count(QLatin1Char('\n')), 1);
}

// ---- make-music

struct TrackCase {
    const char* name;
    QStringList arguments;
    int expectedTrack;
};

// Needs no state, since the function under test is a static one that only looks at its arguments.
class MusicTrackNumberTest : public ::testing::TestWithParam<TrackCase> {};

// The arguments are those after the verb: genre, optional track, output file. With fewer than
// three there is no track and the answer is 1; otherwise the second one is read and kept within 1
// to 3, so 9 gives 3 and -4 gives 1. Text that is not a plain integer, such as "2.5" or " 2",
// gives 1 too.
TEST_P(MusicTrackNumberTest, ReadsTheSecondOfThreeOrMoreArguments)
{
    EXPECT_EQ(CommandLine::musicTrackNumber(GetParam().arguments), GetParam().expectedTrack);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MusicTrackNumberTest,
    ::testing::Values(TrackCase{"twoArguments", {"lofi", "out.m4a"}, 1}, TrackCase{"zero", {"lofi", "0", "o"}, 1},
                      TrackCase{"negative", {"lofi", "-4", "o"}, 1}, TrackCase{"two", {"lofi", "2", "o"}, 2},
                      TrackCase{"plusSign", {"lofi", "+2", "o"}, 2}, TrackCase{"nine", {"lofi", "9", "o"}, 3},
                      TrackCase{"notAnInteger", {"lofi", "x", "o"}, 1}, TrackCase{"fraction", {"lofi", "2.5", "o"}, 1},
                      TrackCase{"spaces", {"lofi", " 2", "o"}, 1},
                      TrackCase{"tooLargeForAnInteger", {"lofi", "99999999999999999999999", "o"}, 1},
                      TrackCase{"fourArguments", {"lofi", "2", "extra", "o"}, 2}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(MakeMusicTest, WrongArgumentsPrintTheUsageLine)
{
    const VorlenProcess vorlen;
    // The rows are no arguments at all, a genre without an output file, and a genre in the wrong
    // case. The last one has the right number of words, so it shows that genre names are compared
    // case-sensitively.
    for (const QStringList& arguments :
         {QStringList{QStringLiteral("make-music")}, QStringList{QStringLiteral("make-music"), QStringLiteral("lofi")},
          QStringList{QStringLiteral("make-music"), QStringLiteral("Lofi"), QStringLiteral("out.m4a")}}) {
        const ProcessRun run = vorlen.run(arguments);
        EXPECT_EQ(run.status, 2) << arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(run.out, QStringLiteral("usage: vorlen make-music <genre> [1-3] <out.m4a>\n"));
        EXPECT_EQ(run.err, QString());
    }
    // Checked once after all three runs: none of them may have left a file, not even the one that
    // named an output.
    EXPECT_TRUE(QDir(vorlen.workFolder()).isEmpty());
}

} // namespace
} // namespace vorlen
