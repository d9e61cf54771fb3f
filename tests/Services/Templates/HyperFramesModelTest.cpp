/*
 * Checks how the model finds node, npx, a browser, ffmpeg and ffprobe, judges them and publishes
 * the outcome. The tests go from the bottom up: the folder list and version ordering, the search
 * for an executable, running a tool for its first line, the three checks built on these, and last
 * the model that runs the checks in the background. Tools are shell scripts in a temporary home
 * and PATH folder, so results depend on what a test has written there. Scripts must be in place
 * before a model is constructed, because construction already starts a run.
 */
#include "Services/Templates/HyperFramesModel.h"

#include "Services/Templates/FakeTemplateTools.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

namespace vorlen {
namespace {

using test::FakeTemplateTools;

// `pattern` with each "%N" put back by the Nth of `values`, which may be absent from it.
QString filled(const char* pattern, const QStringList& values)
{
    QString text = QString::fromUtf8(pattern);
    for (qsizetype index = 0; index < values.size(); ++index) {
        // The inner "%%1" with index + 1 gives "%1", "%2" and so on. A plain replace leaves the
        // text alone when the placeholder is absent, where chained arg() calls would warn and
        // could fill the wrong one. Keep to nine values at most, since "%1" also matches the start
        // of "%10".
        text.replace(QStringLiteral("%%1").arg(index + 1), values[index]);
    }
    return text;
}

// ---- where the tools are looked for

TEST(HyperFramesSearchTest, PathComesFirstAndEachFolderOnce)
{
    // /usr/bin is in PATH and again among the system folders. It keeps its first place, so four
    // entries give three folders.
    const HFEnvironment environment{
        QStringLiteral("/usr/bin:/bin"), QString(), {QStringLiteral("/usr/local/bin"), QStringLiteral("/usr/bin")}};
    EXPECT_EQ(HyperFramesModel::searchDirectories(environment),
              QStringList({QStringLiteral("/usr/bin"), QStringLiteral("/bin"), QStringLiteral("/usr/local/bin")}));
}

TEST(HyperFramesSearchTest, EmptyPathPiecesAddNothing)
{
    // A shell reads an empty PATH piece as the current folder; here it must not become an entry.
    // The empty home likewise adds no home folders.
    const HFEnvironment environment{QStringLiteral("::/a::/b:"), QString(), {}};
    EXPECT_EQ(HyperFramesModel::searchDirectories(environment),
              QStringList({QStringLiteral("/a"), QStringLiteral("/b")}));
}

TEST(HyperFramesSearchTest, VersionManagersNewestFirstNvmBeforeFnm)
{
    FakeTemplateTools tools;
    const QString nvm = tools.home() + QStringLiteral("/.nvm/versions/node");
    const QString fnm = tools.home() + QStringLiteral("/.local/share/fnm/node-versions");
    // Made out of order on purpose. Sorted as text, v9.11.2 would be the newest; by number the
    // order is 20, 18, 9.
    for (const char* version : {"v9.11.2", "v20.11.1", "v18.20.4"}) {
        QDir().mkpath(nvm + QLatin1Char('/') + QLatin1String(version));
    }
    QDir().mkpath(fnm + QStringLiteral("/v21.0.0"));
    const HFEnvironment environment{QStringLiteral("/p"), tools.home(), {QStringLiteral("/sys")}};
    const QString home = tools.home();
    // .volta, .local and .bun are listed though they were never made, so the list does not depend
    // on their existing. Each version folder found gives two entries, bin and installation/bin,
    // again without either being there. The fnm version comes after all of nvm's although 21 is
    // the highest number.
    EXPECT_EQ(HyperFramesModel::searchDirectories(environment),
              QStringList({QStringLiteral("/p"), QStringLiteral("/sys"), home + QStringLiteral("/.volta/bin"),
                           home + QStringLiteral("/.local/bin"), home + QStringLiteral("/.bun/bin"),
                           nvm + QStringLiteral("/v20.11.1/bin"), nvm + QStringLiteral("/v20.11.1/installation/bin"),
                           nvm + QStringLiteral("/v18.20.4/bin"), nvm + QStringLiteral("/v18.20.4/installation/bin"),
                           nvm + QStringLiteral("/v9.11.2/bin"), nvm + QStringLiteral("/v9.11.2/installation/bin"),
                           fnm + QStringLiteral("/v21.0.0/bin"), fnm + QStringLiteral("/v21.0.0/installation/bin")}));
}

struct NumericCase {
    // Becomes part of the test's name, so it must be unique within its table and made of letters,
    // digits and underscores. The same holds for the other case tables.
    const char* name;
    const char* a;
    const char* b;
    int expected;
};

class HyperFramesNumericTest : public testing::TestWithParam<NumericCase> {};

TEST_P(HyperFramesNumericTest, ComparesDigitRunsByValue)
{
    const QString a = QString::fromUtf8(GetParam().a);
    const QString b = QString::fromUtf8(GetParam().b);
    EXPECT_EQ(HyperFramesModel::compareNumeric(a, b), GetParam().expected);
    // Swapping the arguments must flip the sign, which a sort relies on; an expected 0 stays 0.
    EXPECT_EQ(HyperFramesModel::compareNumeric(b, a), -GetParam().expected);
}

// The result is exactly 1, 0 or -1, not just any number of that sign. In the first row 18 beats 9
// although '1' sorts before '9'; "v018" and "v18" are equal because leading zeros add no value.
INSTANTIATE_TEST_SUITE_P(Rows, HyperFramesNumericTest,
                         testing::Values(NumericCase{"longerNumberIsLarger", "v18.20.4", "v9.11.2", 1},
                                         NumericCase{"laterMinor", "v20.11.1", "v20.9.0", 1},
                                         NumericCase{"leadingZeros", "v018", "v18", 0},
                                         NumericCase{"prefixIsSmaller", "v18", "v18.0", -1},
                                         NumericCase{"letters", "alpha", "beta", -1}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(HyperFramesSearchTest, FindsTheFirstExecutableFile)
{
    FakeTemplateTools tools;
    const QString first = tools.root() + QStringLiteral("/first");
    const QString second = tools.root() + QStringLiteral("/second");
    const QString third = tools.root() + QStringLiteral("/third");
    // Not executable, a folder of that name, then the real one.
    QDir().mkpath(first);
    // Created without execute permission, so finding the name alone is not enough.
    QFile plain(first + QStringLiteral("/node"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // A folder normally has its execute bits set, so a permission test alone would accept this
    // one; the search must also ask for a regular file.
    QDir().mkpath(second + QStringLiteral("/node"));
    const QString tool = FakeTemplateTools::tool(third, QStringLiteral("node"), "exit 0");
    const HFEnvironment environment{
        first + QLatin1Char(':') + second + QLatin1Char(':') + third + QLatin1Char('/'), QString(), {}};
    EXPECT_EQ(HyperFramesModel::find(QStringLiteral("node"), environment), std::optional<QString>(tool))
        << "a folder ending in / gives no doubled separator";
    EXPECT_EQ(HyperFramesModel::find(QStringLiteral("npx"), environment), std::nullopt);
}

// ---- running a tool for its first line

struct LineCase {
    const char* name;
    const char* script;
    // None where firstLine must give nothing at all, as opposed to an empty line.
    std::optional<const char*> expected;
};

// The table's tests are registered under "Rows/HyperFramesLineTest", so the plain TEST further
// down can use the same suite name without a clash of fixtures.
class HyperFramesLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(HyperFramesLineTest, GivesTheFirstNonEmptyLine)
{
    FakeTemplateTools tools;
    const QString tool = tools.tool(QStringLiteral("tool"), GetParam().script);
    // Half a second is the tool's whole time, so a script that blocks shows up as a missing line
    // and not as a stuck test.
    const std::optional<QString> line = HyperFramesModel::firstLine(tool, {QStringLiteral("--version")}, 500);
    EXPECT_EQ(line,
              GetParam().expected ? std::optional<QString>(QString::fromUtf8(*GetParam().expected)) : std::nullopt);
}

// Empty lines are skipped but the spaces around the text are kept, so callers get "  v20.1.0 " as
// printed. \377 is the byte 0xFF, which can't occur in UTF-8, and it voids the line. In the last
// row cat returns only if its input is closed; left open, it would block until the limit and
// "done" would never be printed.
INSTANTIATE_TEST_SUITE_P(Rows, HyperFramesLineTest,
                         testing::Values(LineCase{"untrimmedAfterEmptyLines", "printf '\\n\\n  v20.1.0 \\nsecond\\n'",
                                                  "  v20.1.0 "},
                                         LineCase{"standardErrorCounts", "echo v18.0.0 >&2", "v18.0.0"},
                                         LineCase{"argumentsPassedAsGiven", "echo \"$1\"", "--version"},
                                         LineCase{"exitStatusIgnored", "echo v19.0.0; exit 3", "v19.0.0"},
                                         LineCase{"noOutput", "exit 0", std::nullopt},
                                         LineCase{"invalidUTF8", "printf 'v\\377\\n'", std::nullopt},
                                         LineCase{"waitsForInputGetsItsEnd", "cat; echo done", "done"}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(HyperFramesLineTest, AToolThatHangsIsKilledAtTheLimit)
{
    FakeTemplateTools tools;
    // exec puts sleep in the shell's own process, so killing the tool ends the sleep too and no
    // child is left holding the output open.
    const QString tool = tools.tool(QStringLiteral("tool"), "echo started; exec sleep 30");
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(HyperFramesModel::firstLine(tool, {}, 300), std::nullopt) << "output of a killed tool is not read";
    // Far above the 300 ms limit to allow for a slow machine, yet far below the 30 seconds the
    // script would take.
    EXPECT_LT(clock.elapsed(), 5000);
    // A program that can't be started gives the same empty answer as one that prints nothing.
    EXPECT_EQ(HyperFramesModel::firstLine(tools.bin() + QStringLiteral("/missing"), {}), std::nullopt);
}

// ---- the three checks

struct NodeCase {
    const char* name;
    std::optional<const char*> script; // node's body; none when there is no node
    // npx goes into the PATH folder and node into the home folder, so these rows also show that
    // the two needn't be side by side.
    bool hasNpx;
    bool ok;
    const char* detail; // %1 stands for node's full path, %2 for it with "~"
    bool hasHint;
};

class HyperFramesNodeTest : public testing::TestWithParam<NodeCase> {};

TEST_P(HyperFramesNodeTest, JudgesNode)
{
    FakeTemplateTools tools;
    // In the home folder's ~/.local/bin, so the ready detail shows it with "~".
    const QString folder = tools.home() + QStringLiteral("/.local/bin");
    // Stays empty when the row has no node; the "missing" message has no %1, so nothing is filled
    // in.
    QString node;
    if (GetParam().script) {
        node = FakeTemplateTools::tool(folder, QStringLiteral("node"), *GetParam().script);
    }
    if (GetParam().hasNpx) {
        tools.tool(QStringLiteral("npx"), "exit 0");
    }
    const HFCheck check = HyperFramesModel::checkNode(tools.environment());
    EXPECT_EQ(check.ok, GetParam().ok);
    EXPECT_EQ(check.detail, filled(GetParam().detail, {node, QStringLiteral("~/.local/bin/node")}));
    // Only the presence of a hint is compared. It is separate from ok: a node without npx is ready
    // and still carries one.
    EXPECT_EQ(!check.installHint.isEmpty(), GetParam().hasHint) << check.installHint.toStdString();
}

// Eighteen is the lowest major version accepted, and v18.0.0 itself passes. Silence and "hello"
// both end as an unreadable version, not as one that is too old, and failure messages show the
// full path where ready ones show "~".
INSTANTIATE_TEST_SUITE_P(
    Rows, HyperFramesNodeTest,
    testing::Values(
        NodeCase{"missing", std::nullopt, true, false,
                 "Node.js wasn't found. Install Node.js 18 or later to render HyperFrames templates.", true},
        NodeCase{"tooOld", "echo v16.20.2", true, false,
                 "Node.js v16.20.2 at %1 is too old \u2014 HyperFrames needs Node.js 18 or later.", true},
        NodeCase{"eighteenIsEnough", "echo v18.0.0", true, true,
                 "HyperFrames ready using Node.js v18.0.0 (%2) via npx.", false},
        // Before 1.0 is older still, not newer.
        NodeCase{"zeroIsTooOld", "echo v0.12.18", true, false,
                 "Node.js v0.12.18 at %1 is too old \u2014 HyperFrames needs Node.js 18 or later.", true},
        NodeCase{"noVersionLine", "exit 1", true, false, "Couldn't read the Node.js version at %1.", true},
        NodeCase{"notAVersion", "echo hello", true, false, "Couldn't read the Node.js version at %1.", true},
        // Ready all the same, run through node itself; the hint says where npx comes from.
        NodeCase{"withoutNpx", "echo v20.11.1", false, true, "HyperFrames ready using Node.js v20.11.1 (%2) via node.",
                 true}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(HyperFramesNodeTest, ANodeThatHangsIsNotTrusted)
{
    FakeTemplateTools tools;
    const QString node = tools.tool(QStringLiteral("node"), "exec sleep 30");
    QElapsedTimer clock;
    clock.start();
    const HFCheck check = HyperFramesModel::checkNode(tools.environment());
    EXPECT_FALSE(check.ok);
    EXPECT_EQ(check.detail, QStringLiteral("Couldn't read the Node.js version at %1.").arg(node));
    // checkNode uses the default limit, so the check must last about that long; the 100 ms allow
    // for timer rounding. A shorter time would mean that node was given up on early.
    EXPECT_GE(clock.elapsed(), HyperFramesModel::kToolTimeoutMs - 100);
    EXPECT_LT(clock.elapsed(), HyperFramesModel::kToolTimeoutMs + 3000);
}

TEST(HyperFramesBrowserTest, FindsChromeBeforeChromiumAndSaysWhenNoneIs)
{
    FakeTemplateTools tools;
    HFCheck check = HyperFramesModel::checkBrowser(tools.environment());
    // The hint is compared with itself, which leaves only ok and detail to this comparison; its
    // wording is checked on its own below.
    EXPECT_EQ(check,
              (HFCheck{false, QStringLiteral("Install Google Chrome or Chromium to render HTML motion graphics."),
                       check.installHint}));
    EXPECT_TRUE(check.installHint.contains(QStringLiteral("apt install chromium")));

    FakeTemplateTools::tool(tools.home() + QStringLiteral("/.local/bin"), QStringLiteral("chromium-browser"), "exit 0");
    EXPECT_EQ(
        HyperFramesModel::checkBrowser(tools.environment()),
        (HFCheck{true, QStringLiteral("Chromium is installed and renders HTML motion graphics headlessly."), {}}));

    // Chromium is still installed from the step before, so this shows which of the two is named
    // when both are there.
    tools.tool(QStringLiteral("google-chrome"), "exit 0");
    EXPECT_EQ(HyperFramesModel::checkBrowser(tools.environment()).detail,
              QStringLiteral("Google Chrome is installed and renders HTML motion graphics headlessly."));
}

struct FFmpegCase {
    const char* name;
    std::optional<const char*> firstLine; // ffmpeg's "-version" line; none when there is no ffmpeg
    // "next" puts ffprobe in ffmpeg's folder, "elsewhere" in the home's ~/.local/bin; any other
    // word installs none.
    const char* probeWhere;               // "next", "elsewhere" or "none"
    bool ok;
    const char* detail;
};

class HyperFramesFFmpegTest : public testing::TestWithParam<FFmpegCase> {};

TEST_P(HyperFramesFFmpegTest, JudgesFFmpegAndFFprobe)
{
    FakeTemplateTools tools;
    if (GetParam().firstLine) {
        tools.ffmpeg(*GetParam().firstLine);
    }
    const QString where = QString::fromUtf8(GetParam().probeWhere);
    if (where == QStringLiteral("next")) {
        tools.tool(QStringLiteral("ffprobe"), "exit 0");
    } else if (where == QStringLiteral("elsewhere")) {
        FakeTemplateTools::tool(tools.home() + QStringLiteral("/.local/bin"), QStringLiteral("ffprobe"), "exit 0");
    }
    const HFCheck check = HyperFramesModel::checkFFmpeg(tools.environment());
    EXPECT_EQ(check.ok, GetParam().ok);
    EXPECT_EQ(check.detail, filled(GetParam().detail, {tools.bin() + QStringLiteral("/ffmpeg")}));
    // Unlike node's check, this one gives a hint exactly when it fails.
    EXPECT_EQ(check.installHint.isEmpty(), check.ok);
}

// The version is the line's third word, taken whole: "5.1.6-0+deb12u1" keeps its package suffix. A
// line of two words has none, so the message says just "FFmpeg" and the check still passes. In the
// first row ffprobe is present, yet the message is about the absent ffmpeg.
INSTANTIATE_TEST_SUITE_P(
    Rows, HyperFramesFFmpegTest,
    testing::Values(
        FFmpegCase{"missing", std::nullopt, "next", false,
                   "FFmpeg wasn't found. Install it, for example with \u201Csudo apt install ffmpeg\u201D."},
        FFmpegCase{"probeMissing", "ffmpeg version 7.1", "none", false,
                   "ffmpeg is installed but ffprobe is missing next to it."},
        FFmpegCase{"probeNextToIt", "ffmpeg version 5.1.6-0+deb12u1 Copyright (c) 2000-2024", "next", true,
                   "Video encoding and output inspection are available (FFmpeg 5.1.6-0+deb12u1)."},
        // ffprobe anywhere on the search list will do.
        FFmpegCase{"probeElsewhere", "ffmpeg version 7.1", "elsewhere", true,
                   "Video encoding and output inspection are available (FFmpeg 7.1)."},
        FFmpegCase{"twoWordLine", "ffmpeg version", "next", true,
                   "Video encoding and output inspection are available (FFmpeg)."}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(HyperFramesFFmpegTest, AnFFmpegThatCannotRunFails)
{
    FakeTemplateTools tools;
    // Prints nothing besides failing. The empty output is what counts, since firstLine ignores the
    // exit status.
    tools.tool(QStringLiteral("ffmpeg"), "exit 1");
    tools.tool(QStringLiteral("ffprobe"), "exit 0");
    const HFCheck check = HyperFramesModel::checkFFmpeg(tools.environment());
    EXPECT_FALSE(check.ok);
    EXPECT_EQ(check.detail, QStringLiteral("Couldn't run ffmpeg at %1/ffmpeg.").arg(tools.bin()));
}

// ---- the model's runs

bool waitUntilIdle(const HyperFramesModel& model)
{
    // Waits by running the event loop rather than sleeping, so queued results can reach the model.
    // False after 20 seconds, which callers must assert before they look at results.
    return QTest::qWaitFor([&model] { return !model.checking(); }, 20000);
}

TEST(HyperFramesModelTest, StartsCheckingAndPublishesAllThreeTogether)
{
    FakeTemplateTools tools;
    tools.installAll();
    HyperFramesModel model(tools.environment());
    EXPECT_TRUE(model.checking()) << "a new model is already checking";
    EXPECT_FALSE(model.hasResults());
    // Attached after construction, so only changes from here on are counted.
    QSignalSpy changes(&model, &HyperFramesModel::changed);
    ASSERT_TRUE(waitUntilIdle(model));
    EXPECT_EQ(changes.count(), 1) << "the three results and the end of the run arrive as one change";
    EXPECT_TRUE(model.hasResults());
    EXPECT_TRUE(model.allReady());

    // Only ffmpeg gone: the next run says so, and keeps the old results visible meanwhile.
    QFile::remove(tools.bin() + QStringLiteral("/ffmpeg"));
    // Unlike the first run, this one starts with results already there, so checking() and
    // hasResults() are true together.
    model.check();
    EXPECT_TRUE(model.checking());
    EXPECT_TRUE(model.allReady()) << "previous results stay while re-checking";
    ASSERT_TRUE(waitUntilIdle(model));
    EXPECT_TRUE(model.hasResults());
    EXPECT_FALSE(model.allReady());
    // Each check keeps its own verdict; one failure is enough to make allReady() false.
    EXPECT_TRUE(model.engine()->ok);
    EXPECT_FALSE(model.ffmpeg()->ok);
}

TEST(HyperFramesModelTest, ACheckDuringARunStartsNothing)
{
    FakeTemplateTools tools;
    tools.installAll();
    // node notes every run in a file.
    const QString runs = tools.root() + QStringLiteral("/runs");
    // Replaces the node that installAll wrote, and does so before the model exists. Appending
    // gives one line per run, so a second run would leave "run" twice.
    tools.tool(QStringLiteral("node"), "echo run >> '" + runs.toUtf8() + "'; echo v20.0.0");
    HyperFramesModel model(tools.environment());
    // The run begun by the constructor is still going, so both calls are dropped; they aren't
    // queued to start after it either, or the file would hold more lines.
    model.check();
    model.check();
    ASSERT_TRUE(waitUntilIdle(model));
    QFile file(runs);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("run\n"));
}

TEST(HyperFramesModelTest, AModelGoneBeforeItsRunEndsIsLeftAlone)
{
    FakeTemplateTools tools;
    // Slow enough that the run is still waiting for node when the model is destroyed, and shorter
    // than the wait below, so its end falls within the test.
    tools.tool(QStringLiteral("node"), "exec sleep 1");
    {
        HyperFramesModel model(tools.environment());
    }
    // The run still ends and publishes into nothing.
    QTest::qWait(1500);
    // Nothing is left to compare: the test passes if the late result arrives without touching the
    // destroyed model.
    SUCCEED();
}

} // namespace
} // namespace vorlen
