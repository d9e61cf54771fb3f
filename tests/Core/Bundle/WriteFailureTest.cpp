#include "Core/Bundle/ProjectBundle.h"
#include "Core/Bundle/RecordedEvents.h"
#include "Core/FileBytes.h"
#include "Core/Input/ShortcutStore.h"
#include "Core/ScopedPrefsFile.h"
#include "Core/Settings/PrefsStore.h"
#include "Platform/Process/AtomicFile.h"
#include "Platform/Process/FilledDisk.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

namespace vorlen {
namespace {

// One of the files Core writes: `write(folder, generation)` writes generation 1, 2, … of its content into
// `folder`, as the file `fileName`.
struct WriterCase {
    const char* name;
    std::function<Result<void>(const QString& folder, int generation)> write;
    const char* fileName;
};

Result<void> saveProject(const QString& folder, int generation)
{
    return ProjectBundle::save(Project(QStringLiteral("Generation %1").arg(generation)), folder);
}

Result<void> saveEvents(const QString& folder, int generation)
{
    RecordingEvents events;
    events.clicks.push_back(ClickEvent{double(generation), 1, 2, 0, true});
    return events.save(QDir(folder).filePath(QStringLiteral("events.json")));
}

Result<void> setPreference(const QString& folder, int generation)
{
    PrefsStore store(QDir(folder).filePath(QStringLiteral("preferences.json")));
    return store.set(QStringLiteral("generation"), generation);
}

// The same shortcuts every time: changing them would write the preferences first.
Result<void> exportShortcuts(const QString& folder, int)
{
    return ShortcutStore::exportToFile(QDir(folder).filePath(QStringLiteral("shortcuts.json")));
}

class WriteFailureTest : public testing::TestWithParam<WriterCase> {
protected:
    ScopedPrefsFile prefs_;
};

// A write the disk refuses, wherever it fails, leaves the previous file as it was, reports the file and the
// reason, and leaves no temporary file.
TEST_P(WriteFailureTest, KeepsThePreviousFileAndSaysWhy)
{
    const WriterCase& row = GetParam();
    QTemporaryDir folder;
    ASSERT_TRUE(row.write(folder.path(), 1));
    const QString file = folder.filePath(QString::fromLatin1(row.fileName));
    const QByteArray before = readBytes(file);
    ASSERT_FALSE(before.isEmpty());
    const QStringList entries = entriesOf(folder.path());

    for (const AtomicFile::Step step : {AtomicFile::Step::write, AtomicFile::Step::sync}) {
        const ScopedAtomicFileFault fault({step, ENOSPC});
        const Result<void> written = row.write(folder.path(), 2);
        ASSERT_FALSE(written);
        EXPECT_TRUE(written.error().message.contains(QStringLiteral("No space left on device")))
            << written.error().message.toStdString();
        EXPECT_TRUE(written.error().message.contains(QDir::toNativeSeparators(file)))
            << written.error().message.toStdString();
        EXPECT_EQ(readBytes(file), before);
        EXPECT_EQ(entriesOf(folder.path()), entries);
    }
    EXPECT_TRUE(row.write(folder.path(), 3)) << "the next write succeeds";
}

INSTANTIATE_TEST_SUITE_P(Rows, WriteFailureTest,
                         testing::Values(WriterCase{"projectFile", saveProject, "project.json"},
                                         WriterCase{"eventsFile", saveEvents, "events.json"},
                                         WriterCase{"preferences", setPreference, "preferences.json"},
                                         WriterCase{"shortcutFile", exportShortcuts, "shortcuts.json"}),
                         [](const auto& row) { return std::string(row.param.name); });

// The preferences on a disk with no room: the error says so, not that another program holds the file.
TEST(PrefsStoreOnAFullDisk, SaysTheDiskIsFull)
{
    FilledDisk disk;
    if (!disk.isMounted()) {
        GTEST_SKIP() << disk.whyNot().toStdString();
    }
    PrefsStore store(disk.filePath(QStringLiteral("vorlen/preferences.json")));
    ASSERT_TRUE(store.set(QStringLiteral("a"), 1));
    const QByteArray before = readBytes(store.filePath());
    disk.fill();
    const Result<void> written = store.set(QStringLiteral("b"), QString(8192, QLatin1Char('b')));
    ASSERT_FALSE(written);
    EXPECT_TRUE(written.error().message.contains(QStringLiteral("No space left on device")))
        << written.error().message.toStdString();
    EXPECT_FALSE(written.error().message.contains(QStringLiteral("another program")));
    EXPECT_EQ(readBytes(store.filePath()), before);
}

} // namespace
} // namespace vorlen
