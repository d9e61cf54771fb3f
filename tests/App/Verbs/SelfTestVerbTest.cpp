/*
 * Runs the built program's `selftest` verb in a child process and checks its exit status, its
 * standard output and, in one case, the file it writes. Most tests go through VorlenProcess::run,
 * which gives the program no display. The refresh test sets up its own QProcess instead, so that
 * it can add the display of a real X server. Printed reports are parsed by reportOf and then
 * looked into by key.
 */
#include "App/VorlenProcess.h"
#include "Base/JSONValue.h"
#include "BuiltFile.h"
#include "Platform/Capture/XServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace vorlen {
namespace {

// Text that does not parse, or whose root is no object, records a failure without stopping the
// test and yields an empty object.
JSONValue::Object reportOf(const QString& text)
{
    const Result<JSONValue> parsed = JSONValue::parse(text.toUtf8());
    if (!parsed || parsed->objectValue() == nullptr) {
        ADD_FAILURE() << "not a JSON report: " << text.toStdString();
        return {};
    }
    return *parsed->objectValue();
}

class SelfTestVerbTest : public testing::Test {
protected:
    VorlenProcess vorlen_;
};

TEST_F(SelfTestVerbTest, NoTestNamedPrintsTheUsage)
{
    const ProcessRun run = vorlen_.run({QStringLiteral("selftest")});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.out.startsWith(QStringLiteral("usage: Vorlen selftest capture|screenshot|meter|")));
}

TEST_F(SelfTestVerbTest, WithoutADisplayARecordingTestEndsWithThePrecondition)
{
    const ProcessRun run = vorlen_.run({QStringLiteral("selftest"), QStringLiteral("avsync")});
    ASSERT_TRUE(run.finished);
    // Status 3 still comes with a report on standard output, unlike the usage text of status 2.
    EXPECT_EQ(run.status, 3);
    const JSONValue::Object report = reportOf(run.out);
    EXPECT_EQ(report.at(QStringLiteral("name")).stringValue(), QStringLiteral("error"));
    EXPECT_EQ(report.at(QStringLiteral("passed")).boolValue(), false);
}

TEST_F(SelfTestVerbTest, PermissionsAlwaysSucceedAndGoToTheOutFileInTheHome)
{
    const ProcessRun run = vorlen_.run({QStringLiteral("selftest"), QStringLiteral("permissions"),
                                        QStringLiteral("--out"), QStringLiteral("~/r/p.json")});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, 0);
    // No shell expands the `~`, so the program itself must resolve it against HOME, and it must
    // create the folder `r`.
    QFile file(QDir(vorlen_.home()).filePath(QStringLiteral("r/p.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Standard output carries one newline more than the file.
    EXPECT_EQ(QString::fromUtf8(file.readAll()) + QLatin1Char('\n'), run.out);
    EXPECT_EQ(reportOf(run.out)
                  .at(QStringLiteral("values"))
                  .objectValue()
                  ->at(QStringLiteral("screen recording"))
                  .stringValue(),
              QStringLiteral("not authorized"));
}

TEST_F(SelfTestVerbTest, RefreshPlanOfARealServerWithAnUnreadableRate)
{
    QString why;
    const auto server = test::XServer::start({}, &why);
    if (!server) {
        GTEST_SKIP() << why.toStdString();
    }
    QProcess process;
    vorlen_.configure(process);
    QProcessEnvironment environment = process.processEnvironment();
    // Must follow configure(), which removes DISPLAY from the environment.
    environment.insert(QStringLiteral("DISPLAY"), server->display());
    process.setProcessEnvironment(environment);
    process.start(builtFile(VORLEN_BINARY), {QStringLiteral("selftest"), QStringLiteral("refresh"),
                                             QStringLiteral("--fps"), QStringLiteral("abc")});
    ASSERT_TRUE(process.waitForFinished(300000));
    EXPECT_EQ(process.exitCode(), 0);
    const JSONValue::Object report = reportOf(QString::fromUtf8(process.readAllStandardOutput()));
    EXPECT_EQ(report.at(QStringLiteral("name")).stringValue(), QStringLiteral("refresh"));
    const JSONValue::Object& values = *report.at(QStringLiteral("values")).objectValue();
    ASSERT_EQ(values.size(), 1u);
    // "abc" is no number, yet the run succeeds and plans for 60 fps.
    EXPECT_TRUE(values.begin()->second.stringValue()->endsWith(QStringLiteral(" for 60 fps")));
}

} // namespace
} // namespace vorlen
