/*
 * Checks the typed layer over `PrefsStore::standard()`: which stored JSON each key type accepts,
 * when the default is used instead, how values are set and removed, and how folder preferences
 * turn into real paths. Read cases are table rows that place raw JSON in the store and read it
 * through a typed key. The folder tests also point HOME at a temporary folder, which affects the
 * whole process while they run.
 */
#include "Core/Settings/Prefs.h"

#include "Core/ScopedPrefsFile.h"
#include "Core/Settings/PrefsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace vorlen {
namespace {

// The value a typed read gives, as JSON, so one table can hold rows of every key type.
using TypedRead = std::function<JSONValue()>;

// `read` hides the key's type, while `key` lets the test store JSON of a kind that does not fit
// that type.
struct ReadCase {
    const char* name;
    QString key;
    std::optional<JSONValue> stored; // nothing: never written
    TypedRead read;
    JSONValue expected;
};

class PrefsReadTest : public testing::TestWithParam<ReadCase> {
protected:
    ScopedPrefsFile prefsFile_;
};

TEST_P(PrefsReadTest, ReadsStoredValueOfTheKeysTypeElseDefault)
{
    // Goes straight to the store because the typed setter could not put, say, a text under a
    // boolean key.
    if (GetParam().stored) {
        ASSERT_TRUE(PrefsStore::standard().set(GetParam().key, *GetParam().stored).has_value());
    }
    EXPECT_EQ(GetParam().read(), GetParam().expected);
}

// Turns a typed key into an untyped row. The lambda keeps its own copy of the key, since the last
// two rows pass temporary keys that are gone by the time the test runs.
template <class T>
ReadCase row(const char* name, const Prefs::Key<T>& key, std::optional<JSONValue> stored, JSONValue expected)
{
    return ReadCase{name, key.key, std::move(stored), [key] { return JSONValue(Prefs::value(key)); },
                    std::move(expected)};
}

// A boolean key accepts 0 and 1 but not 2. An integer key accepts 30.0 but not 1.5, true or "30",
// and a double key accepts a whole number but not a boolean. A stored null reads as the default,
// even under a key that takes any value. Numbers are not limited to a range: -3 comes back as -3.
// The row with 2 uses a key whose default is false, so treating 2 as true would show.
INSTANTIATE_TEST_SUITE_P(
    Rows, PrefsReadTest,
    testing::Values(row("neverWrittenInteger", Prefs::captureFrameRate, std::nullopt, 60),
                    row("neverWrittenDouble", Prefs::snapDistance, std::nullopt, 24.0),
                    row("neverWrittenLargeInteger", Prefs::scrollCaptureMaxHeight, std::nullopt, 20000),
                    row("neverWrittenText", Prefs::workspacePath, std::nullopt, "~/VorlenWorkspace"),
                    row("neverWrittenBoolean", Prefs::showInDock, std::nullopt, true),
                    row("textUnderBoolean", Prefs::showInDock, JSONValue("yes"), true),
                    row("twoUnderBoolean", Prefs::launchAtLogin, JSONValue(2), false),
                    row("oneUnderBoolean", Prefs::launchAtLogin, JSONValue(1), true),
                    row("zeroUnderBoolean", Prefs::showInDock, JSONValue(0), false),
                    row("booleanUnderBoolean", Prefs::showInDock, JSONValue(false), false),
                    row("nullUnderBoolean", Prefs::showInDock, JSONValue(), true),
                    row("fractionUnderInteger", Prefs::captureFrameRate, JSONValue(1.5), 60),
                    row("wholeDoubleUnderInteger", Prefs::captureFrameRate, JSONValue(30.0), 30),
                    row("negativeInteger", Prefs::startCountdown, JSONValue(-3), -3),
                    row("booleanUnderInteger", Prefs::captureFrameRate, JSONValue(true), 60),
                    row("textUnderInteger", Prefs::captureFrameRate, JSONValue("30"), 60),
                    row("integerUnderDouble", Prefs::snapDistance, JSONValue(30), 30.0),
                    row("fractionUnderDouble", Prefs::manualZoomHoldDelay, JSONValue(0.75), 0.75),
                    row("booleanUnderDouble", Prefs::snapDistance, JSONValue(true), 24.0),
                    row("emptyTextKept", Prefs::workspacePath, JSONValue(""), ""),
                    row("numberUnderText", Prefs::workspacePath, JSONValue(5), "~/VorlenWorkspace"),
                    row("arrayUnderText", Prefs::captureCodec, JSONValue::array({"hevc"}), "h264"),
                    row("anyValueUnderGeneralKey",
                        Prefs::Key<JSONValue>{QStringLiteral("project.defaults.look"), JSONValue()},
                        JSONValue::object({{"name", "Look"}}), JSONValue::object({{"name", "Look"}})),
                    row("nullUnderGeneralKey",
                        Prefs::Key<JSONValue>{QStringLiteral("project.defaults.look"), JSONValue("none")}, JSONValue(),
                        "none")),
    [](const auto& row) { return std::string(row.param.name); });

class PrefsTest : public testing::Test {
protected:
    ScopedPrefsFile prefsFile_;
};

TEST_F(PrefsTest, SetKeepsTheKindAndRemoveRestoresTheDefault)
{
    ASSERT_TRUE(Prefs::set(Prefs::captureFrameRate, 30).has_value());
    ASSERT_TRUE(Prefs::set(Prefs::launchAtLogin, true).has_value());
    ASSERT_TRUE(Prefs::set(Prefs::newProjectMedia, QStringLiteral("reference")).has_value());
    EXPECT_EQ(Prefs::value(Prefs::captureFrameRate), 30);
    EXPECT_TRUE(Prefs::value(Prefs::launchAtLogin));
    EXPECT_EQ(Prefs::value(Prefs::newProjectMedia), QStringLiteral("reference"));
    // Looks beneath the typed layer: the file must hold a real boolean, not a 1 that would also
    // read as true.
    EXPECT_EQ(PrefsStore::standard().object(Prefs::launchAtLogin.key), JSONValue(true));
    EXPECT_EQ(PrefsStore::standard().object(Prefs::launchAtLogin.key)->kind(), JSONValue::Kind::boolean);

    ASSERT_TRUE(Prefs::remove(Prefs::captureFrameRate.key).has_value());
    EXPECT_EQ(Prefs::value(Prefs::captureFrameRate), 60);
    // The 60 above comes from the key's default. Removing deletes the entry and does not write the
    // default into the file.
    EXPECT_EQ(PrefsStore::standard().object(Prefs::captureFrameRate.key), std::nullopt);
}

TEST_F(PrefsTest, NonFiniteNumbersAreRefused)
{
    ASSERT_TRUE(Prefs::set(Prefs::snapDistance, 12.0).has_value());
    // NaN cannot be written as JSON. The refused write must leave the earlier 12 in place and not
    // fall back to the default of 24.
    EXPECT_FALSE(Prefs::set(Prefs::snapDistance, std::nan("")).has_value());
    EXPECT_EQ(Prefs::value(Prefs::snapDistance), 12.0);
}

TEST_F(PrefsTest, ReadsTheWritesOfAnotherStoreOnTheSameFile)
{
    // Read once before the other store writes, so an outdated copy would still answer 1 below.
    EXPECT_EQ(Prefs::value(Prefs::layoutPreset), 1);
    PrefsStore otherProcess(PrefsStore::standard().filePath());
    ASSERT_TRUE(otherProcess.set(Prefs::layoutPreset.key, 4).has_value());
    EXPECT_EQ(Prefs::value(Prefs::layoutPreset), 4);
}

// Pins the names used in the file, which can differ from the constants: `outputFolder` is stored
// as "export.folder". Changing such a name would cut users off from the value they have saved.
TEST(PrefsKeysTest, DeclaredKeysAndDefaults)
{
    EXPECT_EQ(Prefs::outputFolder.key, QStringLiteral("export.folder"));
    EXPECT_EQ(Prefs::outputFolder.defaultValue, QStringLiteral("~/VorlenProjects"));
    EXPECT_EQ(Prefs::showRecordingStatusInMenuBar.key, QStringLiteral("recording.statusInMenuBar"));
    EXPECT_EQ(Prefs::hideAppFromRecording.key, QStringLiteral("recording.hideSelf"));
    EXPECT_EQ(Prefs::autoDuckSystemAudio.key, QStringLiteral("editor.autoDuck"));
    EXPECT_EQ(Prefs::audioEnhancementMode.defaultValue, QStringLiteral("noiseReduction"));
    EXPECT_EQ(Prefs::exportBrandWatermark.key, QStringLiteral("settings.export.watermark"));
    // The long text is pinned by its shape, not word for word: 143 characters, two paragraph
    // breaks and no line break at the end.
    EXPECT_EQ(Prefs::teleprompterText.defaultValue.size(), 143);
    EXPECT_EQ(Prefs::teleprompterText.defaultValue.count(QStringLiteral("\n\n")), 2);
    EXPECT_FALSE(Prefs::teleprompterText.defaultValue.endsWith(QLatin1Char('\n')));
}

// HOME points at a temporary folder for the test's life.
class PrefsFolderTest : public testing::Test {
protected:
    // The old HOME is saved in the initializer list, before the constructor's body replaces it.
    PrefsFolderTest() : previousHome_(qgetenv("HOME")) { qputenv("HOME", home_.path().toLocal8Bit()); }
    // The body runs before the members are destroyed, so HOME is restored before the temporary
    // folder is deleted.
    ~PrefsFolderTest() override { qputenv("HOME", previousHome_); }

    ScopedPrefsFile prefsFile_;
    QTemporaryDir home_;
    QByteArray previousHome_;
};

TEST_F(PrefsFolderTest, ProjectsFolderDefaultsToVorlenProjectsAndIsCreated)
{
    // Stops the test if the change of HOME has no effect, as the next call would otherwise create
    // a folder in the user's real home.
    ASSERT_EQ(QDir::homePath(), home_.path());
    const QString folder = Prefs::projectsFolder();
    EXPECT_EQ(folder, home_.path() + QStringLiteral("/VorlenProjects"));
    // Asking for the folder also creates it, so callers get a path they can use at once.
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

TEST_F(PrefsFolderTest, ProjectsFolderCreatesMissingParents)
{
    // The new home has no `Videos` folder, so both levels must be created. The tilde is stored as
    // it is and expanded on reading.
    ASSERT_TRUE(Prefs::set(Prefs::outputFolder, QStringLiteral("~/Videos/Tutorials")).has_value());
    const QString folder = Prefs::projectsFolder();
    EXPECT_EQ(folder, home_.path() + QStringLiteral("/Videos/Tutorials"));
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

TEST_F(PrefsFolderTest, ProjectsFolderBlockedByAFileStillAnswers)
{
    const QString blocked = home_.path() + QStringLiteral("/VorlenProjects");
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // No folder can be created where a file has the name. The path is returned all the same and
    // the file stays, so a returned path does not prove that the folder exists.
    EXPECT_EQ(Prefs::projectsFolder(), blocked);
    EXPECT_TRUE(QFileInfo(blocked).isFile());
}

// The home folder is known only at run time, so rows under it give just the part that follows it.
// The other rows leave that part null and fill `absolute`.
struct ExpandCase {
    const char* name;
    const char* path;
    const char* expectedBelowHome; // expected path after the home folder; nullptr: compare with `absolute`
    const char* absolute;
};

// Inherits the temporary HOME from a fixture without parameters, so the parameter support is added
// through `WithParamInterface`.
class PrefsExpandTest : public PrefsFolderTest, public testing::WithParamInterface<ExpandCase> {};

TEST_P(PrefsExpandTest, ExpandsALeadingTilde)
{
    // A null `expectedBelowHome` selects the second form, which resolves against the current
    // folder: run from /work, "~other/x" gives "/work/~other/x", while "/tmp/y" stays as it is.
    const QString expected =
        GetParam().expectedBelowHome
            ? home_.path() + QString::fromUtf8(GetParam().expectedBelowHome)
            : QDir::cleanPath(QDir::current().absoluteFilePath(QString::fromUtf8(GetParam().absolute)));
    EXPECT_EQ(Prefs::expand(QString::fromUtf8(GetParam().path)), expected);
}

// A tilde counts only at the start, alone or before a slash. "~other/x" is not looked up as a
// user's home but taken as a relative path. Results are cleaned too: "/tmp/./x/../y" becomes
// "/tmp/y".
INSTANTIATE_TEST_SUITE_P(Rows, PrefsExpandTest,
                         testing::Values(ExpandCase{"tildeAlone", "~", "", nullptr},
                                         ExpandCase{"tildeFolder", "~/VorlenProjects", "/VorlenProjects", nullptr},
                                         ExpandCase{"trailingSlashDropped", "~/a/b/", "/a/b", nullptr},
                                         ExpandCase{"absoluteCleaned", "/tmp/./x/../y", nullptr, "/tmp/y"},
                                         ExpandCase{"tildeInsideKept", "/tmp/~/x", nullptr, "/tmp/~/x"},
                                         ExpandCase{"otherUsersTildeIsRelative", "~other/x", nullptr, "~other/x"}),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace vorlen
