/*
 * Runs the usage store on a folder inside a temporary directory and checks each change twice: in
 * the store that made it, and in the bytes of usage.json or a second store opened on the same
 * folder. Tests of sessions pass fixed times, so gaps, midnights and ages fall exactly on or just
 * beside their limits. Other tests cover damaged files, failed saves and the rows built for
 * upload.
 */
#include "Services/Usage/UsageStore.h"
#include "Platform/Process/AtomicFile.h"
#include "UsageFixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

namespace vorlen {
namespace {

// A fixed zone with no daylight saving, so day boundaries do not depend on the machine running the tests.
const QTimeZone kUsageStoreZone(3600);

// The zone is one hour ahead of UTC, so 10:05:07.250 here is 09:05:07.250 UTC, which is the
// 1741079107250 that tests look for in the file.
QDateTime usageStoreLocal(int year, int month, int day, int hour, int minute, int second, int ms = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), kUsageStoreZone);
}

// The sample covers the elapsed seconds that end at now. Recording, editing and exporting keep
// their defaults; a test that needs them sets them on the result.
UsageSample usageStoreSample(const QDateTime& now, double elapsed, bool active = true)
{
    UsageSample sample;
    sample.now = now;
    sample.elapsed = elapsed;
    sample.active = active;
    return sample;
}

// Each test gets its own temporary directory, so no usage file carries over from one test to
// another. Within a test, every store made by open() shares the one folder.
class UsageStoreTest : public testing::Test {
protected:
    // The folder lies below the temporary directory and is not created here, so a test can tell
    // whether the store made it.
    QString folder() const { return dir_.filePath(QStringLiteral("Usage/user-1")); }
    // A missing file reads as empty bytes, so comparing with known content fails instead of
    // passing by accident.
    QByteArray fileBytes() const
    {
        QFile file(QDir(folder()).filePath(QStringLiteral("usage.json")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Opening for writing truncates, so a loop can replace the file that an earlier turn left
    // behind.
    void writeFile(const QByteArray& bytes) const
    {
        ASSERT_TRUE(QDir().mkpath(folder()));
        QFile file(QDir(folder()).filePath(QStringLiteral("usage.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Builds a new store from what is on disk. Comparing it with a store still in use shows what
    // has really been saved.
    UsageStore open() const { return UsageStore(folder(), kUsageStoreZone); }

    QTemporaryDir dir_;
};

TEST_F(UsageStoreTest, RoundTripsEventsAndSessionsThroughTheFileAndKeepsTheDeviceID)
{
    QUuid device;
    {
        // The inner scope ends this store before the file is examined, so what follows rests on
        // the file alone.
        UsageStore store = open();
        EXPECT_FALSE(QDir(folder()).exists()); // nothing is written until the first change
        device = store.deviceID();
        store.record(QStringLiteral("export"),
                     {{QStringLiteral("kind"), QStringLiteral("Video")},
                      {QStringLiteral("seconds"), 12.0},
                      {QStringLiteral("badge"), false}},
                     usageStoreLocal(2025, 3, 4, 10, 5, 7, 250), QStringLiteral("2.1 (345)"));
        store.add(usageStoreSample(usageStoreLocal(2025, 3, 4, 10, 6, 0), 30), QStringLiteral("2.1 (345)"));
    }
    const QByteArray bytes = fileBytes();
    EXPECT_FALSE(bytes.contains('\n'));
    EXPECT_TRUE(bytes.contains(device.toString(QUuid::WithoutBraces).toUpper().toUtf8()));
    EXPECT_TRUE(bytes.contains("1741079107250")); // milliseconds since 1970

    const UsageStore reopened = open();
    EXPECT_EQ(reopened.deviceID(), device);
    ASSERT_EQ(reopened.events().size(), 1u);
    EXPECT_EQ(reopened.events()[0].at, usageStoreLocal(2025, 3, 4, 10, 5, 7, 250));
    EXPECT_EQ(reopened.events()[0].props.at(QStringLiteral("seconds")), UsageValue(12.0));
    EXPECT_EQ(reopened.events()[0].props.at(QStringLiteral("badge")), UsageValue(false));
    ASSERT_EQ(reopened.sessions().size(), 1u);
    EXPECT_DOUBLE_EQ(reopened.sessions()[0].active, 30);
    // One sample was folded in, hence revision 1. The synced revision stays at -1 until an upload
    // has been accepted, which keeps it apart from every real revision.
    EXPECT_EQ(reopened.sessions()[0].revision, 1);
    EXPECT_EQ(reopened.sessions()[0].syncedRevision, -1);
}

// The order matters for the number 1, which must stay a number and not become true, and for "1",
// which must stay text. The unknown key "extra" is ignored rather than making the file unreadable.
TEST_F(UsageStoreTest, PropertyValuesDecodeAsBooleanNumberOrTextInThatOrder)
{
    writeFile(R"({"deviceID":"6F1C2E0A-3B4D-4E5F-8A9B-0C1D2E3F4A5B","sessions":[],"events":[)"
              R"({"id":"11111111-2222-4333-8444-555555555555","kind":"k","at":1741079107250.0004,"version":"v",)"
              R"("props":{"a":true,"b":1,"c":"1"},"extra":7}]})");
    const UsageStore store = open();
    EXPECT_EQ(store.deviceID(), QUuid::fromString(QStringLiteral("6f1c2e0a-3b4d-4e5f-8a9b-0c1d2e3f4a5b")));
    ASSERT_EQ(store.events().size(), 1u);
    const UsageProps& props = store.events()[0].props;
    EXPECT_EQ(props.at(QStringLiteral("a")), UsageValue(true));
    EXPECT_EQ(props.at(QStringLiteral("b")), UsageValue(1.0));
    EXPECT_EQ(props.at(QStringLiteral("c")), UsageValue(QStringLiteral("1")));
    // The time in the file has a fraction, 1741079107250.0004, and comes back as whole
    // milliseconds.
    EXPECT_EQ(store.events()[0].at.toMSecsSinceEpoch(), 1741079107250);
}

TEST_F(UsageStoreTest, ADamagedFileStartsAfreshAndIsKeptAsideAtTheNextSave)
{
    // Each entry breaks one thing: a missing key, a property that is neither boolean, number nor
    // text, text that is no JSON, and an invalid device id. One bad property is enough to reject
    // the whole file.
    const QByteArray damaged[] = {
        R"({"deviceID":"6F1C2E0A-3B4D-4E5F-8A9B-0C1D2E3F4A5B","events":[]})", // no sessions
        R"({"deviceID":"6F1C2E0A-3B4D-4E5F-8A9B-0C1D2E3F4A5B","sessions":[],"events":[{"id":)"
        R"("11111111-2222-4333-8444-555555555555","kind":"k","at":1,"version":"v","props":{"a":null}}]})",
        "not json",
        R"({"deviceID":"not a uuid","sessions":[],"events":[]})",
    };
    for (const QByteArray& bytes : damaged) {
        SCOPED_TRACE(bytes.constData());
        writeFile(bytes);
        UsageStore store = open();
        // The first two files hold this valid id, yet it is not salvaged: a rejected file gives
        // the store a new device id along with no events.
        EXPECT_NE(store.deviceID(), QUuid::fromString(QStringLiteral("6F1C2E0A-3B4D-4E5F-8A9B-0C1D2E3F4A5B")));
        EXPECT_TRUE(store.events().empty());
        EXPECT_EQ(fileBytes(), bytes); // opening writes nothing
        store.record(QStringLiteral("launch"), {}, QDateTime::currentDateTimeUtc(), QStringLiteral("v"));
        // The first save makes the new id permanent; until then it lived in memory only.
        EXPECT_EQ(open().deviceID(), store.deviceID());
        QFile aside(QDir(folder()).filePath(QStringLiteral("usage.json.unreadable")));
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        // The set-aside copy from the previous turn is replaced, so it holds the damaged bytes of
        // this turn.
        EXPECT_EQ(aside.readAll(), bytes);
    }
}

TEST_F(UsageStoreTest, KeepsTheNewestTwentyThousandEvents)
{
    // The store starts exactly full, so a single record must push one event out. The oldest, e0,
    // goes, which leaves e1 in front and the count unchanged.
    writeUsageFileWithEvents(folder(), UsageStore::kMaxEvents);
    UsageStore store = open();
    const QDateTime at = QDateTime::currentDateTimeUtc();
    ASSERT_EQ(store.events().size(), std::size_t(UsageStore::kMaxEvents));
    store.record(QStringLiteral("newest"), {}, at, QStringLiteral("v"));
    EXPECT_EQ(store.events().size(), std::size_t(UsageStore::kMaxEvents));
    EXPECT_EQ(store.events().front().kind, QStringLiteral("e1"));
    EXPECT_EQ(store.events().back().kind, QStringLiteral("newest"));
    EXPECT_EQ(open().events().size(), std::size_t(UsageStore::kMaxEvents));
}

// A full disk, or a rename that fails, leaves the last good file as it was; the store keeps its changes in memory
// and the next save that works writes them all.
TEST_F(UsageStoreTest, AFailedSaveLeavesThePreviousFileAndTheNextSaveWritesEverything)
{
    UsageStore store = open();
    store.record(QStringLiteral("first"), {}, QDateTime::currentDateTimeUtc(), QStringLiteral("v"));
    const QByteArray good = fileBytes();
    // The two steps fail at different points: while the new content is being written, and when it
    // should take the place of the old file.
    for (const AtomicFile::Step step : {AtomicFile::Step::write, AtomicFile::Step::rename}) {
        // The fault lasts for one turn of the loop, so saving works again by the time markSent is
        // called.
        const ScopedAtomicFileFault fault({step, step == AtomicFile::Step::write ? ENOSPC : EIO});
        testing::internal::CaptureStderr();
        store.record(QStringLiteral("lost for now"), {}, QDateTime::currentDateTimeUtc(), QStringLiteral("v"));
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("Vorlen usage: couldn't save ("), std::string::npos) << log;
        EXPECT_EQ(fileBytes(), good);
        // Hidden files are listed too, so a temporary file left over from the failed save would
        // show up here.
        EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("usage.json")});
    }
    // The event "first" plus one from each failed save.
    EXPECT_EQ(store.events().size(), 3u);
    // An empty list removes nothing but still saves, which brings the two unsaved events to disk.
    store.markSent({});
    EXPECT_EQ(open().events().size(), 3u);
}

// The gap runs from the end of one sample to the end of the next. The sample at 1800.5 s begins at
// 1770.5 s, yet it opens a new session, so its own 30 s do not shorten the gap.
TEST_F(UsageStoreTest, SamplesFoldIntoSessionsByGapDayAndVersion)
{
    const QString version = QStringLiteral("1.0");
    struct Case {
        const char* name;
        QDateTime first;
        QDateTime second;
        QString secondVersion;
        bool continues;
    };
    const QDateTime base = usageStoreLocal(2025, 3, 4, 10, 0, 0);
    const Case cases[] = {
        {"exactly 1800 s later continues", base, base.addMSecs(1800000), version, true},
        {"1800.5 s later starts anew", base, base.addMSecs(1800500), version, false},
        {"clock set back continues", base, base.addSecs(-100), version, true},
        {"new version starts anew", base, base.addSecs(30), QStringLiteral("1.1"), false},
        {"next day starts anew", usageStoreLocal(2025, 3, 4, 23, 59, 50), usageStoreLocal(2025, 3, 5, 0, 0, 20),
         version, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Without this, the store would load the sessions of the previous case and the counts
        // below would be off.
        QFile::remove(QDir(folder()).filePath(QStringLiteral("usage.json")));
        UsageStore store = open();
        store.add(usageStoreSample(test.first, 30), version);
        store.add(usageStoreSample(test.second, 30), test.secondVersion);
        ASSERT_EQ(store.sessions().size(), test.continues ? 1u : 2u);
        const UsageSession& last = store.sessions().back();
        // This holds for the clock set back as well: the session's end moves back 100 s with it.
        EXPECT_EQ(last.endedAt, test.second);
        if (test.continues) {
            EXPECT_DOUBLE_EQ(last.active, 60);
            EXPECT_EQ(last.revision, 2);
        } else {
            // A new session starts when its sample began, but not before that day's midnight. For
            // the next-day case 00:00:20 less 30 s is 23:59:50 the day before, so midnight wins;
            // the other cases start 30 s before the sample's time.
            EXPECT_EQ(last.startedAt,
                      std::max(test.second.addSecs(-30), QDateTime(test.second.date(), {}, kUsageStoreZone)));
            EXPECT_DOUBLE_EQ(last.active, 30);
            EXPECT_EQ(last.version, test.secondVersion);
        }
    }
}

// Taking 45 s from 00:00:20 gives 23:59:35 the day before, so the start is held at midnight. The
// active seconds are not cut to match and may exceed the time between start and end.
TEST_F(UsageStoreTest, ASessionAfterMidnightStartsAtMidnightAndCountsTheWholeSample)
{
    UsageStore store = open();
    store.add(usageStoreSample(usageStoreLocal(2025, 3, 5, 0, 0, 20), 45), QStringLiteral("v"));
    ASSERT_EQ(store.sessions().size(), 1u);
    EXPECT_EQ(store.sessions()[0].startedAt, usageStoreLocal(2025, 3, 5, 0, 0, 0));
    EXPECT_EQ(store.sessions()[0].endedAt, usageStoreLocal(2025, 3, 5, 0, 0, 20));
    EXPECT_DOUBLE_EQ(store.sessions()[0].active, 45);
}

TEST_F(UsageStoreTest, SampleSecondsAreClampedAndOnlyFlaggedCountersGrow)
{
    UsageStore store = open();
    const QDateTime base = usageStoreLocal(2025, 3, 4, 10, 0, 0);
    // Editing without being active is no usage: no session is opened and no file is written.
    UsageSample idle = usageStoreSample(base, 30, false);
    idle.editing = true;
    store.add(idle, QStringLiteral("v"));
    EXPECT_TRUE(store.sessions().empty());
    EXPECT_FALSE(QFile::exists(QDir(folder()).filePath(QStringLiteral("usage.json"))));

    // 300 s counts as 60, the most one sample can add, for both active and recording.
    UsageSample busy = usageStoreSample(base, 300);
    busy.recording = true;
    store.add(busy, QStringLiteral("v"));
    // Exporting counts as usage even when the user is not active, so this sample reaches the
    // session. Its -5 s are taken as 0.
    UsageSample exportOnly = usageStoreSample(base.addSecs(10), -5, false);
    exportOnly.exporting = true;
    store.add(exportOnly, QStringLiteral("v"));
    // A NaN would spoil every later sum; it also counts as 0 s.
    UsageSample broken = usageStoreSample(base.addSecs(20), std::nan(""));
    store.add(broken, QStringLiteral("v"));

    ASSERT_EQ(store.sessions().size(), 1u);
    const UsageSession& session = store.sessions()[0];
    EXPECT_DOUBLE_EQ(session.active, 60);
    EXPECT_DOUBLE_EQ(session.recording, 60);
    EXPECT_DOUBLE_EQ(session.editing, 0);
    EXPECT_DOUBLE_EQ(session.exporting, 0);
    EXPECT_EQ(session.endedAt, base.addSecs(20));
    // All three samples raise the revision and move the end, including the two that add no
    // seconds.
    EXPECT_EQ(session.revision, 3);
}

TEST_F(UsageStoreTest, MarkSyncedRecordsAcceptedRevisionsAndPrunesOldSyncedSessions)
{
    UsageStore store = open();
    const QDateTime base = usageStoreLocal(2025, 3, 4, 8, 0, 0);
    // Three versions force three sessions, although the samples are only a minute apart.
    store.add(usageStoreSample(base, 30), QStringLiteral("a"));
    store.add(usageStoreSample(base.addSecs(60), 30), QStringLiteral("b"));
    store.add(usageStoreSample(base.addSecs(120), 30), QStringLiteral("c"));
    // This is a copy, as an upload would hold it: its sessions stay at revision 1 while the store
    // goes on changing.
    std::vector<UsageSession> uploaded = store.sessions();
    store.add(usageStoreSample(base.addSecs(150), 30), QStringLiteral("c")); // arrives during the upload

    // The first two ended at base and base + 60 s: the first is now 1800.001 s old, the second younger.
    store.markSynced(uploaded, base.addMSecs(1800 * 1000 + 1));
    ASSERT_EQ(store.sessions().size(), 2u);
    EXPECT_EQ(store.sessions()[0].version, QStringLiteral("b"));
    EXPECT_FALSE(store.sessions()[0].isPending());
    EXPECT_TRUE(store.sessions()[1].isPending());
    // The upload carried revision 1 of "c", but the store is at revision 2 by now. Recording the
    // uploaded revision instead of the current one keeps the late 30 s pending.
    EXPECT_EQ(store.sessions()[1].syncedRevision, 1);

    // An empty list accepts nothing new but still prunes. Session "b" ended at base + 60 s, so it
    // is exactly 1800 s old here and 1 ms past that in the next call.
    store.markSynced({}, base.addSecs(60 + 1800));
    EXPECT_EQ(store.sessions().size(), 2u); // exactly 1800 s: kept
    store.markSynced({}, base.addMSecs((60 + 1800) * 1000 + 1));
    EXPECT_EQ(store.sessions().size(), 1u);
    EXPECT_EQ(open().sessions().size(), 1u);
}

TEST_F(UsageStoreTest, MarkSentRemovesOnlyTheGivenEventsInOrder)
{
    UsageStore store = open();
    for (const char* kind : {"a", "b", "c", "d"}) {
        store.record(QString::fromLatin1(kind), {}, QDateTime::currentDateTimeUtc(), QStringLiteral("v"));
    }
    // The ids are given along with one that the store does not know, which is ignored. The events
    // that remain keep their order.
    store.markSent({store.events()[1].id, store.events()[3].id, QUuid::createUuid()});
    ASSERT_EQ(store.events().size(), 2u);
    EXPECT_EQ(store.events()[0].kind, QStringLiteral("a"));
    EXPECT_EQ(store.events()[1].kind, QStringLiteral("c"));
    EXPECT_EQ(open().events().size(), 2u);
}

TEST_F(UsageStoreTest, RowsCarryLowerCaseIDsISOTimesAndCappedWholeSeconds)
{
    UsageStore store = open();
    store.record(QStringLiteral("export"),
                 {{QStringLiteral("whole"), 3.0},
                  {QStringLiteral("half"), 2.5},
                  {QStringLiteral("huge"), 1e15},
                  {QStringLiteral("word"), QStringLiteral("x")},
                  {QStringLiteral("flag"), true}},
                 QDateTime::fromMSecsSinceEpoch(1741079107250, Qt::UTC), QStringLiteral("v"));
    const JSONValue::Object event = store.row(store.events()[0]);
    EXPECT_EQ(event.at(QStringLiteral("id")), JSONValue(store.events()[0].id.toString(QUuid::WithoutBraces).toLower()));
    EXPECT_EQ(event.at(QStringLiteral("device_id")),
              JSONValue(store.deviceID().toString(QUuid::WithoutBraces).toLower()));
    EXPECT_EQ(event.at(QStringLiteral("occurred_at")), JSONValue("2025-03-04T09:05:07.250Z"));
    // Whole numbers lose their decimal point, and 1e15 is written with an exponent. The keys come
    // out sorted, not in the order they were recorded.
    EXPECT_EQ(JSONValue(event.at(QStringLiteral("props"))).compact(),
              QByteArray(R"({"flag":true,"half":2.5,"huge":1e+15,"whole":3,"word":"x"})"));

    // Filled in by hand, because add clamps every sample and would never produce the negative
    // value.
    UsageSession session;
    session.id = QUuid::createUuid();
    session.startedAt = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    session.endedAt = session.startedAt;
    session.active = 12.5;
    session.recording = 12.4;
    session.editing = 90000;
    session.exporting = -1;
    const JSONValue::Object row = store.row(session);
    // Seconds are rounded to the nearest whole, with halves going up: 12.5 gives 13 and 12.4 gives
    // 12. The result is kept between 0 and 86400, the seconds in a day, so 90000 and -1 land on
    // the limits.
    EXPECT_EQ(row.at(QStringLiteral("active_seconds")), JSONValue(13));
    EXPECT_EQ(row.at(QStringLiteral("recording_seconds")), JSONValue(12));
    EXPECT_EQ(row.at(QStringLiteral("editing_seconds")), JSONValue(86400));
    EXPECT_EQ(row.at(QStringLiteral("exporting_seconds")), JSONValue(0));
    EXPECT_EQ(row.at(QStringLiteral("started_at")), JSONValue("1970-01-01T00:00:00.000Z"));
    // Fixes the number of columns, so a key added to or dropped from the row is noticed even if no
    // line above names it.
    EXPECT_EQ(row.size(), 9u);
}

} // namespace
} // namespace vorlen
