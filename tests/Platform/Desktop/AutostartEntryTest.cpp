/*
 * Drives AutostartEntry inside a temporary configuration folder, so the tester's own autostart
 * settings stay untouched. The entry object is const and the state is the file on disk:
 * isEnabled() answers anew after setEnabled() or after a test edits the file.
 */
#include "Platform/Desktop/AutostartEntry.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vorlen {
namespace {

TEST(AutostartEntry, TurnsOnAndOffAndReadsAHiddenEntryAsOff)
{
    QTemporaryDir config;
    const AutostartEntry entry(QStringLiteral("/opt/vorlen/bin/vorlen"), config.path());
    EXPECT_FALSE(entry.isEnabled());
    ASSERT_TRUE(entry.setEnabled(true).has_value()) << "the autostart folder is made when missing";
    EXPECT_TRUE(entry.isEnabled());
    ASSERT_TRUE(entry.setEnabled(false).has_value());
    EXPECT_FALSE(QFile::exists(entry.filePath()));
    ASSERT_TRUE(entry.setEnabled(false).has_value()) << "turning off what is off is no failure";

    // The file is gone after the switch-off above, so this open creates it again at the path the
    // entry reads.
    QFile hidden(entry.filePath());
    ASSERT_TRUE(hidden.open(QIODevice::WriteOnly));
    hidden.write("[Desktop Entry]\nType=Application\nHidden=true\n");
    hidden.close();
    EXPECT_FALSE(entry.isEnabled()) << "a desktop that hides the entry has turned it off";
}

TEST(AutostartEntry, QuotesTheProgramAsDesktopEntriesRequire)
{
    // The path holds a space, a dollar sign and a double quote. The space needs only the
    // surrounding quotes; the other two also get a backslash.
    EXPECT_TRUE(AutostartEntry::contents(QStringLiteral("/home/a b/$x\"y/vorlen"))
                    .contains("Exec=\"/home/a b/\\$x\\\"y/vorlen\" --background\n"));
}

TEST(AutostartEntry, AFolderThatCannotBeWrittenFailsAndLeavesItOff)
{
    QTemporaryDir config;
    QFile blocker(config.filePath(QStringLiteral("autostart")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)) << "a file where the folder should be";
    blocker.close();
    const AutostartEntry entry(QStringLiteral("/usr/bin/vorlen"), config.path());
    const Result<void> written = entry.setEnabled(true);
    ASSERT_FALSE(written.has_value());
    EXPECT_FALSE(written.error().message.isEmpty());
    EXPECT_FALSE(entry.isEnabled());
}

} // namespace
} // namespace vorlen
