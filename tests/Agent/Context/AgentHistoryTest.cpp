/*
 * Checks the undo and redo history that AgentHistory keeps as JSON files in a project bundle, one
 * file per step. A step is recorded into the undo folder and moved between the undo and redo
 * folders, and each time it gets a file name built from a microsecond stamp. Names sort in stamp
 * order, so the last entry is the newest step, and a new stamp has to exceed those already in the
 * folder. The tests replace the clock with one global value, which lets them hold time still,
 * advance it or turn it back.
 */
#include "Agent/Context/AgentHistory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace vorlen {
namespace {

// The clock the history reads in these tests, in microseconds.
std::int64_t gNow = 1'700'000'000'000'000;
// Passed to AgentHistory as a function pointer, so a change to gNow takes effect at the next
// reading, even in a history built earlier.
std::int64_t testClock()
{
    return gNow;
}

// Zero padding to 17 digits makes text order equal to number order: 1000 becomes
// 00000000000001000.json, which sorts before 00000000000009000.json.
QString stepName(std::int64_t stamp)
{
    return QString::asprintf("%017lld.json", static_cast<long long>(stamp));
}

QString nameOf(const QString& path)
{
    return QFileInfo(path).fileName();
}

// Gives each test its own empty bundle and a history that works on it. The history is built before
// SetUp runs, so it gets the bundle's path while the folder does not exist yet. root_ has to stay
// declared above history_, whose initializer calls it.
class AgentHistoryTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root_.isValid());
        // The clock is a global that tests change, and NextURLTest leaves it at 1000, so it has to
        // be reset for each test.
        gNow = 1'700'000'000'000'000;
        bundle_ = root_.filePath(QStringLiteral("Demo.vorlen"));
        ASSERT_TRUE(QDir().mkpath(bundle_));
    }

    // Documents made with the same name compare equal, so a test can rebuild the expected one
    // instead of keeping the original.
    Project document(const QString& name) const
    {
        Project project(name);
        project.id = QUuid(QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"));
        // Fixed, so two documents made a second apart on a busy machine still compare equal.
        project.createdAt = QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30), Qt::UTC);
        return project;
    }

    // Records a step whose two documents carry the label in their names, which lets a test tell
    // steps and sides apart. The check is an EXPECT because the ASSERT macros need a function
    // returning void; on failure the caller gets an empty path.
    QString recordStep(const QString& label)
    {
        const Result<QString> step = history_.record(label, document(label + QStringLiteral(" before")),
                                                     document(label + QStringLiteral(" after")));
        EXPECT_TRUE(step) << (step ? std::string() : step.error().message.toStdString());
        return step ? step.value() : QString();
    }

    QTemporaryDir root_;
    QString bundle_;
    AgentHistory history_{root_.filePath(QStringLiteral("Demo.vorlen")), &testClock};
};

TEST_F(AgentHistoryTest, FirstStepCreatesTheFoldersAndReadsBack)
{
    ASSERT_FALSE(QFileInfo::exists(bundle_ + QStringLiteral("/cache")));
    const QString step = recordStep(QStringLiteral("Cut"));
    EXPECT_EQ(step, bundle_ + QStringLiteral("/cache/agent-history/") + stepName(gNow));
    EXPECT_EQ(nameOf(step), QStringLiteral("01700000000000000.json")); // 16 digits padded to 17

    QFile file(step);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The step is written as JSON on a single line.
    EXPECT_FALSE(bytes.contains('\n'));

    const Result<AgentHistory::Record> record = AgentHistory::read(step);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->label, QStringLiteral("Cut"));
    EXPECT_EQ(record->before, document(QStringLiteral("Cut before")));
    EXPECT_EQ(record->after, document(QStringLiteral("Cut after")));
    EXPECT_EQ(record->date.time().msec(), 0);
}

TEST_F(AgentHistoryTest, KeepsTheNewestFiftySteps)
{
    // One step more than the limit, all at the same clock reading. The stamps run from gNow to
    // gNow + 50, and recording the last step drops the one at gNow.
    for (int index = 0; index < 51; ++index) {
        recordStep(QStringLiteral("Edit %1").arg(index));
    }
    const std::vector<QString> steps = history_.entries(AgentHistory::Stack::undo);
    ASSERT_EQ(steps.size(), 50u);
    // Recorded within one clock reading, the stamps run on by one; the first (smallest) is gone.
    EXPECT_EQ(nameOf(steps.front()), stepName(gNow + 1));
    EXPECT_EQ(nameOf(steps.back()), stepName(gNow + 50));
    // The label confirms that the oldest step went: "Edit 0" is missing and "Edit 1" is now first.
    EXPECT_EQ(AgentHistory::read(steps.front())->label, QStringLiteral("Edit 1"));
}

TEST_F(AgentHistoryTest, UndoRedoAndANewEditKeepLastInFirstOut)
{
    recordStep(QStringLiteral("A"));
    gNow += 10;
    const QString b = recordStep(QStringLiteral("B"));

    gNow += 10;
    // The move gives the step a new name from the current clock. The redo folder is still empty,
    // so the stamp is exactly gNow, 10 above the one B was recorded with.
    const Result<QString> undone = history_.move(b, AgentHistory::Stack::undo, AgentHistory::Stack::redo);
    ASSERT_TRUE(undone);
    EXPECT_EQ(undone.value(), history_.folder(AgentHistory::Stack::redo) + QLatin1Char('/') + stepName(gNow));
    EXPECT_FALSE(QFileInfo::exists(b));
    EXPECT_EQ(history_.entries(AgentHistory::Stack::undo).size(), 1u); // the redo folder is not a step

    // The clock went back: the redo moves B above everything in the undo folder all the same.
    gNow -= 1'000'000;
    const Result<QString> redone = history_.move(undone.value(), AgentHistory::Stack::redo, AgentHistory::Stack::undo);
    ASSERT_TRUE(redone);
    const std::vector<QString> steps = history_.entries(AgentHistory::Stack::undo);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps.back(), redone.value());
    EXPECT_EQ(AgentHistory::read(steps.back())->label, QStringLiteral("B"));

    // B goes back to the redo stack so that recording C has something to clear. A new edit removes
    // the whole redo folder, not just the steps in it.
    ASSERT_TRUE(history_.move(redone.value(), AgentHistory::Stack::undo, AgentHistory::Stack::redo));
    recordStep(QStringLiteral("C"));
    EXPECT_FALSE(QFileInfo::exists(history_.folder(AgentHistory::Stack::redo)));
    EXPECT_TRUE(history_.entries(AgentHistory::Stack::redo).empty());
}

TEST_F(AgentHistoryTest, FailedRecordKeepsTheRedoStack)
{
    const QString step = recordStep(QStringLiteral("A"));
    ASSERT_TRUE(history_.move(step, AgentHistory::Stack::undo, AgentHistory::Stack::redo));
    Project unencodable = document(QStringLiteral("bad"));
    // JSON has no way to write NaN, so this document can't be encoded and the record fails.
    unencodable.inPoint = std::nan("");
    const Result<QString> failed = history_.record(QStringLiteral("B"), document(QStringLiteral("x")), unencodable);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code, Error::Code::encoding);
    // A record clears the redo stack only if it succeeds. A is therefore still there to redo, and
    // the undo stack is empty because A was moved out of it.
    EXPECT_EQ(history_.entries(AgentHistory::Stack::redo).size(), 1u);
    EXPECT_TRUE(history_.entries(AgentHistory::Stack::undo).empty());
}

TEST_F(AgentHistoryTest, HistoryFolderThatCannotBeMadeFailsTheRecord)
{
    ASSERT_TRUE(QDir().mkpath(bundle_ + QStringLiteral("/cache")));
    // A plain file that takes the history folder's name keeps the folder from being created.
    QFile blocker(bundle_ + QStringLiteral("/cache/agent-history"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const Result<QString> failed =
        history_.record(QStringLiteral("A"), document(QStringLiteral("x")), document(QStringLiteral("y")));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code, Error::Code::io);
}

TEST_F(AgentHistoryTest, DiscardRemovesAStepThatNeverReachedTheDocument)
{
    recordStep(QStringLiteral("A"));
    const QString phantom = recordStep(QStringLiteral("B"));
    ASSERT_TRUE(history_.discard(phantom));
    const std::vector<QString> steps = history_.entries(AgentHistory::Stack::undo);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(AgentHistory::read(steps.front())->label, QStringLiteral("A"));
    // Discarding a path that no longer exists counts as success, so the call can be repeated.
    EXPECT_TRUE(history_.discard(phantom)); // already gone
}

TEST_F(AgentHistoryTest, DamagedStepsFailToRead)
{
    const QString folder = history_.folder(AgentHistory::Stack::undo);
    ASSERT_TRUE(QDir().mkpath(folder));
    // The file is closed when the lambda returns, which flushes the bytes before read opens the
    // path.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(folder + QLatin1Char('/') + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    const QString notJSON = write(stepName(1), "{not json");
    // Valid JSON, but without the "after" document, so it fails with the same decoding error as
    // text that isn't JSON. A file that can't be opened gives an io error instead.
    const QString missingAfter = write(stepName(2), R"({"label":"x","date":"2024-05-01T10:20:30Z","before":{}})");
    EXPECT_EQ(AgentHistory::read(notJSON).error().code, Error::Code::decoding);
    EXPECT_EQ(AgentHistory::read(missingAfter).error().code, Error::Code::decoding);
    EXPECT_EQ(AgentHistory::read(folder + QStringLiteral("/missing.json")).error().code, Error::Code::io);
}

TEST_F(AgentHistoryTest, MissingFolderListsNoSteps)
{
    EXPECT_TRUE(history_.entries(AgentHistory::Stack::undo).empty());
    EXPECT_TRUE(history_.entries(AgentHistory::Stack::redo).empty());
    // A folder that doesn't exist is treated like an empty one, so the name comes straight from
    // the clock.
    EXPECT_EQ(nameOf(history_.nextURL(root_.filePath(QStringLiteral("nowhere")))), stepName(gNow));
}

TEST_F(AgentHistoryTest, ListsOnlyJSONFilesInNameOrder)
{
    const QString folder = history_.folder(AgentHistory::Stack::undo);
    // The redo folder lies inside the undo folder, so listing the undo steps has to pass over it.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/redo")));
    for (const char* name : {"00000000000000003.json", "00000000000000001.json", "00000000000000002.tmp", ".x.json"}) {
        QFile file(folder + QLatin1Char('/') + QString::fromLatin1(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QStringList names;
    for (const QString& step : history_.entries(AgentHistory::Stack::undo)) {
        names.append(nameOf(step));
    }
    // Hidden files are listed too, and ".x.json" comes first because a dot sorts before the
    // digits. The .tmp file is left out, although its number would still count when nextURL picks
    // a name.
    EXPECT_EQ(names, (QStringList{QStringLiteral(".x.json"), QStringLiteral("00000000000000001.json"),
                                  QStringLiteral("00000000000000003.json")}));
}

// The entries are files created in the folder beforehand; expectedStamp is the number nextURL
// should choose with the clock at 1000.
struct NamingCase {
    const char* name;
    std::vector<const char*> entries;
    std::int64_t expectedStamp;
};

class NextURLTest : public testing::TestWithParam<NamingCase> {};

TEST_P(NextURLTest, ContinuesAboveTheGreatestNumberOrFromTheClock)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const char* entry : GetParam().entries) {
        QFile file(folder.filePath(QString::fromLatin1(entry)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const AgentHistory history(folder.path(), &testClock);
    gNow = 1000;
    EXPECT_EQ(history.nextURL(folder.path()), folder.path() + QLatin1Char('/') + stepName(GetParam().expectedStamp));
}

// The result is the larger of the clock and the greatest number found plus one. With 9000 and 2000
// in the folder and the clock at 1000, that gives 9001. A leading sign is parsed, so "+3000" leads
// to 3001, while -7000 is below the clock and changes nothing. "6000.json.tmp" loses only ".tmp",
// and the remaining "6000.json" is not a number. The twenty nines exceed a 64-bit integer and are
// skipped.
INSTANTIATE_TEST_SUITE_P(
    Rows, NextURLTest,
    testing::Values(NamingCase{"emptyFolder", {}, 1000}, NamingCase{"olderSteps", {"00000000000000500.json"}, 1000},
                    NamingCase{"stepAtTheClock", {"00000000000001000.json"}, 1001},
                    NamingCase{"clockSetBack", {"00000000000009000.json", "00000000000002000.json"}, 9001},
                    // Any extension counts, and so does a name without one; only the last extension is removed.
                    NamingCase{"otherExtension", {"5000.tmp"}, 5001}, NamingCase{"noExtension", {"4000"}, 4001},
                    NamingCase{"signedNumbers", {"+3000.json", "-7000.json"}, 3001},
                    NamingCase{"twoExtensions", {"6000.json.tmp"}, 1000},
                    NamingCase{"lettersIgnored", {"abc.json", "12a.json", "redo", "+.json"}, 1000},
                    NamingCase{"outOfRangeIgnored", {"99999999999999999999.json"}, 1000}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace vorlen
