#include "Snapshot/EditorMovie.h"
#include "Snapshot/SnapshotComparison.h"

#include "BuiltFile.h"
#include "Platform/Capture/XServer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorlen {
namespace {

// One run of the real program, as a script runs it.
struct SnapshotRun {
    int status = -1;
    QString out;
    QString error;
};

// `variables` are set in the program's environment over this process's own.
SnapshotRun runVorlen(const QStringList& arguments, const QString& configHome = {},
                      const std::vector<std::pair<QString, QString>>& variables = {})
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : variables) {
        environment.insert(name, value);
    }
    environment.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    environment.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    if (!configHome.isEmpty()) {
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    }
    process.setProcessEnvironment(environment);
    process.start(builtFile(VORLEN_BINARY), arguments);
    process.waitForFinished(-1);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

class SnapshotLaunchTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder_ = new QTemporaryDir;
        const SnapshotRun made = runVorlen({QStringLiteral("make-sample"), folder_->path()});
        ASSERT_EQ(made.status, 0) << made.error.toStdString();
        project_ = QDir(folder_->path()).filePath(QStringLiteral("Demo Recording.vorlen"));
        // The library card shows when the bundle last changed; one fixed moment keeps its picture comparable.
        const timespec moment{QDateTime(QDate(2026, 10, 18), QTime(21, 30, 12)).toSecsSinceEpoch(), 0};
        const timespec times[2] = {moment, moment};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(project_).constData(), times, 0), 0);
    }
    static void TearDownTestSuite()
    {
        delete folder_;
        folder_ = nullptr;
    }

    QString out(const QString& name) const { return QDir(work_.path()).filePath(name); }

    static inline QTemporaryDir* folder_ = nullptr;
    static inline QString project_;
    QTemporaryDir work_;
};

struct GrammarCase {
    const char* name;
    QStringList arguments; // "OUT" stands for the output folder
    int status;
    QString out;   // exact standard output; "*" when not checked
    QString error; // contained in standard error
    bool makesFolder;
};

class SnapshotGrammarTest : public SnapshotLaunchTest, public testing::WithParamInterface<GrammarCase> {};

TEST_P(SnapshotGrammarTest, ReadsTheCommandLineAsWritten)
{
    const GrammarCase& row = GetParam();
    QStringList arguments;
    for (const QString& argument : row.arguments) {
        arguments.append(argument == QLatin1String("OUT") ? out(QStringLiteral("shots")) : argument);
    }
    const SnapshotRun run = runVorlen(arguments);
    EXPECT_EQ(run.status, row.status) << run.error.toStdString();
    if (row.out != QLatin1String("*")) {
        QString expected = row.out;
        expected.replace(QStringLiteral("%1"), out(QStringLiteral("shots")));
        EXPECT_EQ(run.out, expected);
    }
    EXPECT_TRUE(run.error.contains(row.error)) << run.error.toStdString();
    EXPECT_EQ(QFileInfo(out(QStringLiteral("shots"))).isDir(), row.makesFolder);
}

const QString kUsage = QStringLiteral("usage: Vorlen --snapshot <name|all|list> <out-folder> [project]\n");

INSTANTIATE_TEST_SUITE_P(
    Rows, SnapshotGrammarTest,
    testing::Values(
        GrammarCase{"noOperands", {"--snapshot"}, 1, "", kUsage, false},
        GrammarCase{"listWithoutFolder", {"--snapshot", "list"}, 1, "", kUsage, false},
        // Only the first "--snapshot" counts; the second is the folder here.
        GrammarCase{"secondSnapshotIsAnArgument", {"--background", "--snapshot", "list"}, 1, "", kUsage, false},
        GrammarCase{"unknownBetweenKnown",
                    {"--snapshot", "recorder.pill,nothing.here,recorder.countdown", "OUT"},
                    1,
                    "wrote %1/recorder.pill.png\nunknown snapshot: nothing.here\nwrote %1/recorder.countdown.png\n",
                    "",
                    true},
        GrammarCase{"trailingComma",
                    {"--snapshot", "recorder.pill,", "OUT"},
                    1,
                    "wrote %1/recorder.pill.png\nunknown snapshot: \n",
                    "",
                    true},
        // Scenes of unlisted panes do not exist.
        GrammarCase{"unlistedPane",
                    {"--snapshot", "settings.cloud", "OUT"},
                    1,
                    "unknown snapshot: settings.cloud\n",
                    "",
                    true}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(SnapshotLaunchTest, ListsEveryScenceSortedAndMakesTheFolder)
{
    const SnapshotRun run =
        runVorlen({QStringLiteral("--snapshot"), QStringLiteral("list"), out(QStringLiteral("a/b"))});
    ASSERT_EQ(run.status, 0) << run.error.toStdString();
    EXPECT_TRUE(QFileInfo(out(QStringLiteral("a/b"))).isDir());
    QStringList names = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QStringList sorted = names;
    sorted.sort();
    EXPECT_EQ(names, sorted);
    for (const char* name :
         {"settings.general", "settings.account", "settings.keyboard.global", "settings.captions.textmodel",
          "settings.recording.full", "settings.audio.expanded", "recorder.toolbar", "recorder.pill",
          "recorder.countdown", "recorder.teleprompter", "recorder.postRecording", "editor.background", "editor.shield",
          "editor.audio.add", "editor.background.transparent", "editor.timeline", "editor.export", "editor.export-nle",
          "library"}) {
        EXPECT_TRUE(names.contains(QString::fromLatin1(name))) << name;
    }
    EXPECT_TRUE(names.contains(QStringLiteral("editor.connect")));
    for (const char* absent : {"settings.cloud", "settings.hyperframes", "settings.enterprise"}) {
        EXPECT_FALSE(names.contains(QString::fromLatin1(absent))) << absent;
    }
}

// Every scene of a full run against its committed picture (a quarter of its size), tile by tile (see
// SnapshotDifference). VORLEN_UPDATE_SNAPSHOTS=1 writes the pictures anew.
TEST_F(SnapshotLaunchTest, AllDrawsEveryScenceLikeItsReference)
{
    const SnapshotRun listed =
        runVorlen({QStringLiteral("--snapshot"), QStringLiteral("list"), out(QStringLiteral("l"))});
    const QStringList names = listed.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(names.isEmpty());
    const SnapshotRun run =
        runVorlen({QStringLiteral("--snapshot"), QStringLiteral("all"), out(QStringLiteral("all")), project_});
    ASSERT_EQ(run.status, 0) << run.error.toStdString();
    QStringList expected;
    for (const QString& name : names) {
        expected.append(QStringLiteral("wrote %1/%2.png").arg(out(QStringLiteral("all")), name));
    }
    EXPECT_EQ(run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts), expected);

    const QDir references(builtFile(VORLEN_SNAPSHOT_REFERENCES));
    const bool updates = qEnvironmentVariable("VORLEN_UPDATE_SNAPSHOTS") == QLatin1String("1");
    for (const QString& name : names) {
        const QImage picture(QDir(out(QStringLiteral("all"))).filePath(name + QStringLiteral(".png")));
        ASSERT_FALSE(picture.isNull()) << name.toStdString();
        const QString referencePath = references.filePath(name + QStringLiteral(".png"));
        if (updates) {
            ASSERT_TRUE(picture.scaled(picture.size() / 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .save(referencePath));
            continue;
        }
        const QImage reference(referencePath);
        ASSERT_FALSE(reference.isNull()) << "no reference for " << name.toStdString();
        EXPECT_EQ(picture.size() / 4, reference.size()) << name.toStdString();
        const snapshot_tests::SnapshotDifference difference =
            snapshot_tests::SnapshotDifference::between(picture, reference);
        EXPECT_LT(difference.score, snapshot_tests::SnapshotDifference::kFailingScore)
            << name.toStdString() << ": the tile at (" << difference.worstTile.x() << ", " << difference.worstTile.y()
            << ") of the reference differs most";
    }
}

// The pictures depend on the build alone: drawn while an X display of another size is there to be used, with the
// person's projects folder holding a project, the scenes that read the screen, the pointer or the projects folder
// come out exactly as on the offscreen platform of a bare environment.
TEST_F(SnapshotLaunchTest, DrawsTheSameWhateverTheDisplayAndThePersonsProjects)
{
    QString why;
    test::XServer::Options options;
    options.width = 1920;
    options.height = 1200;
    const std::unique_ptr<test::XServer> server = test::XServer::start(options, &why);
    if (!server) {
        GTEST_SKIP() << why.toStdString();
    }
    QTemporaryDir home;
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("VorlenProjects")));
    const SnapshotRun made =
        runVorlen({QStringLiteral("make-sample"), QDir(home.path()).filePath(QStringLiteral("VorlenProjects"))});
    ASSERT_EQ(made.status, 0) << made.error.toStdString();

    const QStringList scenes{QStringLiteral("library"),
                             QStringLiteral("recorder.displayPicker"),
                             QStringLiteral("recorder.windowPicker"),
                             QStringLiteral("recorder.area"),
                             QStringLiteral("recorder.arrange"),
                             QStringLiteral("recorder.cameraPreview"),
                             QStringLiteral("recorder.countdown"),
                             QStringLiteral("recorder.pill"),
                             QStringLiteral("recorder.toolbar")};
    const SnapshotRun bare =
        runVorlen({QStringLiteral("--snapshot"), scenes.join(QLatin1Char(',')), out(QStringLiteral("bare"))}, {},
                  {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")}});
    ASSERT_EQ(bare.status, 0) << bare.error.toStdString();
    const SnapshotRun onDisplay =
        runVorlen({QStringLiteral("--snapshot"), scenes.join(QLatin1Char(',')), out(QStringLiteral("display"))}, {},
                  {{QStringLiteral("DISPLAY"), server->display()},
                   {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")},
                   {QStringLiteral("HOME"), home.path()}});
    ASSERT_EQ(onDisplay.status, 0) << onDisplay.error.toStdString();
    for (const QString& scene : scenes) {
        QFile a(QDir(out(QStringLiteral("bare"))).filePath(scene + QStringLiteral(".png")));
        QFile b(QDir(out(QStringLiteral("display"))).filePath(scene + QStringLiteral(".png")));
        ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly)) << scene.toStdString();
        EXPECT_TRUE(a.readAll() == b.readAll()) << scene.toStdString();
    }
}

// Scenes that show a path under the home folder, a measured size or a picture made in the background: drawn for
// two people with different home folders, the second on one busy processor, they come out the same.
TEST_F(SnapshotLaunchTest, DrawsTheSameWhateverTheHomeFolderAndTheLoad)
{
    const QStringList scenes{QStringLiteral("settings.editor"), QStringLiteral("settings.editor.full"),
                             QStringLiteral("editor.export"), QStringLiteral("screenshot.editor")};
    QTemporaryDir first;
    QTemporaryDir second;
    const QString secondHome = QDir(second.path()).filePath(QStringLiteral("a-much-longer-home-folder-name"));
    ASSERT_TRUE(QDir().mkpath(secondHome));
    const QStringList arguments{QStringLiteral("--snapshot"), scenes.join(QLatin1Char(',')), QString(), project_};
    QStringList quiet = arguments;
    quiet[2] = out(QStringLiteral("quiet"));
    const SnapshotRun calm = runVorlen(quiet, {}, {{QStringLiteral("HOME"), first.path()}});
    ASSERT_EQ(calm.status, 0) << calm.error.toStdString();

    // The second run shares one processor with a program that keeps it busy.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(::sched_getaffinity(0, sizeof(allowed), &allowed), 0);
    int processor = 0;
    while (!CPU_ISSET(processor, &allowed)) {
        ++processor;
    }
    QProcess burner;
    burner.start(QStringLiteral("taskset"), {QStringLiteral("-c"), QString::number(processor), QStringLiteral("sh"),
                                             QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
    ASSERT_TRUE(burner.waitForStarted());
    QStringList busy{QStringLiteral("-c"), QString::number(processor), builtFile(VORLEN_BINARY)};
    busy.append(arguments);
    busy[5] = out(QStringLiteral("busy"));
    QProcess pinned;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), secondHome);
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    environment.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    environment.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    pinned.setProcessEnvironment(environment);
    pinned.start(QStringLiteral("taskset"), busy);
    const bool ended = pinned.waitForFinished(-1);
    burner.kill();
    burner.waitForFinished();
    ASSERT_TRUE(ended);
    ASSERT_EQ(pinned.exitCode(), 0) << pinned.readAllStandardError().toStdString();

    for (const QString& scene : scenes) {
        const QImage a(QDir(out(QStringLiteral("quiet"))).filePath(scene + QStringLiteral(".png")));
        const QImage b(QDir(out(QStringLiteral("busy"))).filePath(scene + QStringLiteral(".png")));
        ASSERT_FALSE(a.isNull() || b.isNull()) << scene.toStdString();
        EXPECT_TRUE(a == b) << scene.toStdString() << " differs between the two runs";
    }
}

// Told to quit (a session's end signals the whole group) at any moment, also while the project still opens, the
// launch ends without a crash.
TEST_F(SnapshotLaunchTest, ASignalWhileTheProjectOpensEndsItWithoutACrash)
{
    for (const int afterMs : {50, 150, 300, 600}) {
        SCOPED_TRACE(afterMs);
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
        environment.remove(QStringLiteral("GTEST_SHARD_INDEX"));
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        process.setProcessEnvironment(environment);
        process.setChildProcessModifier([] { ::setpgid(0, 0); });
        process.start(builtFile(VORLEN_BINARY),
                      {QStringLiteral("--snapshot"), QStringLiteral("editor.agent,editor.audio,editor.shield"),
                       out(QStringLiteral("shots-%1").arg(afterMs)), project_});
        ASSERT_TRUE(process.waitForStarted());
        // A signal's moment, not a wait for a state: the fault lies anywhere in the opening.
        process.waitForFinished(afterMs);
        ::kill(-static_cast<pid_t>(process.processId()), SIGTERM);
        ASSERT_TRUE(process.waitForFinished(60000));
        const bool crashed =
            process.exitStatus() == QProcess::CrashExit &&
            (process.exitCode() == SIGSEGV || process.exitCode() == SIGABRT || process.exitCode() == SIGBUS);
        EXPECT_FALSE(crashed) << "signal " << process.exitCode() << "\n"
                              << process.readAllStandardError().toStdString();
    }
}

TEST_F(SnapshotLaunchTest, EditorScenesWithoutAProjectShowTheHint)
{
    const SnapshotRun run =
        runVorlen({QStringLiteral("--snapshot"), QStringLiteral("editor.background.color,editor.export"),
                   out(QStringLiteral("s"))});
    ASSERT_EQ(run.status, 0) << run.error.toStdString();
    const QImage hint(out(QStringLiteral("s/editor.background.color.png")));
    const QImage empty(out(QStringLiteral("s/editor.export.png")));
    EXPECT_EQ(hint.size(), QSize(1760, 1120));
    EXPECT_EQ(empty.size(), QSize(700, 760));
}

// A snapshot run draws with the default settings and changes none of the person's.
TEST_F(SnapshotLaunchTest, LeavesThePersonsSettingsAlone)
{
    QTemporaryDir config;
    ASSERT_TRUE(QDir(config.path()).mkpath(QStringLiteral("vorlen")));
    const QString preferences = QDir(config.path()).filePath(QStringLiteral("vorlen/preferences.json"));
    QFile file(preferences);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray mine = R"({"tools.teleprompter.text": "my own script", "editor.layoutPreset": 4})";
    file.write(mine);
    file.close();
    const SnapshotRun run =
        runVorlen({QStringLiteral("--snapshot"), QStringLiteral("recorder.teleprompter,editor.timeline"),
                   out(QStringLiteral("t")), project_},
                  config.path());
    ASSERT_EQ(run.status, 0) << run.error.toStdString();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), mine);
}

TEST_F(SnapshotLaunchTest, TheScriptedMovieWritesEveryFrame)
{
    const QString script = out(QStringLiteral("movie.json"));
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"size": [640, 400], "fps": 10, "duration": 1.25, "playhead": [[0, 1], [1, 3]],
                   "actions": [{"t": 0.5, "tab": "cursor", "set": {"screen.radius": 30}}]})");
    file.close();
    const SnapshotRun run = runVorlen(
        {QStringLiteral("--snapshot"), QStringLiteral("movie:") + script, out(QStringLiteral("movie")), project_});
    ASSERT_EQ(run.status, 0) << run.error.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("frame 0/13\nwrote 13 frames to %1\n").arg(out(QStringLiteral("movie"))));
    // The sequence as a movie reader sees it: its size, rate and length.
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-framerate"), QStringLiteral("10"),
                 QStringLiteral("-i"), QDir(out(QStringLiteral("movie"))).filePath(QStringLiteral("f%05d.png")),
                 QStringLiteral("-count_frames"), QStringLiteral("-select_streams"), QStringLiteral("v:0"),
                 QStringLiteral("-show_entries"), QStringLiteral("stream=width,height,r_frame_rate,nb_read_frames"),
                 QStringLiteral("-of"), QStringLiteral("csv=p=0")});
    ASSERT_TRUE(probe.waitForFinished(-1));
    EXPECT_EQ(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(), QStringLiteral("640,400,10/1,13"));

    const SnapshotRun missing =
        runVorlen({QStringLiteral("--snapshot"), QStringLiteral("movie:") + script, out(QStringLiteral("m2"))});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.error, QStringLiteral("movie: needs a script and a project\n"));
    EXPECT_FALSE(QFileInfo::exists(out(QStringLiteral("m2/f00000.png"))));
}

struct PositionCase {
    const char* name;
    double t;
    std::vector<std::vector<double>> keyFrames;
    double position;
};

class MoviePositionTest : public testing::TestWithParam<PositionCase> {};

TEST_P(MoviePositionTest, FollowsTheKeyFrames)
{
    EXPECT_NEAR(EditorMovie::position(GetParam().t, GetParam().keyFrames), GetParam().position, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Rows, MoviePositionTest,
                         testing::Values(PositionCase{"none", 2.5, {}, 2.5},
                                         PositionCase{"beforeFirst", 0, {{1, 4}, {3, 8}}, 4},
                                         PositionCase{"afterLast", 9, {{1, 4}, {3, 8}}, 8},
                                         PositionCase{"between", 2, {{1, 4}, {3, 8}}, 6},
                                         // Two key frames at one time: the first pair that holds t.
                                         PositionCase{"jump", 2, {{0, 0}, {2, 5}, {2, 9}, {4, 9}}, 5},
                                         PositionCase{"hold", 3, {{0, 0}, {2, 5}, {4, 5}}, 5}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(MovieSetTest, ChangesMembersByDottedPathsAndRefusesBrokenDocuments)
{
    const Project project(QStringLiteral("Talk"));
    const std::optional<Project> changed = EditorMovie::applying({{QStringLiteral("cursor.size"), JSONValue(1.5)},
                                                                  {QStringLiteral("screen..radius"), JSONValue(24)},
                                                                  {QStringLiteral("..."), JSONValue(7)},
                                                                  {QStringLiteral("no.such.member"), JSONValue(1)}},
                                                                 project);
    ASSERT_TRUE(changed.has_value());
    const JSONValue json = changed->toJSON();
    EXPECT_EQ((*(*json["cursor"])["size"]).doubleValue(), 1.5);
    EXPECT_EQ((*(*json["screen"])["radius"]).doubleValue(), 24);
    // A required member turned into something else gives no project.
    EXPECT_FALSE(EditorMovie::applying({{QStringLiteral("clips"), JSONValue(QStringLiteral("x"))}}, project));
}

} // namespace
} // namespace vorlen
