/*
 * Exercises the JSON preferences store against real files: reading, writing, change signals,
 * damaged content, failing disks and concurrent use. Tests compare what the store reports with the
 * bytes on disk, or open a second store on the same path to stand for another program. Failure
 * tests also check that nothing was written or announced. Two table-driven suites cover damaged
 * files and lock files that cannot be created, and the latter skips rows whose disk cannot be
 * prepared on this machine.
 */
#include "Core/Settings/PrefsStore.h"

#include "Core/FileBytes.h"
#include "Platform/Process/FilledDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/mount.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vorlen {
namespace {

class PrefsStoreTest : public testing::Test {
protected:
    // `QTemporaryDir` makes only the folder, so the file is missing until a test or a store writes
    // it.
    QString path() const { return folder_.filePath(QStringLiteral("preferences.json")); }

    QTemporaryDir folder_;
};

TEST_F(PrefsStoreTest, MissingFileReadsEmptyAndFirstWriteCreatesIt)
{
    // Neither `config` nor `vorlen` exists yet, so the first write has to create both folders.
    const QString nested = folder_.filePath(QStringLiteral("config/vorlen/preferences.json"));
    PrefsStore store(nested);
    EXPECT_EQ(store.object(QStringLiteral("a.b")), std::nullopt);
    EXPECT_TRUE(store.entries().empty());
    ASSERT_TRUE(store.set(QStringLiteral("a.b"), 5).has_value());
    const auto onDisk = JSONValue::parse(readBytes(nested));
    ASSERT_TRUE(onDisk.has_value());
    // The dot has no structure on disk: "a.b" stays one flat key and does not become an object `a`
    // holding `b`.
    EXPECT_EQ(*onDisk, JSONValue::object({{"a.b", 5}}));
    // The lock file sits beside the preferences file and must be gone once the write has returned.
    EXPECT_FALSE(QFileInfo::exists(nested + QStringLiteral(".lock")));
}

TEST_F(PrefsStoreTest, ValuesKeepTheirKindsAcrossInstances)
{
    // Holds near neighbours on purpose, such as true, 1 and "1", so that a kind lost on the way to
    // disk and back would show.
    const std::vector<std::pair<QString, JSONValue>> values{
        {QStringLiteral("kind.boolean"), true},
        {QStringLiteral("kind.number"), 1},
        {QStringLiteral("kind.fraction"), 0.3},
        {QStringLiteral("kind.text"), "1"},
        {QStringLiteral("kind.emptyText"), ""},
        {QStringLiteral("kind.array"), JSONValue::array({1, "x"})},
        {QStringLiteral("kind.object"), JSONValue::object({{"nested", false}})},
    };
    {
        // Destroyed before the reader is made, so the values can only come from the file.
        PrefsStore writer(path());
        for (const auto& [key, value] : values) {
            ASSERT_TRUE(writer.set(key, value).has_value());
        }
    }
    PrefsStore reader(path());
    for (const auto& [key, value] : values) {
        const auto stored = reader.object(key);
        ASSERT_TRUE(stored.has_value()) << key.toStdString();
        // Checked apart from equality, so the test does not depend on how `==` treats values of
        // different kinds.
        EXPECT_EQ(stored->kind(), value.kind()) << key.toStdString();
        EXPECT_EQ(*stored, value) << key.toStdString();
    }
}

TEST_F(PrefsStoreTest, AnotherStoresWritesAndRemovalsAreSeen)
{
    PrefsStore first(path());
    PrefsStore second(path());
    const QString key = QStringLiteral("recording.frameRate");
    EXPECT_EQ(first.object(key), std::nullopt); // read once, so a stale copy would show
    ASSERT_TRUE(second.set(key, 30).has_value());
    EXPECT_EQ(first.object(key), JSONValue(30));
    // A removal must get through as well; a store still holding its earlier copy would answer 30.
    ASSERT_TRUE(second.remove(key).has_value());
    EXPECT_EQ(first.object(key), std::nullopt);
}

TEST_F(PrefsStoreTest, InPlaceRewritesOfTheSameSizeAreSeen)
{
    // Same inode and size; rewrites this quick mostly share the file system's timestamp tick too.
    PrefsStore store(path());
    for (int round = 0; round < 200; ++round) {
        // Stays within 10 to 99, always two digits, so the file never changes size: round 0 writes
        // 10, round 89 writes 99 and round 90 writes 10 again.
        const int written = 10 + round % 90;
        writeBytes(path(), QStringLiteral(R"({"x": %1})").arg(written).toUtf8());
        ASSERT_EQ(store.object(QStringLiteral("x")), JSONValue(written)) << "round " << round;
    }
}

TEST_F(PrefsStoreTest, ReplacementWithOldTimesIsSeen)
{
    // Both replacements get this same modification time and have the same length, so neither time
    // nor size can tell them apart. `QSaveFile` puts a new file in place of the old one, and the
    // store has to notice that.
    const QDateTime longAgo = QDateTime::currentDateTimeUtc().addSecs(-3600);
    // A failed ASSERT in here leaves only the lambda: the test is marked as failed, but the code
    // after the call still runs.
    const auto replace = [&](const QByteArray& bytes) {
        QSaveFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        ASSERT_TRUE(file.commit());
        // The time is set after the commit, since writing the bytes would move it to the present.
        // `setFileTime` needs an open file, hence the second handle.
        QFile written(path());
        ASSERT_TRUE(written.open(QIODevice::ReadWrite));
        ASSERT_TRUE(written.setFileTime(longAgo, QFileDevice::FileModificationTime));
    };
    replace(R"({"x": 1})");
    PrefsStore store(path());
    EXPECT_EQ(store.object(QStringLiteral("x")), JSONValue(1));
    replace(R"({"x": 2})");
    EXPECT_EQ(store.object(QStringLiteral("x")), JSONValue(2));
}

// `name` becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores. `bytes` is a byte array because one row is not valid UTF-8.
struct CorruptCase {
    const char* name;
    QByteArray bytes;
};

class PrefsStoreCorruptTest : public testing::TestWithParam<CorruptCase> {};

TEST_P(PrefsStoreCorruptTest, ReadsAsEmptyUntilAWriteReplacesItKeepingACopy)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("preferences.json"));
    writeBytes(path, GetParam().bytes);
    PrefsStore store(path);
    EXPECT_EQ(store.object(QStringLiteral("general.showInDock")), std::nullopt);
    EXPECT_TRUE(store.entries().empty());
    EXPECT_EQ(readBytes(path), GetParam().bytes); // reads never touch it

    // The damaged content counts as empty, so the new file holds just this key, while the old
    // bytes move unchanged to a ".corrupt" file beside it.
    ASSERT_TRUE(store.set(QStringLiteral("general.showInDock"), false).has_value());
    const auto onDisk = JSONValue::parse(readBytes(path));
    ASSERT_TRUE(onDisk.has_value());
    EXPECT_EQ(*onDisk, JSONValue::object({{"general.showInDock", false}}));
    EXPECT_EQ(readBytes(path + QStringLiteral(".corrupt")), GetParam().bytes);
}

// Being valid JSON is not enough: the array and the text at the top level parse, but are not an
// object of keys. The last row nests 300 balanced arrays. In each row the read gives nothing and
// the next write succeeds.
INSTANTIATE_TEST_SUITE_P(Rows, PrefsStoreCorruptTest,
                         testing::Values(CorruptCase{"truncated", QByteArray(R"({"general.showInDock": tr)")},
                                         CorruptCase{"notJSON", QByteArray("showInDock=true\n")},
                                         CorruptCase{"empty", QByteArray()},
                                         CorruptCase{"topLevelArray", QByteArray("[true]")},
                                         CorruptCase{"topLevelText", QByteArray(R"("prefs")")},
                                         CorruptCase{"invalidUTF8", QByteArray("{\"a\": \"\xff\xfe\"}")},
                                         CorruptCase{"tooDeep", QByteArray(300, '[') + QByteArray(300, ']')}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(PrefsStoreTest, UnreadableFileIsNeverReplaced)
{
    // A folder where the file should be cannot be read, by root either.
    ASSERT_TRUE(QDir().mkpath(path()));
    // Differs from damaged content, which a write replaces after keeping a copy. Here the store
    // cannot know what it would destroy, so the write has to fail and name the file.
    PrefsStore store(path());
    EXPECT_EQ(store.object(QStringLiteral("a")), std::nullopt);
    const auto written = store.set(QStringLiteral("a"), 1);
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().code, Error::Code::io);
    EXPECT_TRUE(written.error().message.contains(QStringLiteral("preferences.json")));
    EXPECT_TRUE(QFileInfo(path()).isDir());
}

TEST_F(PrefsStoreTest, UnreadablePermissionsLeaveTheFileAlone)
{
    writeBytes(path(), R"({"a": 1})");
    // An empty set of flags takes away every permission, the owner's included.
    QFile::setPermissions(path(), QFileDevice::Permissions());
    // Root can open the file whatever its permissions are, so the failure cannot be produced for
    // such a user.
    if (QFile file(path()); file.open(QIODevice::ReadOnly)) {
        GTEST_SKIP() << "permissions do not stop this user from reading";
    }
    PrefsStore store(path());
    EXPECT_EQ(store.object(QStringLiteral("a")), std::nullopt);
    // Treating the unreadable file as empty would save only `b` and lose `a`, so the write must be
    // refused.
    EXPECT_FALSE(store.set(QStringLiteral("b"), 2).has_value());
    // Reading is allowed again only so that the test can compare the bytes.
    QFile::setPermissions(path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(readBytes(path()), QByteArray(R"({"a": 1})"));
}

TEST_F(PrefsStoreTest, FailedWritesChangeAndAnnounceNothing)
{
    PrefsStore store(path());
    int announcements = 0;
    // A connection without a context object calls the lambda directly, during the write, so the
    // count is current as soon as `set` or `apply` returns.
    QObject::connect(&store, &PrefsStore::changed, [&announcements](const QStringList&) { ++announcements; });
    ASSERT_TRUE(store.set(QStringLiteral("kept"), 1).has_value());
    EXPECT_EQ(announcements, 1);

    const double notANumber = std::numeric_limits<double>::quiet_NaN();
    // A batch is all or nothing. The first entry is valid, the second hides a NaN inside an array,
    // and the third, with no value, asks for a removal. The NaN refuses them all, so `first` is
    // not added and `kept` stays.
    const auto refused = store.apply({{QStringLiteral("first"), 2},
                                      {QStringLiteral("nested"), JSONValue::array({1, notANumber})},
                                      {QStringLiteral("kept"), std::nullopt}});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, Error::Code::invalidArgument);
    EXPECT_EQ(announcements, 1);
    EXPECT_EQ(store.entries(), (JSONValue::Object{{QStringLiteral("kept"), 1}}));
    EXPECT_EQ(JSONValue::parse(readBytes(path())).value(), JSONValue::object({{"kept", 1}}));
}

TEST_F(PrefsStoreTest, UnwritableFolderFailsWithIOError)
{
    // A plain file stands where a parent folder is needed, so creating the folders fails even for
    // root.
    writeBytes(folder_.filePath(QStringLiteral("blocker")), "x");
    PrefsStore store(folder_.filePath(QStringLiteral("blocker/vorlen/preferences.json")));
    int announcements = 0;
    QObject::connect(&store, &PrefsStore::changed, [&announcements](const QStringList&) { ++announcements; });
    const auto written = store.set(QStringLiteral("a"), 1);
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().code, Error::Code::io);
    EXPECT_EQ(announcements, 0);
    EXPECT_EQ(store.object(QStringLiteral("a")), std::nullopt);
}

// When the lock file cannot be made, the message gives the system's reason, never "another program may be writing
// it", and nothing is written.
struct LockFailureCase {
    const char* name;
    // Wording of the system error that the message must contain, so the reader learns the cause
    // and not just that saving failed.
    const char* reason;
    // Prepares the failure; returns the preferences file to write, or an empty string with `whyNot` set to skip.
    QString (*prepare)(const QString& folder, std::unique_ptr<FilledDisk>& disk, QString& whyNot);
};

// `prepare` is a plain function pointer, so the rows' lambdas cannot capture anything. They pass a
// mounted disk back through the fixture instead.
class PrefsStoreLockFailureTest : public testing::TestWithParam<LockFailureCase> {
protected:
    QTemporaryDir folder_;
    // Stays null for the row that needs only a folder. Kept in the fixture so that the disk
    // outlives `prepare` and is still there during the write.
    std::unique_ptr<FilledDisk> disk_;
};

TEST_P(PrefsStoreLockFailureTest, NamesTheRealReason)
{
    QString whyNot;
    const QString path = GetParam().prepare(folder_.path(), disk_, whyNot);
    // An empty path means that this machine could not set up the failure, for instance because
    // mounting is not allowed. That is a skip, not a failed test.
    if (path.isEmpty()) {
        GTEST_SKIP() << whyNot.toStdString();
    }
    PrefsStore store(path);
    const auto written = store.set(QStringLiteral("a"), 1);
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().code, Error::Code::io);
    EXPECT_TRUE(written.error().message.startsWith(QStringLiteral("Could not save the preferences: ")))
        << written.error().message.toStdString();
    EXPECT_TRUE(written.error().message.contains(QString::fromUtf8(GetParam().reason)))
        << written.error().message.toStdString();
    // A lock that cannot be created is not a lock held by someone else, and the message must not
    // mix up the two.
    EXPECT_FALSE(written.error().message.contains(QStringLiteral("another program")))
        << written.error().message.toStdString();
    // The preferences file must not be written without the lock. In the first row only the ".lock"
    // folder exists, not the file itself.
    EXPECT_FALSE(QFileInfo::exists(path));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PrefsStoreLockFailureTest,
    testing::Values(LockFailureCase{"lockPathIsAFolder", "Is a directory",
                                    [](const QString& folder, std::unique_ptr<FilledDisk>&, QString&) {
                                        const QString path = QDir(folder).filePath(QStringLiteral("preferences.json"));
                                        // EXPECT is needed here, as ASSERT returns without a value
                                        // and does not compile in a lambda that returns one.
                                        EXPECT_TRUE(QDir().mkpath(path + QStringLiteral(".lock")));
                                        return path;
                                    }},
                    // A tmpfs with no inode left: the lock file is the first new file a write needs.
                    LockFailureCase{"fullDisk", "No space left on device",
                                    [](const QString&, std::unique_ptr<FilledDisk>& disk, QString& whyNot) {
                                        // The root folder uses up the single inode, so creating a
                                        // file fails for lack of space although the size limit has
                                        // not been reached.
                                        disk = std::make_unique<FilledDisk>("size=1m,nr_inodes=1");
                                        if (!disk->isMounted()) {
                                            whyNot = disk->whyNot();
                                            return QString();
                                        }
                                        return disk->filePath(QStringLiteral("preferences.json"));
                                    }},
                    LockFailureCase{"readOnlyFileSystem", "Read-only file system",
                                    [](const QString&, std::unique_ptr<FilledDisk>& disk, QString& whyNot) {
                                        disk = std::make_unique<FilledDisk>();
                                        if (!disk->isMounted()) {
                                            whyNot = disk->whyNot();
                                            return QString();
                                        }
                                        // Mounted writable first, then switched to read-only. With
                                        // `MS_REMOUNT` the call changes the flags of the existing
                                        // mount, which is why source and type can be null.
                                        if (::mount(nullptr, QFile::encodeName(disk->path()).constData(), nullptr,
                                                    MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
                                            whyNot = QStringLiteral("cannot remount read-only");
                                            return QString();
                                        }
                                        return disk->filePath(QStringLiteral("preferences.json"));
                                    }}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(PrefsStoreTest, BatchAnnouncesItsKeysOnce)
{
    PrefsStore store(path());
    // Written before the signal is connected, so its own announcement is not recorded.
    ASSERT_TRUE(store.set(QStringLiteral("gone"), true).has_value());
    std::vector<QStringList> announced;
    QObject::connect(&store, &PrefsStore::changed,
                     [&announced](const QStringList& keys) { announced.push_back(keys); });
    // An entry with a value sets its key and one without removes it. Both happen in one write, so
    // listeners hear once, with the changed and the removed key in the same list.
    ASSERT_TRUE(store.apply({{QStringLiteral("a"), 1}, {QStringLiteral("gone"), std::nullopt}}).has_value());
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced.front(), (QStringList{QStringLiteral("a"), QStringLiteral("gone")}));
    EXPECT_EQ(store.entries(), (JSONValue::Object{{QStringLiteral("a"), 1}}));
}

TEST_F(PrefsStoreTest, ConcurrentWritersOfTwoStoresKeepEveryKey)
{
    // Two stores on one file stand for two processes: each write must re-read under the file lock.
    PrefsStore first(path());
    PrefsStore second(path());
    constexpr int kKeysEach = 20;
    // Failures are counted in the threads and checked after both have joined, as a failed ASSERT
    // inside a thread would only leave its lambda.
    std::atomic<int> failures{0};
    const auto writeKeys = [&failures](PrefsStore& store, const QString& prefix) {
        for (int index = 0; index < kKeysEach; ++index) {
            if (!store.set(prefix + QString::number(index), index).has_value()) {
                ++failures;
            }
        }
    };
    // `std::thread` copies its arguments and a store is a `QObject`, which cannot be copied, so it
    // is passed by reference. The prefixes keep the two writers' keys apart.
    std::thread firstWriter(writeKeys, std::ref(first), QStringLiteral("first."));
    std::thread secondWriter(writeKeys, std::ref(second), QStringLiteral("second."));
    firstWriter.join();
    secondWriter.join();
    EXPECT_EQ(failures.load(), 0);
    // A fresh store reads the file itself. Two writers with 20 keys each make 40 entries, and a
    // write based on an outdated copy would drop some of the other writer's keys.
    EXPECT_EQ(PrefsStore(path()).entries().size(), static_cast<std::size_t>(2 * kKeysEach));
}

TEST_F(PrefsStoreTest, ConcurrentReadsSeeOnlyWrittenValues)
{
    PrefsStore writer(path());
    PrefsStore otherReader(path());
    const QString key = QStringLiteral("recording.frameRate");
    // Must come before the readers start: from here on the key always has a value, so a read that
    // finds none counts as wrong.
    ASSERT_TRUE(writer.set(key, 30).has_value());

    std::atomic<bool> done{false};
    std::atomic<int> wrongReads{0};
    std::atomic<int> reads{0};
    const auto readUntilDone = [&](const PrefsStore* store) {
        while (!done.load()) {
            const auto stored = store->object(key);
            // The key only ever holds 30 or 60, so another value, or none, means that a read saw a
            // half-finished write.
            if (!stored || (*stored != JSONValue(30) && *stored != JSONValue(60))) {
                ++wrongReads;
            }
            ++reads;
        }
    };
    std::vector<std::thread> readers;
    for (int index = 0; index < 4; ++index) {
        // Readers 0 and 2 share the store that is being written to, which tests its locking
        // between threads. Readers 1 and 3 use a separate store and see the changes through the
        // file.
        readers.emplace_back(readUntilDone, index % 2 == 0 ? &writer : &otherReader);
    }
    // Starts from 30 and writes 60 in even rounds and 30 in odd ones, so each round really changes
    // the value.
    for (int round = 0; round < 40; ++round) {
        ASSERT_TRUE(writer.set(key, round % 2 == 0 ? 60 : 30).has_value());
    }
    // Has to be set before joining, or the readers would loop forever.
    done = true;
    for (std::thread& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(wrongReads.load(), 0);
    // Without this check the test would also pass if no read had taken place.
    EXPECT_GT(reads.load(), 0);
}

TEST(PrefsStoreStandardTest, LivesInTheVorlenConfigFolder)
{
    // Only the end is compared, because the folder before it depends on the user's environment.
    EXPECT_TRUE(PrefsStore::standardFilePath().endsWith(QStringLiteral("/vorlen/preferences.json")));
}

} // namespace
} // namespace vorlen
