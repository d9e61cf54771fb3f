#include "Services/Usage/Usage.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace vorlen {
namespace {

void usageTestSpin(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

bool usageTestWaitFor(const std::function<bool()>& done, int ms = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The recorder with its schedule shrunk twentyfold (5 s become 250 ms), a clock and probes of the test's own,
// and a synchronisation that only counts its passes.
class UsageTest : public testing::Test {
protected:
    void SetUp() override
    {
        Usage::shared().resetForTesting();
        Usage::shared().setTimeScaleForTesting(0.05);
        UsageProbes probes;
        probes.now = [this] { return now_; };
        probes.idleSeconds = [this] { return idle_; };
        probes.isApplicationActive = [this] { return appActive_; };
        probes.isRecording = [this] { return recording_; };
        probes.isEditorKey = [this] { return editorKey_; };
        Usage::shared().setProbes(std::move(probes));
        UsageAccountLink link;
        link.hasSession = [this] { return signedIn_; };
        link.runSync = [this](std::shared_ptr<UsageStore> store) -> QCoro::Task<Result<void, AuthError>> {
            ++passes_;
            eventsAtPass_ = store->events().size();
            if (holdPass_) {
                QTimer wait;
                wait.setSingleShot(true);
                wait.start(1000);
                co_await wait;
            }
            co_return Result<void, AuthError>();
        };
        Usage::shared().setAccountLink(std::move(link));
    }
    void TearDown() override { Usage::shared().resetForTesting(); }
    void start() { Usage::shared().start(QStringLiteral("user"), dir_.path()); }
    std::size_t eventCount() const { return Usage::shared().store() ? Usage::shared().store()->events().size() : 0; }

    QTemporaryDir dir_;
    QDateTime now_ = QDateTime::fromMSecsSinceEpoch(1741079107250, Qt::UTC);
    double idle_ = 0;
    bool appActive_ = true;
    bool recording_ = false;
    bool editorKey_ = false;
    bool signedIn_ = true;
    bool holdPass_ = false;
    int passes_ = 0;
    std::size_t eventsAtPass_ = 0;
};

TEST_F(UsageTest, RecordingDoesNothingUntilStartedAndAfterStop)
{
    Usage::record(QStringLiteral("export"), UsageProps{{QStringLiteral("took"), 3.0}});
    EXPECT_FALSE(QFile::exists(QDir(dir_.path()).filePath(QStringLiteral("usage.json"))));
    usageTestSpin(400);
    EXPECT_EQ(passes_, 0);

    start();
    EXPECT_EQ(eventCount(), 1u); // launch
    EXPECT_EQ(Usage::shared().store()->events()[0].kind, QStringLiteral("launch"));
    Usage::shared().stop();
    Usage::record(QStringLiteral("export"), UsageProps{});
    usageTestSpin(400);
    EXPECT_EQ(passes_, 0);
    EXPECT_EQ(UsageStore(dir_.path()).events().size(), 1u);
}

TEST_F(UsageTest, ABurstOfEventsEndsInOneSynchronisationAfterTheLast)
{
    start();
    ASSERT_TRUE(usageTestWaitFor([this] { return passes_ == 1; })); // the start's own, 3 s later
    // Timed from the moment of the last event: a busy machine may hold the test up anywhere after it. The first
    // and last events are at least 80 ms apart, so a pass timed from the first (even a coarse timer's 5 % early)
    // comes under 190 ms after the last.
    QElapsedTimer sinceLast;
    for (int index = 0; index < 3; ++index) {
        if (index > 0) {
            usageTestSpin(40);
        }
        Usage::record(QStringLiteral("screenshot"), UsageProps{{QStringLiteral("width"), 100.0}});
        sinceLast.start();
    }
    EXPECT_EQ(passes_, 1);
    ASSERT_TRUE(usageTestWaitFor([this] { return passes_ == 2; }));
    EXPECT_GE(sinceLast.elapsed(), 225); // 5 s after the last, not after the first
    EXPECT_EQ(eventsAtPass_, 4u);
    usageTestSpin(400);
    EXPECT_EQ(passes_, 2);
}

TEST_F(UsageTest, SamplesCountWhatThePersonIsDoing)
{
    struct Case {
        const char* name;
        bool appActive;
        double idle;
        bool recording;
        bool editorKey;
        int exports;
        // active, recording, editing, exporting seconds after one 30-second sample; none: nothing counted
        std::optional<std::array<double, 4>> counted;
    };
    const Case cases[] = {
        {"background with a recording", false, 500, true, true, 0, std::array<double, 4>{30, 30, 0, 0}},
        {"frontmost and typing, no editor key", true, 1, false, false, 0, std::array<double, 4>{30, 0, 0, 0}},
        {"frontmost in an editor", true, 1, false, true, 0, std::array<double, 4>{30, 0, 30, 0}},
        {"frontmost but untouched for 120 s", true, 120, false, true, 0, std::nullopt},
        {"an export with the application idle", false, 500, false, false, 1, std::array<double, 4>{0, 0, 0, 30}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        QTemporaryDir dir;
        Usage::shared().start(QStringLiteral("user"), dir.path());
        appActive_ = test.appActive;
        idle_ = test.idle;
        recording_ = test.recording;
        editorKey_ = test.editorKey;
        Usage::shared().activeExports = test.exports;
        now_ = now_.addSecs(30);
        Usage::shared().sample(now_);
        const std::vector<UsageSession>& sessions = Usage::shared().store()->sessions();
        if (!test.counted) {
            EXPECT_TRUE(sessions.empty());
        } else {
            ASSERT_EQ(sessions.size(), 1u);
            EXPECT_EQ((std::array<double, 4>{sessions[0].active, sessions[0].recording, sessions[0].editing,
                                             sessions[0].exporting}),
                      *test.counted);
        }
        Usage::shared().activeExports = 0;
        recording_ = false;
        appActive_ = false;
        Usage::shared().stop();
    }
}

TEST_F(UsageTest, StopCountsTheLastIntervalIntoTheStore)
{
    start();
    now_ = now_.addSecs(20);
    Usage::shared().stop();
    const UsageStore reopened(dir_.path());
    ASSERT_EQ(reopened.sessions().size(), 1u);
    EXPECT_DOUBLE_EQ(reopened.sessions()[0].active, 20);
}

TEST_F(UsageTest, OnlyTheNetworksReturnSchedulesASynchronisation)
{
    start();
    ASSERT_TRUE(usageTestWaitFor([this] { return passes_ == 1; }));
    Usage::shared().networkChanged(true);
    Usage::shared().networkChanged(true);
    usageTestSpin(400);
    EXPECT_EQ(passes_, 1);
    Usage::shared().networkChanged(false);
    Usage::shared().networkChanged(true);
    EXPECT_TRUE(usageTestWaitFor([this] { return passes_ == 2; }));
}

TEST_F(UsageTest, ASynchronisationAskedForDuringOneDoesNothingAndNoSessionSkipsIt)
{
    holdPass_ = true;
    start();
    ASSERT_TRUE(usageTestWaitFor([this] { return passes_ == 1; }));
    ASSERT_TRUE(Usage::shared().isSyncing());
    Usage::shared().syncSoon(0);
    usageTestSpin(100);
    EXPECT_EQ(passes_, 1);
    ASSERT_TRUE(usageTestWaitFor([] { return !Usage::shared().isSyncing(); }));
    EXPECT_TRUE(Usage::shared().lastSync().has_value());

    signedIn_ = false;
    holdPass_ = false;
    Usage::shared().syncSoon(0);
    usageTestSpin(100);
    EXPECT_EQ(passes_, 1);
}

TEST_F(UsageTest, DerivedTextsAreCutAndTheFolderStaysInsideTheUsageFolder)
{
    EXPECT_EQ(Usage::versionText(QStringLiteral("2.1"), QStringLiteral("345")), QStringLiteral("2.1 (345)"));
    EXPECT_EQ(Usage::versionText({}, QStringLiteral("7")), QStringLiteral("dev (7)"));
    EXPECT_EQ(Usage::versionText(QStringLiteral("2.1"), {}), QStringLiteral("2.1"));
    EXPECT_EQ(Usage::versionText(QString(50, QLatin1Char('v')), {}).size(), 40);
    const JSONValue::Object row = Usage::deviceRow(QString(200, QLatin1Char('n')), QString(90, QLatin1Char('m')));
    EXPECT_EQ(row.at(QStringLiteral("name")).stringValue()->size(), 120);
    EXPECT_EQ(row.at(QStringLiteral("model")).stringValue()->size(), 60);
    EXPECT_EQ(row.size(), 4u);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$"))
                    .match(*row.at(QStringLiteral("os_version")).stringValue())
                    .hasMatch());

    const QString id = QStringLiteral("6f1c2e0a-3b4d-4e5f-8a9b-0c1d2e3f4a5b");
    EXPECT_TRUE(Usage::folder(id).endsWith(QStringLiteral("/Vorlen/Usage/") + id));
    for (const QString& hostile : {QStringLiteral("../../x"), QStringLiteral("/"), QStringLiteral("a/b"), QString()}) {
        const QString folder = Usage::folder(hostile);
        const QString name = folder.section(QLatin1Char('/'), -1);
        EXPECT_EQ(name.size(), 64) << qPrintable(hostile);
        EXPECT_TRUE(folder.startsWith(Usage::folder(id).section(QLatin1Char('/'), 0, -2))) << qPrintable(hostile);
    }
}

} // namespace
} // namespace vorlen
