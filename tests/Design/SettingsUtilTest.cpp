/*
 * Checks the helpers behind the settings pages: language names, version text, home folder
 * abbreviation, folder sizes and link opening. The text helpers are compared with exact strings,
 * including what they fall back to when input is unknown or missing. The folder size test works in
 * a temporary folder and accepts a range, because allocated space depends on the file system. The
 * tests share no state and can run in any order.
 */
#include "Design/Settings/SettingsUtil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vorlen {
namespace {

// One identifier with its expected English name. isShort selects the language alone, so "en_GB"
// gives "English" rather than "English (United Kingdom)". An unknown identifier comes back whole
// in either form, region included.
struct LanguageCase {
    const char* name;
    const char* identifier;
    bool isShort;
    const char* expected;
};

class LanguageNameTest : public testing::TestWithParam<LanguageCase> {};

TEST_P(LanguageNameTest, NamesInEnglish)
{
    EXPECT_EQ(SettingsUtil::languageName(QString::fromLatin1(GetParam().identifier), GetParam().isShort),
              QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Rows, LanguageNameTest,
                         testing::Values(LanguageCase{"shortIgnoresRegionGB", "en_GB", true, "English"},
                                         LanguageCase{"shortIgnoresRegionUS", "en_US", true, "English"},
                                         LanguageCase{"shortOfAnotherLanguage", "de", true, "German"},
                                         LanguageCase{"longNamesTheRegion", "en_GB", false, "English (United Kingdom)"},
                                         LanguageCase{"longWithHyphen", "pt-BR", false, "Portuguese (Brazil)"},
                                         LanguageCase{"unknownShortIsEchoed", "xq_ZZ", true, "xq_ZZ"},
                                         LanguageCase{"unknownLongIsEchoed", "xq", false, "xq"}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(SettingsUtil, VersionTextAddsTheBuildInBrackets)
{
    EXPECT_EQ(SettingsUtil::versionText(QStringLiteral("2.3"), QStringLiteral("41")), QStringLiteral("2.3 (41)"));
    EXPECT_EQ(SettingsUtil::versionText(QStringLiteral("2.3"), QString()), QStringLiteral("2.3"));
    // Without a version the build is dropped too: "41" does not appear in the fallback text.
    EXPECT_EQ(SettingsUtil::versionText(QString(), QStringLiteral("41")), QStringLiteral("1.0 (dev)"));
    EXPECT_FALSE(SettingsUtil::appVersion().isEmpty());
}

TEST(SettingsUtil, TildePathsRoundTrip)
{
    const QString inside = QDir::homePath() + QStringLiteral("/Videos/Exports");
    EXPECT_EQ(SettingsUtil::abbreviateTilde(inside), QStringLiteral("~/Videos/Exports"));
    EXPECT_EQ(SettingsUtil::expandTilde(QStringLiteral("~/Videos/Exports")), inside);
    EXPECT_EQ(SettingsUtil::abbreviateTilde(QDir::homePath()), QStringLiteral("~"));
    // a sibling whose name starts like the home folder stays as it is
    EXPECT_EQ(SettingsUtil::abbreviateTilde(QDir::homePath() + QStringLiteral("x/a")),
              QDir::homePath() + QStringLiteral("x/a"));
    EXPECT_EQ(SettingsUtil::expandTilde(QStringLiteral("/tmp/a")), QStringLiteral("/tmp/a"));
}

// Writes a file of the given length. The QFile closes and flushes on return, so the size is on
// disk before the caller measures it. The ASSERT macros need a void function and leave only this
// helper, not the calling test.
void settingsUtilWrite(const QString& path, qsizetype bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(QByteArray(bytes, 'x')), bytes);
}

TEST(SettingsUtil, FolderSizeCountsAllocatedSpaceOfRegularFilesOnly)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    EXPECT_EQ(SettingsUtil::folderSize(folder.path()), 0) << "folders themselves count nothing";
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("a/b/.hidden")));
    settingsUtilWrite(folder.filePath(QStringLiteral("top.bin")), 10000);
    // Lies in a hidden folder three levels down, so the total is right only if the walk is
    // recursive and enters hidden folders.
    settingsUtilWrite(folder.filePath(QStringLiteral("a/b/.hidden/deep.bin")), 5000);
    const std::int64_t size = SettingsUtil::folderSize(folder.path());
    EXPECT_GE(size, 15000) << "allocated space is at least the lengths";
    // Leaves up to 64 KiB of block rounding for each of the two files: 15000 + 131072 = 146072 is
    // the first size that fails.
    EXPECT_LT(size, 15000 + 2 * 65536);
    ASSERT_TRUE(QFile::link(folder.filePath(QStringLiteral("top.bin")), folder.filePath(QStringLiteral("link.bin"))));
    EXPECT_EQ(SettingsUtil::folderSize(folder.path()), size) << "links are not followed";
    EXPECT_EQ(SettingsUtil::folderSize(folder.filePath(QStringLiteral("missing"))), 0);
}

// There is nothing to compare: the test passes when both calls return.
TEST(SettingsUtil, OpenIgnoresLinksThatAreNotURLs)
{
    SettingsUtil::open(QString());
    SettingsUtil::open(QStringLiteral("http://exa mple.com/%%"));
}

} // namespace
} // namespace vorlen
