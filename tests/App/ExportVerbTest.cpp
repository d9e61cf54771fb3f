#include "App/VorlenProcess.h"
#include "BuiltFile.h"
#include "Services/SampleProject.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include <signal.h>

namespace vorlen {
namespace {

const QString kUsageLine = QStringLiteral(
    "usage: vorlen export <project.vorlen> <output> [--preset "
    "youtube|social|web|draft|udemy|coursera|skillshare|<your profile>] [--resolution 1080] [--format hevc] "
    "[--fps 30] [--watermark|--no-watermark]\n");

// ---- Forms that read nothing: what goes where, and the status

struct FormCase {
    const char* name;
    QStringList arguments; // after "export"
    int expectedStatus;
    const char* expectedOut;  // nullptr: the usage line
    bool expectsOneErrorLine; // standard error is one "error: " line; otherwise it is empty
};

class ExportFormTest : public testing::TestWithParam<FormCase> {
protected:
    VorlenProcess vorlen_;
};

TEST_P(ExportFormTest, PrintsWhereTheVerbSaysAndEndsWithItsStatus)
{
    const ProcessRun run = vorlen_.run(QStringList{QStringLiteral("export")} + GetParam().arguments);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, GetParam().expectedStatus);
    EXPECT_EQ(run.out, GetParam().expectedOut ? QString::fromUtf8(GetParam().expectedOut) : kUsageLine);
    if (GetParam().expectsOneErrorLine) {
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("error: "))) << run.err.toStdString();
        EXPECT_EQ(run.err.count(QLatin1Char('\n')), 1) << run.err.toStdString();
    } else {
        EXPECT_EQ(run.err, QString());
    }
    EXPECT_EQ(QDir(vorlen_.workFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ExportFormTest,
    testing::Values(FormCase{"noArguments", {}, 2, nullptr, false},
                    FormCase{"oneArgument", {"p.vorlen"}, 2, nullptr, false},
                    FormCase{"zeroFrameRate",
                             {"p.vorlen", "o.mp4", "--fps", "0"},
                             2,
                             "error: --fps takes 1 to 240 frames per second\n",
                             false},
                    FormCase{"gifFrameRate",
                             {"p.vorlen", "o.gif", "--fps", "60"},
                             2,
                             "error: --fps takes 1 to 50 frames per second for a GIF\n",
                             false},
                    FormCase{"unknownHandOffFormats",
                             {"p.vorlen", "Out", "--nle", "--formats", "mp4"},
                             2,
                             "error: --formats takes fcpxml, otio, xml\n",
                             false},
                    FormCase{"handOffByExtension", {"p.vorlen", "Cut.fcpxml"}, 1, "", true},
                    FormCase{"handOffByFlag", {"p.vorlen", "Out", "--nle"}, 1, "", true},
                    // Options before the paths are paths: "--gif" names a bundle that does not exist.
                    FormCase{"missingProject", {"--gif", "p.vorlen", "o.gif"}, 1, "", true}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- Real exports of a small demo project

class ExportVerbTest : public testing::Test {
protected:
    void SetUp() override
    {
        const Result<QString> bundle = SampleProject::create(
            vorlen_.path(QStringLiteral("projects")), QStringLiteral("Demo"), 2.0, QSizeF(160, 100), 10, false, false);
        ASSERT_TRUE(bundle.has_value()) << bundle.error().message.toStdString();
        bundle_ = *bundle;
    }

    // Starts `vorlen export <bundle> <arguments…>` and waits for its first progress line; false when none came.
    bool startUntilProgress(QProcess& process, const QStringList& arguments) const
    {
        vorlen_.configure(process);
        process.start(builtFile(VORLEN_BINARY), QStringList{QStringLiteral("export"), bundle_} + arguments);
        if (!process.waitForStarted(30000)) {
            return false;
        }
        QByteArray err;
        QElapsedTimer clock;
        clock.start();
        while (!err.contains('%') && process.state() == QProcess::Running && clock.elapsed() < 120000) {
            process.waitForReadyRead(1000);
            err += process.readAllStandardError();
        }
        return err.contains('%');
    }

    QStringList workFolderEntries() const
    {
        return QDir(vorlen_.workFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    VorlenProcess vorlen_;
    QString bundle_;
};

TEST_F(ExportVerbTest, PrintsThePathOnStandardOutputAndProgressOnStandardError)
{
    // A relative output resolves against the working folder.
    const ProcessRun run = vorlen_.run({QStringLiteral("export"), bundle_, QStringLiteral("demo.mp4"),
                                        QStringLiteral("--format"), QStringLiteral("h264")});
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QDir(vorlen_.workFolder()).filePath(QStringLiteral("demo.mp4")) + QLatin1Char('\n'));
    EXPECT_EQ(workFolderEntries(), QStringList{QStringLiteral("demo.mp4")});

    const QStringList lines = run.err.split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines.first(), QStringLiteral("Secret Shield: recording not scanned (vorlen agent scan_secrets)."));
    EXPECT_EQ(lines.at(lines.size() - 2), QStringLiteral("100%"));
    EXPECT_EQ(lines.last(), QString()); // every line ends with a line break
}

// Ctrl+C while frames are being encoded stops the export: no partial file, status 1, the reason on stderr.
TEST_F(ExportVerbTest, AnInterruptCancelsAndLeavesNoPartialFile)
{
    QProcess process;
    // 120 frames at 1080p: far longer than the moment between the first progress line and the signal. H.264:
    // the sanitized program would report libx265's own leak at exit.
    ASSERT_TRUE(startUntilProgress(process, {QStringLiteral("demo.mp4"), QStringLiteral("--resolution"),
                                             QStringLiteral("1080"), QStringLiteral("--fps"), QStringLiteral("60"),
                                             QStringLiteral("--format"), QStringLiteral("h264")}));
    ::kill(pid_t(process.processId()), SIGINT);
    // Generous, like the other waits here: on a heavily loaded machine the sanitized program took over two minutes
    // to stop.
    ASSERT_TRUE(process.waitForFinished(600000));
    const QByteArray err = process.readAllStandardError();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(err.endsWith("error: Export cancelled\n")) << err.toStdString();
    EXPECT_EQ(process.readAllStandardOutput(), QByteArray());
    EXPECT_EQ(workFolderEntries(), QStringList());
}

// `vorlen export … | head -1`: once the reader of its output has gone, the export still completes; the process is
// never ended by SIGPIPE half-way, and its last line (the path) is dropped quietly.
TEST_F(ExportVerbTest, AReaderThatGoesAwayDoesNotEndTheExport)
{
    QProcess process;
    vorlen_.configure(process);
    process.start(builtFile(VORLEN_BINARY), {QStringLiteral("export"), bundle_, QStringLiteral("demo.gif")});
    ASSERT_TRUE(process.waitForStarted(30000));
    process.closeReadChannel(QProcess::StandardError);
    process.closeReadChannel(QProcess::StandardOutput);
    ASSERT_TRUE(process.waitForFinished(300000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(workFolderEntries(), QStringList{QStringLiteral("demo.gif")});
}

// An export killed outright leaves its partial file; the next export into that folder removes it.
TEST_F(ExportVerbTest, TheNextExportRemovesWhatAKilledOneLeft)
{
    QProcess process;
    ASSERT_TRUE(startUntilProgress(process, {QStringLiteral("demo.mp4"), QStringLiteral("--resolution"),
                                             QStringLiteral("1080"), QStringLiteral("--fps"), QStringLiteral("60"),
                                             QStringLiteral("--format"), QStringLiteral("h264")}));
    process.kill();
    ASSERT_TRUE(process.waitForFinished(60000));
    const QStringList left = workFolderEntries();
    ASSERT_EQ(left.size(), 1) << left.join(u' ').toStdString();
    EXPECT_TRUE(left.front().startsWith(QStringLiteral(".demo.mp4.partial-"))) << left.front().toStdString();

    const ProcessRun next = vorlen_.run({QStringLiteral("export"), bundle_, QStringLiteral("demo.gif")});
    ASSERT_TRUE(next.finished);
    ASSERT_EQ(next.status, 0) << next.err.toStdString();
    EXPECT_EQ(workFolderEntries(), QStringList{QStringLiteral("demo.gif")});
}

} // namespace
} // namespace vorlen
