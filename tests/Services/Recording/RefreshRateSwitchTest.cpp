#include "Services/Recording/RefreshRateSwitch.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <csignal>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace vorlen {
namespace {

namespace Matcher = RefreshRateMatcher;

constexpr std::uint32_t kDisplay = 7;
const DisplayMode kNtsc{100, 1920, 1080, 59.94};
const DisplayMode kSixty{101, 1920, 1080, 60.0};
const DisplayMode kSmaller{102, 1280, 720, 60.0};

// A display whose modes the test sets; every apply is noted, in a file when asked (to be read after the process
// that applied died).
class FakeDisplayModes : public DisplayModes {
public:
    explicit FakeDisplayModes(DisplayMode current, QString logPath = {}) : current_(current), logPath_(logPath) {}
    QString displayName() const override { return QStringLiteral(":42"); }
    std::optional<DisplayMode> currentMode(std::uint32_t displayID) override
    {
        const std::scoped_lock lock(mutex_);
        return displayID == kDisplay ? std::optional(current_) : std::nullopt;
    }
    std::vector<DisplayMode> modes(std::uint32_t) override { return {kNtsc, kSixty, kSmaller}; }
    bool apply(std::uint32_t, std::uint32_t modeID) override
    {
        const std::scoped_lock lock(mutex_);
        applied.push_back(modeID);
        if (!logPath_.isEmpty()) {
            QFile log(logPath_);
            if (log.open(QIODevice::Append)) {
                log.write(QByteArray::number(modeID) + '\n');
            }
        }
        if (refuses) {
            return false;
        }
        for (const DisplayMode& mode : {kNtsc, kSixty, kSmaller}) {
            if (mode.id == modeID) {
                current_ = mode;
            }
        }
        return true;
    }

    std::vector<std::uint32_t> applied;
    bool refuses = false;

private:
    std::mutex mutex_;
    DisplayMode current_;
    QString logPath_;
};

class RefreshRateSwitchTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        Matcher::setRestoreRecordPathForTesting(folder_.filePath(QStringLiteral("restore.json")));
    }
    void TearDown() override { Matcher::setRestoreRecordPathForTesting({}); }
    QJsonObject record() const
    {
        QFile file(Matcher::restoreRecordPath());
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }
    void writeRecord(const QJsonObject& record) const
    {
        QFile file(Matcher::restoreRecordPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(record).toJson());
    }
    QTemporaryDir folder_;
};

TEST_F(RefreshRateSwitchTest, SwitchesWithARecordAndPutsTheModeBack)
{
    auto modes = std::make_shared<FakeDisplayModes>(kNtsc);
    // 59.94 Hz is no multiple of 60 frames per second; the 60 Hz mode of the same size is.
    const auto change = Matcher::matchIfNeeded(modes, kDisplay, 60);
    ASSERT_TRUE(change);
    EXPECT_EQ(change->original, kNtsc);
    EXPECT_EQ(change->applied.id, 101);
    EXPECT_EQ(modes->applied, std::vector<std::uint32_t>{101});
    EXPECT_EQ(Matcher::pendingForTesting(), change);
    EXPECT_EQ(record().value(QStringLiteral("originalMode")).toInteger(), 100);
    EXPECT_EQ(record().value(QStringLiteral("appliedMode")).toInteger(), 101);
    EXPECT_EQ(record().value(QStringLiteral("display")).toString(), QStringLiteral(":42"));

    Matcher::restore(*modes, *change);
    EXPECT_EQ(modes->applied, (std::vector<std::uint32_t>{101, 100}));
    EXPECT_FALSE(Matcher::pendingForTesting());
    EXPECT_FALSE(QFile::exists(Matcher::restoreRecordPath()));
    // The plan after the restore is the same switch again, and asking for it changes nothing.
    EXPECT_EQ(Matcher::plan(*modes, kDisplay, 60).target->id, 101);
    EXPECT_EQ(modes->applied.size(), 2u);
}

TEST_F(RefreshRateSwitchTest, NothingChangesWhenTheServerRefusesOrNoRecordCanBeWritten)
{
    auto refusing = std::make_shared<FakeDisplayModes>(kNtsc);
    refusing->refuses = true;
    EXPECT_FALSE(Matcher::matchIfNeeded(refusing, kDisplay, 60));
    EXPECT_FALSE(Matcher::pendingForTesting());
    EXPECT_FALSE(QFile::exists(Matcher::restoreRecordPath()));

    // A record that cannot be written: no switch, since a crash could not be undone.
    Matcher::setRestoreRecordPathForTesting(QStringLiteral("/proc/vorlen-test/restore.json"));
    auto modes = std::make_shared<FakeDisplayModes>(kNtsc);
    EXPECT_FALSE(Matcher::matchIfNeeded(modes, kDisplay, 60));
    EXPECT_TRUE(modes->applied.empty());
}

struct LeftoverCase {
    const char* name;
    const char* display;
    long long writer;    // process ID in the record
    DisplayMode current; // what the display shows now
    bool expectedRestore;
    bool expectedRecordKept;
};

class RefreshRateLeftoverTest : public RefreshRateSwitchTest, public testing::WithParamInterface<LeftoverCase> {};

TEST_P(RefreshRateLeftoverTest, ActsOnARecordOnlyWhenItsSwitchIsStillInForce)
{
    const LeftoverCase& row = GetParam();
    writeRecord({{QStringLiteral("display"), QString::fromLatin1(row.display)},
                 {QStringLiteral("displayID"), qint64(kDisplay)},
                 {QStringLiteral("originalMode"), 100},
                 {QStringLiteral("appliedMode"), 101},
                 {QStringLiteral("pid"), row.writer}});
    FakeDisplayModes modes(row.current);
    EXPECT_EQ(Matcher::restoreLeftover(modes), row.expectedRestore);
    EXPECT_EQ(modes.applied, row.expectedRestore ? std::vector<std::uint32_t>{100} : std::vector<std::uint32_t>{});
    EXPECT_EQ(QFile::exists(Matcher::restoreRecordPath()), row.expectedRecordKept);
}

// No process has ID 2^31 - 1 (Linux's limit is 2^22); process 1 always runs.
INSTANTIATE_TEST_SUITE_P(Rows, RefreshRateLeftoverTest,
                         testing::Values(LeftoverCase{"crashedTake", ":42", 0x7FFFFFFF, kSixty, true, false},
                                         LeftoverCase{"modeChangedSince", ":42", 0x7FFFFFFF, kSmaller, false, false},
                                         LeftoverCase{"otherServer", ":7", 0x7FFFFFFF, kSixty, false, true},
                                         LeftoverCase{"writerStillRuns", ":42", 1, kSixty, false, true}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(RefreshRateSafetyNetTest, SigtermPutsTheModeBackThenEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The dying child runs this test again from the start, so both sides name the folder after the parent.
    const bool isChild = !GTEST_FLAG_GET(internal_run_death_test).empty();
    const QString folder =
        QDir::temp().filePath(QStringLiteral("vorlen-refresh-sigterm-%1").arg(isChild ? getppid() : getpid()));
    const QString log = folder + QStringLiteral("/applied.txt");
    const QString recordPath = folder + QStringLiteral("/restore.json");
    if (!isChild) {
        QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
    }
    EXPECT_EXIT(
        {
            Matcher::setRestoreRecordPathForTesting(recordPath);
            auto modes = std::make_shared<FakeDisplayModes>(kNtsc, log);
            if (Matcher::matchIfNeeded(modes, kDisplay, 60)) {
                std::raise(SIGTERM);
            }
            for (;;) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        },
        testing::KilledBySignal(SIGTERM), "");
    QFile applied(log);
    ASSERT_TRUE(applied.open(QIODevice::ReadOnly));
    EXPECT_EQ(applied.readAll(), QByteArray("101\n100\n"));
    EXPECT_FALSE(QFile::exists(recordPath));
    QDir(folder).removeRecursively();
}

} // namespace
} // namespace vorlen
