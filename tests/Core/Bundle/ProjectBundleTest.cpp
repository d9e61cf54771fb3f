/*
 * Tests the bundle folder that holds a project, from naming and creating it to saving, loading,
 * listing and previewing it. Most tests share a fixture that creates an empty bundle in a
 * temporary folder; saving then adds project.json, and loading must return an equal project. The
 * path tests fill that bundle with links to the outside and check which stored names are still
 * resolved. The makeProject tests store preferences first, read them through
 * readNewProjectDefaults and check the project built from a recording. Failure cases look at the
 * error code and also at the disk, because a failed operation must not damage what was there.
 */
#include "Core/Bundle/ProjectBundle.h"
#include "Core/Settings/PrefsDefaults.h"

#include "Core/FileBytes.h"
#include "Core/ScopedPrefsFile.h"
#include "Core/Settings/NewRecordingLook.h"
#include "Core/Settings/Prefs.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>
#include <thread>

namespace vorlen {
namespace {

// Names a microphone file but no camera file. The makeProject tests below rely on both: voice
// enhancement is expected on, and the camera off until a test adds a file.
RecordingInfo recordingInfo()
{
    RecordingInfo info(1280, 720, QRectF(0, 0, 640, 360), 12.5);
    info.microphoneFile = QStringLiteral("mic.m4a");
    return info;
}

// A document with something in most of its parts, so a byte-level round trip covers many coders.
Project richProject()
{
    // The quotation marks and the letters beyond ASCII put string escaping and text encoding into
    // the round trip.
    Project project(QStringLiteral("Rich ünïcode \"name\""));
    project.recording = recordingInfo();
    project.media.push_back(
        MediaItem(QStringLiteral("Song"), QStringLiteral("media/Song.m4a"), MediaItem::Kind::audio));
    // The clips meet at 5 and end at 12.5, the recording's duration, so together they cover the
    // take without a gap or an overlap.
    project.clips = {Clip(0, 5, RecordingSource{}), Clip(5, 12.5, RecordingSource{})};
    project.clips[1].speed = 1.5;
    // Neither 0.1 nor the 1/3 used below has an exact binary form. They come back equal only if
    // enough digits are written.
    project.clips[1].freezeDuration = 0.1;
    project.zooms.push_back(ZoomSegment(1, 3.25, 2, FollowCursorFocus{}));
    project.inPoint = 0.5;
    project.thumbnailTime = 1.0 / 3.0;
    project.background.imagePath = QStringLiteral("/tmp/x.png");
    return project;
}

// ---- sanitize

struct SanitizeCase {
    const char* name;
    QString text;
    QString expected;
};

class ProjectBundleSanitizeTest : public testing::TestWithParam<SanitizeCase> {};

// The result is compared as text alone; nothing is created on disk here.
TEST_P(ProjectBundleSanitizeTest, MakesTextSafeAsAFileName)
{
    EXPECT_EQ(ProjectBundle::sanitize(GetParam().text), GetParam().expected);
}

// Each of the ten reserved characters becomes one hyphen and runs are not merged, so "a::b" gives
// "a--b". Spaces and tabs are trimmed at the ends only, and line breaks stay even there. A text of
// nothing but spaces comes out empty, so a caller that needs a name must supply one, as create
// does with "Untitled".
INSTANTIATE_TEST_SUITE_P(
    Rows, ProjectBundleSanitizeTest,
    testing::Values(SanitizeCase{"separators", QStringLiteral("a/b:c"), QStringLiteral("a-b-c")},
                    SanitizeCase{"percent", QStringLiteral("50%"), QStringLiteral("50-")},
                    SanitizeCase{"everyReservedCharacter", QStringLiteral("/\\:?%*|\"<>"),
                                 QStringLiteral("----------")},
                    SanitizeCase{"consecutiveGiveConsecutiveHyphens", QStringLiteral("a::b"), QStringLiteral("a--b")},
                    SanitizeCase{"leadingSlash", QStringLiteral("/x"), QStringLiteral("-x")},
                    SanitizeCase{"spacesTrimmed", QStringLiteral("  Demo  "), QStringLiteral("Demo")},
                    SanitizeCase{"replaceBeforeTrim", QStringLiteral(" a/b "), QStringLiteral("a-b")},
                    // U+00A0 and U+3000 are space separators; tabs go too.
                    SanitizeCase{"unicodeSpacesAndTabs", QStringLiteral("\t\u00A0x y\u3000\t"), QStringLiteral("x y")},
                    SanitizeCase{"lineBreaksKept", QStringLiteral("a\nb\n"), QStringLiteral("a\nb\n")},
                    SanitizeCase{"caseAndOtherCharactersKept", QStringLiteral("Été.mov"), QStringLiteral("Été.mov")},
                    SanitizeCase{"emptyStaysEmpty", QString(), QString()},
                    SanitizeCase{"onlySpaces", QStringLiteral("   "), QString()}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- create

TEST(ProjectBundleCreate, TakesTheNextFreeNumberedName)
{
    // Numbering starts at 2: with the plain name and "Demo 2" taken, the next candidate is "Demo
    // 3".
    QTemporaryDir parent;
    ASSERT_TRUE(QDir(parent.path()).mkdir(QStringLiteral("Demo.vorlen")));
    ASSERT_TRUE(QDir(parent.path()).mkdir(QStringLiteral("Demo 2.vorlen")));
    const auto bundle = ProjectBundle::create(QStringLiteral("Demo"), parent.path());
    ASSERT_TRUE(bundle.has_value()) << bundle.error().message.toStdString();
    EXPECT_EQ(*bundle, parent.filePath(QStringLiteral("Demo 3.vorlen")));
    // A new bundle has its two subfolders but no project.json; that file first appears with a
    // save.
    EXPECT_EQ(entriesOf(*bundle), (QStringList{QStringLiteral("cache"), QStringLiteral("media")}));
    // An empty folder of the same name still counts as taken and must not be filled in.
    EXPECT_TRUE(entriesOf(parent.filePath(QStringLiteral("Demo.vorlen"))).isEmpty());
}

TEST(ProjectBundleCreate, AFileOrADanglingLinkTakesTheName)
{
    QTemporaryDir parent;
    writeBytes(parent.filePath(QStringLiteral("Demo.vorlen")), "not a folder");
    // The link's target does not exist, and an existence check that follows links, such as
    // QFileInfo::exists, reports false for it. The name is in use all the same, so creation must
    // move on to the next number.
    ASSERT_TRUE(
        QFile::link(parent.filePath(QStringLiteral("nowhere")), parent.filePath(QStringLiteral("Demo 2.vorlen"))));
    const auto bundle = ProjectBundle::create(QStringLiteral("Demo"), parent.path());
    ASSERT_TRUE(bundle.has_value()) << bundle.error().message.toStdString();
    EXPECT_EQ(*bundle, parent.filePath(QStringLiteral("Demo 3.vorlen")));
    EXPECT_EQ(readBytes(parent.filePath(QStringLiteral("Demo.vorlen"))), "not a folder");
    // Creating through the link would have made its target appear, outside the chosen name.
    EXPECT_FALSE(QFileInfo::exists(parent.filePath(QStringLiteral("nowhere"))));
}

TEST(ProjectBundleCreate, SanitizesTheNameAndCreatesMissingParents)
{
    QTemporaryDir root;
    const QString parent = root.filePath(QStringLiteral("a/b"));
    // The colon and the slash each become a hyphen and the outer spaces go, so one folder "Take-
    // 1-2.vorlen" is made. An unreplaced slash would have split the name into two path levels.
    const auto bundle = ProjectBundle::create(QStringLiteral(" Take: 1/2 "), parent);
    ASSERT_TRUE(bundle.has_value()) << bundle.error().message.toStdString();
    EXPECT_EQ(*bundle, QDir(parent).filePath(QStringLiteral("Take- 1-2.vorlen")));
    EXPECT_TRUE(QFileInfo(*bundle).isDir());

    // A lone slash is replaced, not dropped, so the name is "-" and the fallback is not used. The
    // tab below is trimmed away completely, and only that empty result turns into "Untitled".
    const auto untitled = ProjectBundle::create(QStringLiteral(" / "), parent);
    ASSERT_TRUE(untitled.has_value());
    EXPECT_EQ(QFileInfo(*untitled).fileName(), QStringLiteral("-.vorlen"));
    const auto empty = ProjectBundle::create(QStringLiteral("\t"), parent);
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(QFileInfo(*empty).fileName(), QStringLiteral("Untitled.vorlen"));
}

// A parent that cannot be a folder is reported as an io error, not worked around under another
// path.
TEST(ProjectBundleCreate, FailsWhenTheParentIsAFile)
{
    QTemporaryDir root;
    writeBytes(root.filePath(QStringLiteral("file")), "x");
    const auto bundle = ProjectBundle::create(QStringLiteral("Demo"), root.filePath(QStringLiteral("file")));
    ASSERT_FALSE(bundle.has_value());
    EXPECT_EQ(bundle.error().code, Error::Code::io);
}

// Two creators asking for the same name at once must never share a folder (they would overwrite each other's
// media and project.json).
TEST(ProjectBundleCreate, ConcurrentCreatorsGetDistinctFolders)
{
    QTemporaryDir parent;
    constexpr int kCreators = 12;
    // Sized before the threads start. Each thread writes just its own element, so no lock is
    // needed, but the vector must not be resized while they run.
    std::vector<QString> bundles(kCreators);
    std::vector<std::thread> threads;
    for (int i = 0; i < kCreators; ++i) {
        threads.emplace_back([&, i] {
            const auto bundle = ProjectBundle::create(QStringLiteral("Same"), parent.path());
            // A failure is recorded as an empty string and judged after the joins, on the main
            // thread.
            bundles[i] = bundle ? *bundle : QString();
        });
    }
    // The results may be read only once all threads have finished.
    for (std::thread& thread : threads) {
        thread.join();
    }
    // A set drops duplicates, so two creators sharing one folder would leave fewer than 12
    // entries. A single failure would still count as one distinct value, which is why the empty
    // string is looked for separately.
    const std::set<QString> distinct(bundles.begin(), bundles.end());
    EXPECT_EQ(distinct.size(), std::size_t(kCreators));
    EXPECT_EQ(distinct.count(QString()), 0u);
    // Counts the folders on disk as well: 12 creators must leave 12 folders and nothing else
    // beside them.
    EXPECT_EQ(entriesOf(parent.path()).size(), kCreators);
}

// ---- save and load

class ProjectBundleFileTest : public testing::Test {
protected:
    // Leaves a bundle without a project file. Tests that need a document save or write one
    // themselves, and the test for a missing project file depends on there being none.
    void SetUp() override
    {
        ASSERT_TRUE(parent_.isValid());
        auto bundle = ProjectBundle::create(QStringLiteral("P"), parent_.path());
        ASSERT_TRUE(bundle.has_value());
        bundle_ = *bundle;
    }
    QString projectFile() const { return ProjectBundle::projectFilePath(bundle_); }

    QTemporaryDir parent_;
    QString bundle_;
};

// Equality of the loaded project shows that no value is lost, and equality of the bytes shows that
// the written form is stable: opening and saving an unchanged project does not alter the file.
TEST_F(ProjectBundleFileTest, WrittenReadAndWrittenAgainIsByteIdentical)
{
    const Project project = richProject();
    ASSERT_TRUE(ProjectBundle::save(project, bundle_).has_value());
    const QByteArray first = readBytes(projectFile());
    ASSERT_FALSE(first.isEmpty());

    const auto loaded = ProjectBundle::load(bundle_);
    ASSERT_TRUE(loaded.has_value()) << loaded.error().message.toStdString();
    EXPECT_EQ(*loaded, project);

    ASSERT_TRUE(ProjectBundle::save(*loaded, bundle_).has_value());
    EXPECT_EQ(readBytes(projectFile()), first);
    // The exact listing also proves that saving twice left no temporary file in the bundle.
    EXPECT_EQ(entriesOf(bundle_),
              (QStringList{QStringLiteral("cache"), QStringLiteral("media"), QStringLiteral("project.json")}));
}

// The layout of the file is part of what is promised: two spaces of indentation, and keys in byte
// order.
TEST_F(ProjectBundleFileTest, WritesPrettySortedKeys)
{
    ASSERT_TRUE(ProjectBundle::save(Project(QStringLiteral("A")), bundle_).has_value());
    const QByteArray text = readBytes(projectFile());
    EXPECT_TRUE(text.startsWith("{\n  \"audio\""));
    // Both keys begin with "marker", so the next character decides. An order that ignored case
    // would put 's' before 't' and reverse the two.
    EXPECT_LT(text.indexOf("\"markerTags\""), text.indexOf("\"markers\"")); // byte order: 'T' < 's'
    EXPECT_LT(text.indexOf("\"version\""), text.lastIndexOf('}'));
}

// One way to put a number into a project that JSON cannot express, and the key path the error has
// to name.
struct NonFiniteCase {
    const char* name;
    // A plain function pointer is enough, because the lambdas in the rows capture nothing and
    // convert to one.
    void (*spoil)(Project&);
    const char* path;
};

class ProjectBundleNonFiniteTest : public ProjectBundleFileTest, public testing::WithParamInterface<NonFiniteCase> {};

TEST_P(ProjectBundleNonFiniteTest, SaveFailsAndKeepsThePreviousFile)
{
    // There must be a good file first, otherwise keeping the previous one could not be observed.
    ASSERT_TRUE(ProjectBundle::save(Project(QStringLiteral("Before")), bundle_).has_value());
    const QByteArray before = readBytes(projectFile());

    Project project = richProject();
    GetParam().spoil(project);
    const auto saved = ProjectBundle::save(project, bundle_);
    ASSERT_FALSE(saved.has_value());
    // JSON has no notation for NaN or infinity, so the save has to be refused instead of writing
    // something a reader could not take back.
    EXPECT_EQ(saved.error().code, Error::Code::encoding);
    EXPECT_TRUE(saved.error().message.contains(QLatin1String(GetParam().path))) << saved.error().message.toStdString();
    // The check for such numbers must therefore be finished before the existing file is replaced.
    EXPECT_EQ(readBytes(projectFile()), before);
    EXPECT_EQ(entriesOf(bundle_),
              (QStringList{QStringLiteral("cache"), QStringLiteral("media"), QStringLiteral("project.json")}));
}

// The bad value sits at a different depth in each row: inside an array element, at the top level,
// in a nested object and in the optional recording. The expected paths show the notation, with an
// index in brackets and a dot between keys.
INSTANTIATE_TEST_SUITE_P(
    Rows, ProjectBundleNonFiniteTest,
    testing::Values(NonFiniteCase{"nanClipEnd",
                                  [](Project& p) { p.clips[0].sourceEnd = std::numeric_limits<double>::quiet_NaN(); },
                                  "clips[0].sourceEnd"},
                    NonFiniteCase{"infiniteInPoint",
                                  [](Project& p) { p.inPoint = std::numeric_limits<double>::infinity(); }, "inPoint"},
                    NonFiniteCase{"negativeInfinityPadding",
                                  [](Project& p) { p.background.padding = -std::numeric_limits<double>::infinity(); },
                                  "background.padding"},
                    NonFiniteCase{"nanRecordingDuration",
                                  [](Project& p) { p.recording->duration = std::numeric_limits<double>::quiet_NaN(); },
                                  "recording.duration"}),
    [](const auto& row) { return std::string(row.param.name); });

// Such a file may hold work this program cannot read, so a save has to leave it alone and answer
// alreadyExists. This means save looks at the present file before it writes.
TEST_F(ProjectBundleFileTest, SaveNeverReplacesAProjectFileThatDoesNotDecode)
{
    // The first text is cut off in the middle of a word and is no JSON at all. The second is
    // well-formed but lacks the other keys, and the missing markerTags row further down shows that
    // one absent key is enough to make decoding fail.
    for (const QByteArray& unreadable :
         {QByteArray("{\"version\": 2, \"future\": tru"), QByteArray("{\"version\": 9}")}) {
        writeBytes(projectFile(), unreadable);
        const auto saved = ProjectBundle::save(richProject(), bundle_);
        ASSERT_FALSE(saved.has_value());
        EXPECT_EQ(saved.error().code, Error::Code::alreadyExists);
        EXPECT_EQ(readBytes(projectFile()), unreadable);
    }
}

// The counterpart of the refusal above: a readable project is replaced, as in any ordinary second
// save.
TEST_F(ProjectBundleFileTest, SaveReplacesAProjectFileThatDecodes)
{
    ASSERT_TRUE(ProjectBundle::save(Project(QStringLiteral("Old")), bundle_).has_value());
    ASSERT_TRUE(ProjectBundle::save(Project(QStringLiteral("New")), bundle_).has_value());
    EXPECT_EQ(ProjectBundle::load(bundle_)->name, QStringLiteral("New"));
}

// Saving does not create the bundle folder; that is left to create, which also picks the free
// name.
TEST(ProjectBundleSave, FailsIntoAMissingBundle)
{
    QTemporaryDir parent;
    const auto saved =
        ProjectBundle::save(Project(QStringLiteral("A")), parent.filePath(QStringLiteral("gone.vorlen")));
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().code, Error::Code::io);
}

TEST_F(ProjectBundleFileTest, LoadFailsWithoutProjectFile)
{
    const auto loaded = ProjectBundle::load(bundle_);
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error().code, Error::Code::notFound);
    // A missing bundle and a bundle without a project file give the same code, so callers cannot
    // tell them apart by it.
    EXPECT_EQ(ProjectBundle::load(parent_.filePath(QStringLiteral("missing.vorlen"))).error().code,
              Error::Code::notFound);
}

// One change to an otherwise valid document, and the text its error message must contain.
struct LoadErrorCase {
    const char* name;
    const char* key;       // top-level key to change
    JSONValue replacement; // null removes the key
    const char* expectedInMessage;
};

class ProjectBundleLoadErrorTest : public ProjectBundleFileTest, public testing::WithParamInterface<LoadErrorCase> {};

TEST_P(ProjectBundleLoadErrorTest, NamesTheKeyPath)
{
    // Starting from a complete, valid document makes the changed key the single reason for the
    // failure.
    JSONValue json = richProject().toJSON();
    auto& members = *json.objectValue();
    // Since a null replacement stands for removal, a row cannot be used to test a key that is
    // present with the value null.
    if (GetParam().replacement.isNull()) {
        members.erase(QString::fromLatin1(GetParam().key));
    } else {
        members[QString::fromLatin1(GetParam().key)] = GetParam().replacement;
    }
    // Written straight to disk, because save takes a Project and could not produce a document with
    // these mistakes.
    writeBytes(projectFile(), json.pretty());
    const auto loaded = ProjectBundle::load(bundle_);
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error().code, Error::Code::decoding);
    EXPECT_TRUE(loaded.error().message.contains(QLatin1String(GetParam().expectedInMessage)))
        << loaded.error().message.toStdString();
    // The message has to name the file as well as the key, so that a user with many projects can
    // find the damaged one.
    EXPECT_TRUE(loaded.error().message.contains(projectFile())) << loaded.error().message.toStdString();
}

// The clips row expects the index of the bad element, not just the name of the array. The date row
// shows that fractions of a second are not accepted, and the last one that a version of 1.5 is an
// error and is not rounded.
INSTANTIATE_TEST_SUITE_P(
    Rows, ProjectBundleLoadErrorTest,
    testing::Values(LoadErrorCase{"missingMarkerTags", "markerTags", JSONValue(), "markerTags"},
                    LoadErrorCase{"clipFieldOfWrongKind", "clips",
                                  JSONValue::array({JSONValue::object({{"sourceStart", "zero"}})}), "clips[0]"},
                    LoadErrorCase{"dateWithFraction", "createdAt", "2024-05-01T10:20:30.5Z", "createdAt"},
                    LoadErrorCase{"fractionalVersion", "version", 1.5, "version"}),
    [](const auto& row) { return std::string(row.param.name); });

// Text that does not parse gets the same decoding code as a document with a wrong key.
TEST_F(ProjectBundleFileTest, LoadRejectsTextThatIsNoJSON)
{
    writeBytes(projectFile(), "{\"name\": ");
    const auto loaded = ProjectBundle::load(bundle_);
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error().code, Error::Code::decoding);
}

TEST_F(ProjectBundleFileTest, LoadAcceptsAnyVersion)
{
    Project project = richProject();
    // The number is data here: it is written and read back unchanged, and loading does not turn
    // the project away because of it.
    project.version = 2;
    ASSERT_TRUE(ProjectBundle::save(project, bundle_).has_value());
    EXPECT_EQ(ProjectBundle::load(bundle_)->version, 2);
}

// ---- list

void setModified(const QString& path, const QDateTime& time)
{
    QFile file(path);
    // Qt sets file times on an open file. ReadWrite allows the change without emptying the file,
    // as opening with WriteOnly would.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
}

TEST(ProjectBundleList, ListsBundlesNewestFirst)
{
    QTemporaryDir folder;
    // A day in the past leaves room for the offsets below, so all the times set here are older
    // than the bundle created at the end.
    const QDateTime base = QDateTime::currentDateTimeUtc().addDays(-1);
    // Plain files named *.vorlen count as bundles too, which lets the test set their times.
    const QStringList names{QStringLiteral("old.vorlen"),     QStringLiteral("new.vorlen"),
                            QStringLiteral(".hidden.vorlen"), QStringLiteral("A.VORLEN"),
                            QStringLiteral("B.txt"),          QStringLiteral("vorlen")};
    for (const QString& name : names) {
        writeBytes(folder.filePath(name), "x");
    }
    // The offsets put the expected order as new (60), hidden (30), old (0). It differs from both
    // the order of creation and the order of names, so neither could pass for sorting by date.
    setModified(folder.filePath(QStringLiteral("old.vorlen")), base);
    setModified(folder.filePath(QStringLiteral("new.vorlen")), base.addSecs(60));
    setModified(folder.filePath(QStringLiteral(".hidden.vorlen")), base.addSecs(30));
    // A bundle without project.json, made now, is the newest.
    ASSERT_TRUE(ProjectBundle::create(QStringLiteral("Fresh"), folder.path()).has_value());

    const auto bundles = ProjectBundle::list(folder.path());
    // Three names are absent from the result: "A.VORLEN", because the extension is compared with
    // its case, "B.txt", and "vorlen", which has no dot before the word. The hidden bundle is
    // listed, although a plain directory listing in Qt would leave it out.
    const std::vector<QString> expected{
        folder.filePath(QStringLiteral("Fresh.vorlen")), folder.filePath(QStringLiteral("new.vorlen")),
        folder.filePath(QStringLiteral(".hidden.vorlen")), folder.filePath(QStringLiteral("old.vorlen"))};
    EXPECT_EQ(bundles, expected);
}

TEST(ProjectBundleList, UnreadableDatesSortLastAndMissingFoldersListNothing)
{
    QTemporaryDir folder;
    // The link's target does not exist, so there is no modification time to read, yet the entry
    // has to be listed.
    ASSERT_TRUE(
        QFile::link(folder.filePath(QStringLiteral("nowhere")), folder.filePath(QStringLiteral("dangling.vorlen"))));
    writeBytes(folder.filePath(QStringLiteral("real.vorlen")), "x");
    // The real file is dated 1971, older than anything likely in use, and still comes before the
    // entry without a date.
    setModified(folder.filePath(QStringLiteral("real.vorlen")), QDateTime::fromSecsSinceEpoch(0, Qt::UTC).addYears(1));
    const auto bundles = ProjectBundle::list(folder.path());
    ASSERT_EQ(bundles.size(), 2u);
    EXPECT_EQ(bundles[0], folder.filePath(QStringLiteral("real.vorlen")));
    EXPECT_EQ(bundles[1], folder.filePath(QStringLiteral("dangling.vorlen")));

    // A folder that is missing and a path that is a file both give an empty list, not an error, so
    // a caller cannot learn the reason from the result.
    EXPECT_TRUE(ProjectBundle::list(folder.filePath(QStringLiteral("missing"))).empty());
    EXPECT_TRUE(ProjectBundle::list(folder.filePath(QStringLiteral("real.vorlen"))).empty());
}

// ---- resolve

struct ResolveCase {
    const char* name;
    QString stored;
    QString expectedRelative; // empty: refused
};

// Builds on the bundle fixture and adds the links that the rows refer to by name.
class ProjectBundleResolveTest : public ProjectBundleFileTest, public testing::WithParamInterface<ResolveCase> {
protected:
    void SetUp() override
    {
        // Has to run first: it creates the bundle and sets the path that the links below are
        // placed in.
        ProjectBundleFileTest::SetUp();
        // Lies beside the bundle in the same parent, so both a climb with ".." and a link can
        // reach it.
        outside_ = parent_.filePath(QStringLiteral("outside"));
        ASSERT_TRUE(QDir().mkpath(outside_));
        writeBytes(QDir(outside_).filePath(QStringLiteral("secret.txt")), "secret");
        ASSERT_TRUE(QFile::link(outside_, QDir(bundle_).filePath(QStringLiteral("out"))));
        // The link carries an ordinary media name, so the name alone does not reveal that the file
        // lies outside.
        ASSERT_TRUE(QFile::link(QDir(outside_).filePath(QStringLiteral("secret.txt")),
                                QDir(bundle_).filePath(QStringLiteral("screen.mov"))));
        ASSERT_TRUE(QFile::link(parent_.filePath(QStringLiteral("nowhere")),
                                QDir(bundle_).filePath(QStringLiteral("dangling"))));
        // A relative target, read from the link's own folder, so it leads to the bundle's media
        // folder and stays inside.
        ASSERT_TRUE(QFile::link(QStringLiteral("media"), QDir(bundle_).filePath(QStringLiteral("inside"))));
    }
    QString outside_;
};

TEST_P(ProjectBundleResolveTest, KeepsRelativeNamesInsideTheBundle)
{
    const auto resolved = ProjectBundle::resolve(bundle_, GetParam().stored);
    // Refused names share one code, invalidArgument, whether they are empty, climb out or run
    // through a link.
    if (GetParam().expectedRelative.isEmpty()) {
        ASSERT_FALSE(resolved.has_value()) << resolved->toStdString();
        EXPECT_EQ(resolved.error().code, Error::Code::invalidArgument);
    } else {
        ASSERT_TRUE(resolved.has_value()) << resolved.error().message.toStdString();
        // The path returned is the cleaned name joined to the bundle. A link inside the bundle is
        // followed for the check but kept in the result: "inside/a.wav" does not turn into
        // "media/a.wav".
        EXPECT_EQ(*resolved, QDir(bundle_).filePath(GetParam().expectedRelative));
    }
}

// Dots are worked out before judging: "media/../cache/./w.json" becomes "cache/w.json" and is
// accepted, while "media/../../outside/secret.txt" ends above the bundle and is refused.
// "media/.." is the bundle itself and names no file in it. The accepted files do not exist, so
// resolving does not require the file to be there. A dangling link is refused as the last part of
// a name and as a folder within it.
INSTANTIATE_TEST_SUITE_P(
    Rows, ProjectBundleResolveTest,
    testing::Values(ResolveCase{"plainName", QStringLiteral("mic.m4a"), QStringLiteral("mic.m4a")},
                    ResolveCase{"mediaFile", QStringLiteral("media/Song.m4a"), QStringLiteral("media/Song.m4a")},
                    ResolveCase{"dotsThatStayInside", QStringLiteral("media/../cache/./w.json"),
                                QStringLiteral("cache/w.json")},
                    ResolveCase{"linkWithinTheBundle", QStringLiteral("inside/a.wav"), QStringLiteral("inside/a.wav")},
                    ResolveCase{"parent", QStringLiteral("../outside/secret.txt"), QString()},
                    ResolveCase{"climbsOutLater", QStringLiteral("media/../../outside/secret.txt"), QString()},
                    ResolveCase{"theBundleItself", QStringLiteral("media/.."), QString()},
                    ResolveCase{"linkedFolderOutside", QStringLiteral("out/secret.txt"), QString()},
                    ResolveCase{"linkedFileOutside", QStringLiteral("screen.mov"), QString()},
                    ResolveCase{"danglingLink", QStringLiteral("dangling"), QString()},
                    ResolveCase{"danglingLinkAsFolder", QStringLiteral("dangling/x"), QString()},
                    ResolveCase{"empty", QString(), QString()},
                    ResolveCase{"nulCharacter", QStringLiteral("a") + QChar(0) + QStringLiteral("b"), QString()}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ProjectBundleFileTest, ResolveKeepsAbsolutePathsAndNeedsTheBundle)
{
    // Confinement applies to relative names. An absolute path is returned as it is, apart from
    // tidying such as the doubled slash.
    EXPECT_EQ(*ProjectBundle::resolve(bundle_, QStringLiteral("/srv/media//a.mov")),
              QStringLiteral("/srv/media/a.mov"));
    // Even a harmless relative name fails with notFound when the bundle is gone, since there is no
    // folder to resolve it against.
    const auto missing = ProjectBundle::resolve(parent_.filePath(QStringLiteral("gone.vorlen")), QStringLiteral("a"));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().code, Error::Code::notFound);
}

TEST_F(ProjectBundleFileTest, LoadEventsReadsOnlyInsideTheBundle)
{
    RecordingEvents events;
    events.cursor.push_back(CursorSample{1, 0.5, 0.5, QStringLiteral("arrow")});
    ASSERT_TRUE(events.save(QDir(bundle_).filePath(QStringLiteral("events.json"))).has_value());
    // The same events are stored just outside the bundle. Reading them through "../events.json"
    // would succeed if the path were not checked, so the empty result below comes from the check
    // and not from a missing file.
    ASSERT_TRUE(events.save(parent_.filePath(QStringLiteral("events.json"))).has_value());

    Project project = richProject();
    // Neither recordingInfo() nor richProject() sets an events file, yet the events are found: the
    // name is already there in a newly built RecordingInfo.
    EXPECT_EQ(ProjectBundle::loadEvents(project, bundle_).value(), events);
    // A name that leads outside, a missing file and no name at all each count as a recording
    // without events. None of them is an error, so a project still opens without its events.
    project.recording->eventsFile = QStringLiteral("../events.json");
    EXPECT_EQ(ProjectBundle::loadEvents(project, bundle_).value(), RecordingEvents());
    project.recording->eventsFile = QStringLiteral("missing.json");
    EXPECT_EQ(ProjectBundle::loadEvents(project, bundle_).value(), RecordingEvents());
    project.recording->eventsFile.reset();
    EXPECT_EQ(ProjectBundle::loadEvents(project, bundle_).value(), RecordingEvents());
}

// A damaged events file must not pass for a recording without events.
TEST_F(ProjectBundleFileTest, LoadEventsFailsOnADamagedFile)
{
    const QString file = QDir(bundle_).filePath(QStringLiteral("events.json"));
    // Well-formed JSON with a text where the click's time should be a number, so it is the
    // decoding of the fields that fails and the message can point to clicks[0].
    writeBytes(file, R"({"cursor": [], "clicks": [{"t": "soon"}], "keys": []})");
    Project project = richProject();
    project.recording->eventsFile = QStringLiteral("events.json");
    const Result<RecordingEvents> events = ProjectBundle::loadEvents(project, bundle_);
    ASSERT_FALSE(events);
    EXPECT_EQ(events.error().code, Error::Code::decoding);
    EXPECT_TRUE(events.error().message.contains(QStringLiteral("clicks[0]"))) << events.error().message.toStdString();
}

// ---- makeProject

class ProjectBundleMakeProjectTest : public testing::Test {
protected:
    // Stops a failed store from going unnoticed. ASSERT_TRUE returns from this helper alone, but
    // the failure it records still fails the test.
    template <class T> static void set(const Prefs::Key<T>& key, const T& value)
    {
        ASSERT_TRUE(Prefs::set(key, value).has_value());
    }

    // A look with a color background, so it cannot be confused with a random gradient. The hidden
    // camera and the canvas preset are there to prove the opposite: both must not reach a new
    // project.
    static StylePreset rememberedLook()
    {
        StylePreset look;
        look.name = QStringLiteral("Last look");
        look.background.kind = BackgroundKind::color;
        look.background.colorHex = QStringLiteral("#123456");
        look.screen.radius = 30;
        look.camera.show = false;
        look.camera.size = 0.3;
        look.canvas.preset = AspectPreset::reels;
        return look;
    }

    // The gradient is drawn at random, so tests can check membership in this set of 18 but not one
    // particular id. A preset added to or removed from the program has to be matched here.
    static bool isBuiltInGradient(const QString& id)
    {
        static const QSet<QString> ids{QStringLiteral("bigsur"), QStringLiteral("monterey"), QStringLiteral("ventura"),
                                       QStringLiteral("sonoma"), QStringLiteral("sequoia"),  QStringLiteral("ocean"),
                                       QStringLiteral("sunset"), QStringLiteral("aurora"),   QStringLiteral("midnight"),
                                       QStringLiteral("peach"),  QStringLiteral("lime"),     QStringLiteral("graphite"),
                                       QStringLiteral("violet"), QStringLiteral("flamingo"), QStringLiteral("mint"),
                                       QStringLiteral("dusk"),   QStringLiteral("royal"),    QStringLiteral("candy")};
        return ids.contains(id);
    }

    // Keeps the preferences a test stores within that test; the default expectations below depend
    // on starting without any.
    ScopedPrefsFile prefs_;
};

TEST_F(ProjectBundleMakeProjectTest, BuildsOneClipOverTheTakeWithDefaultPreferences)
{
    // Kept in a variable because the end of the test adds a camera file to the same recording.
    RecordingInfo info = recordingInfo();
    const Project project = ProjectBundle::makeProject(info, QStringLiteral("Take"), readNewProjectDefaults(true));
    EXPECT_EQ(project.name, QStringLiteral("Take"));
    EXPECT_EQ(project.recording, info);
    ASSERT_EQ(project.clips.size(), 1u);
    EXPECT_TRUE(isRecording(project.clips[0].source));
    EXPECT_EQ(project.clips[0].sourceStart, 0);
    // The end of the clip is the recording's duration, so the first version of the timeline plays
    // the whole take at normal speed.
    EXPECT_EQ(project.clips[0].sourceEnd, 12.5);
    EXPECT_EQ(project.clips[0].speed, 1);
    EXPECT_FALSE(project.camera.show); // no camera file
    EXPECT_EQ(project.autoZoom.intensity, 1.5);
    EXPECT_EQ(project.background.kind, BackgroundKind::gradient);
    EXPECT_TRUE(isBuiltInGradient(project.background.gradientID)) << project.background.gradientID.toStdString();
    EXPECT_FALSE(project.audio.ducking);
    EXPECT_TRUE(project.audio.enhance); // a microphone file and the default "noiseReduction"
    EXPECT_EQ(project.audio.enhancement, AudioEnhancement::noiseReduction);
    EXPECT_TRUE(project.captions.show);
    EXPECT_EQ(project.captions.language, QStringLiteral("en-US"));
    EXPECT_EQ(project.captions.maxWordsPerLine, 6);

    info.cameraFile = QStringLiteral("camera.mov");
    // The camera file is the one relevant change, and it alone turns the camera on.
    EXPECT_TRUE(ProjectBundle::makeProject(info, QStringLiteral("Take"), readNewProjectDefaults(false)).camera.show);
}

TEST_F(ProjectBundleMakeProjectTest, PicksRandomGradientsOnlyWhenAsked)
{
    QSet<QString> seen;
    // Enough rounds to make a false failure practically impossible, while the test asks for no
    // more than two different results.
    for (int i = 0; i < 60; ++i) {
        seen.insert(ProjectBundle::makeProject(recordingInfo(), QStringLiteral("T"), readNewProjectDefaults(false))
                        .background.gradientID);
    }
    EXPECT_GT(seen.size(), 1); // 60 draws from 18 presets all alike: 18^-59

    set(Prefs::randomBackground, false);
    // With the preference off the background equals the default settings as a whole, so nothing of
    // a gradient choice may remain in it.
    EXPECT_EQ(
        ProjectBundle::makeProject(recordingInfo(), QStringLiteral("T"), readNewProjectDefaults(false)).background,
        BackgroundSettings());
}

TEST_F(ProjectBundleMakeProjectTest, FollowsTheProjectPreferences)
{
    set(Prefs::autoZoomIntensity, 2.25);
    set(Prefs::autoDuckSystemAudio, true);
    set(Prefs::captionBurnIn, false);
    set(Prefs::captionLanguage, QStringLiteral("de-DE"));
    set(Prefs::captionMaxWords, std::int64_t(3));
    // The preferences must be stored before this line, because readNewProjectDefaults collects
    // them and makeProject works from what it returned.
    const Project project =
        ProjectBundle::makeProject(recordingInfo(), QStringLiteral("T"), readNewProjectDefaults(true));
    EXPECT_EQ(project.autoZoom.intensity, 2.25);
    EXPECT_TRUE(project.audio.ducking);
    EXPECT_FALSE(project.captions.show);
    EXPECT_EQ(project.captions.language, QStringLiteral("de-DE"));
    EXPECT_EQ(project.captions.maxWordsPerLine, 3);
}

// Crosses the stored preference with the presence of a microphone. Whether enhancement is on and
// which mode is kept are checked apart from each other.
struct EnhancementCase {
    const char* name;
    const char* preference; // nullptr: not stored
    bool hasMicrophone;
    bool expectedEnhance;
    AudioEnhancement expectedMode;
};

class ProjectBundleEnhancementTest : public ProjectBundleMakeProjectTest,
                                     public testing::WithParamInterface<EnhancementCase> {};

TEST_P(ProjectBundleEnhancementTest, SetsVoiceEnhancement)
{
    // Leaving the key unset differs from storing a value: the absent rows test the built-in
    // default, which behaves like noise reduction.
    if (GetParam().preference) {
        set(Prefs::audioEnhancementMode, QString::fromLatin1(GetParam().preference));
    }
    RecordingInfo info = recordingInfo();
    if (!GetParam().hasMicrophone) {
        info.microphoneFile.reset();
    }
    const Project project = ProjectBundle::makeProject(info, QStringLiteral("T"), readNewProjectDefaults(false));
    EXPECT_EQ(project.audio.enhance, GetParam().expectedEnhance);
    EXPECT_EQ(project.audio.enhancement, GetParam().expectedMode);
}

// Enhancement is on only with both a microphone and a mode that is known and not off. The mode is
// kept even when there is no microphone: "studio" without one gives studio with enhancement off.
// For "off" and for unknown text the mode falls back to noiseReduction, but it is switched off.
INSTANTIATE_TEST_SUITE_P(
    Rows, ProjectBundleEnhancementTest,
    testing::Values(EnhancementCase{"absentWithMic", nullptr, true, true, AudioEnhancement::noiseReduction},
                    EnhancementCase{"absentWithoutMic", nullptr, false, false, AudioEnhancement::noiseReduction},
                    EnhancementCase{"studioWithMic", "studio", true, true, AudioEnhancement::studio},
                    EnhancementCase{"studioWithoutMic", "studio", false, false, AudioEnhancement::studio},
                    // The stored raw value is not the preference's text: it counts as "other".
                    EnhancementCase{"rawValueIsOther", "Studio", true, false, AudioEnhancement::noiseReduction},
                    EnhancementCase{"off", "off", true, false, AudioEnhancement::noiseReduction}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ProjectBundleMakeProjectTest, AppliesTheRememberedLookButNotItsCanvas)
{
    // Stored before the defaults are read. From here on the look competes with the auto-zoom
    // preference set on the next line and with the random background.
    ASSERT_TRUE(NewRecordingLook::setSaved(rememberedLook()).has_value());
    set(Prefs::autoZoomIntensity, 2.0);
    RecordingInfo info = recordingInfo();
    info.cameraFile = QStringLiteral("camera.mov");

    const Project project = ProjectBundle::makeProject(info, QStringLiteral("T"), readNewProjectDefaults(true));
    EXPECT_EQ(project.background, rememberedLook().background); // no random gradient over it
    EXPECT_EQ(project.screen.radius, 30);
    EXPECT_EQ(project.camera.size, 0.3);
    EXPECT_TRUE(project.camera.show); // from the camera file, not the look
    // The canvas stays at its defaults although the look holds the reels preset.
    EXPECT_EQ(project.canvas, CanvasSettings());
    EXPECT_EQ(project.autoZoom.intensity, 2.0); // the look has no auto-zoom part

    StylePreset withAutoZoom = rememberedLook();
    // The auto-zoom part is optional and has to be given a value before a member of it can be set.
    withAutoZoom.autoZoom = AutoZoomSettings();
    withAutoZoom.autoZoom->intensity = 3.0;
    ASSERT_TRUE(NewRecordingLook::setSaved(withAutoZoom).has_value());
    // When the look does have an auto-zoom part it takes precedence: 3.0 is expected although the
    // preference still says 2.0.
    EXPECT_EQ(ProjectBundle::makeProject(info, QStringLiteral("T"), readNewProjectDefaults(true)).autoZoom.intensity,
              3.0);
}

TEST_F(ProjectBundleMakeProjectTest, IgnoresTheRememberedLookWhenNotAskedOrSwitchedOff)
{
    // A look has to be stored, or ignoring it could not be told from having none. The random
    // background is switched off next, so the expected result is exactly the default and any trace
    // of the look would show.
    ASSERT_TRUE(NewRecordingLook::setSaved(rememberedLook()).has_value());
    set(Prefs::randomBackground, false);
    EXPECT_EQ(
        ProjectBundle::makeProject(recordingInfo(), QStringLiteral("T"), readNewProjectDefaults(false)).background,
        BackgroundSettings());

    set(Prefs::rememberLook, false);
    // The argument now asks for the look, but the preference forbids it. Both have to agree before
    // a remembered look is applied.
    EXPECT_EQ(ProjectBundle::makeProject(recordingInfo(), QStringLiteral("T"), readNewProjectDefaults(true)).background,
              BackgroundSettings());
}

TEST_F(ProjectBundleMakeProjectTest, AnUndecodableLookCountsAsNone)
{
    set(NewRecordingLook::savedKey, JSONValue::object({{"name", "Last look"}}));
    // The stored value has a name and none of the other parts, so it does not decode. The project
    // is then built as if nothing had been remembered, with a random gradient and the default
    // screen style, and no error reaches the caller.
    const Project project =
        ProjectBundle::makeProject(recordingInfo(), QStringLiteral("T"), readNewProjectDefaults(true));
    EXPECT_TRUE(isBuiltInGradient(project.background.gradientID));
    EXPECT_EQ(project.screen, ScreenStyle());
}

// ---- QuickLook previews

struct ThumbnailCase {
    const char* name;
    int width;
    int height;
    int expectedWidth;
    int expectedHeight;
};

class ProjectBundleQuickLookTest : public ProjectBundleFileTest, public testing::WithParamInterface<ThumbnailCase> {};

TEST_P(ProjectBundleQuickLookTest, WritesThumbnailAndPreview)
{
    // Filled with a single color, so the corner pixel of the thumbnail can be compared exactly:
    // scaling does not change it and PNG stores it without loss.
    QImage cover(GetParam().width, GetParam().height, QImage::Format_ARGB32);
    cover.fill(QColor(200, 40, 40));
    ProjectBundle::writeQuickLookThumbnail(cover, bundle_);

    const QImage thumbnail(ProjectBundle::quickLookThumbnailPath(bundle_));
    EXPECT_EQ(thumbnail.size(), QSize(GetParam().expectedWidth, GetParam().expectedHeight));
    EXPECT_EQ(thumbnail.pixelColor(0, 0).rgb(), QColor(200, 40, 40).rgb());
    // The format is read from the file's contents, so a picture in another format under a .png
    // name would be noticed.
    EXPECT_EQ(QImageReader(ProjectBundle::quickLookThumbnailPath(bundle_)).format(), QByteArray("png"));
    const QImage preview(ProjectBundle::quickLookPreviewPath(bundle_));
    // The preview keeps the full size of the cover; only the thumbnail is made smaller.
    EXPECT_EQ(preview.size(), cover.size());
}

// The longer side is limited to 512 and the other is cut to a whole number: 1964 × 512 / 3024 is
// 332.5 and becomes 332, and 1000 × 512 / 1001 is 511.5 and becomes 511. A cover of 300 × 200 is
// already within the limit and keeps its size.
INSTANTIATE_TEST_SUITE_P(Rows, ProjectBundleQuickLookTest,
                         testing::Values(ThumbnailCase{"wide", 1920, 1080, 512, 288},
                                         ThumbnailCase{"truncated", 3024, 1964, 512, 332},
                                         ThumbnailCase{"tall", 1000, 1001, 511, 512},
                                         ThumbnailCase{"neverEnlarged", 300, 200, 300, 200}),
                         [](const auto& row) { return std::string(row.param.name); });

// What the thumbnailer shows: the preview, then what an earlier version stored in "QuickLook", then the cover.
TEST_F(ProjectBundleFileTest, FilePreviewIsTheFirstPictureThere)
{
    // A bundle without any picture gives no path at all, so callers have to handle the empty
    // optional.
    EXPECT_EQ(ProjectBundle::filePreviewPath(bundle_), std::nullopt);
    // Makes the folders on the way first, because saving a QImage does not create them and not all
    // of these places exist in a new bundle.
    const auto put = [this](const QString& relative) {
        const QString path = QDir(bundle_).filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::green);
        EXPECT_TRUE(picture.save(path));
        return path;
    };
    // Each one put in place takes over from those before it.
    for (const QString& file : {QStringLiteral("thumbnail.png"), QStringLiteral("QuickLook/Thumbnail.png"),
                                QStringLiteral("QuickLook/Preview.png"), QStringLiteral("cache/preview/Preview.png")}) {
        // The files go in from the lowest rank to the highest and the earlier ones stay, so each
        // step shows the new file winning over those present. There is no project.json in this
        // bundle, so the age of the pictures is compared with nothing.
        const QString path = put(file);
        EXPECT_EQ(ProjectBundle::filePreviewPath(bundle_), path) << file.toStdString();
    }
}

// A preview drawn before the document last changed may show an old look: it is passed over, the cover never is.
TEST_F(ProjectBundleFileTest, FilePreviewOlderThanTheDocumentIsPassedOver)
{
    // Like the helper in the test before, but with a chosen modification time, so the test need
    // not wait for clocks to move.
    const auto put = [this](const QString& relative, const QDateTime& when) {
        const QString path = QDir(bundle_).filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::green);
        EXPECT_TRUE(picture.save(path));
        QFile file(path);
        // The time is set after the picture has been saved, since saving again would replace it
        // with the current time.
        EXPECT_TRUE(file.open(QIODevice::ReadWrite) && file.setFileTime(when, QFileDevice::FileModificationTime));
        return path;
    };
    // Whole offsets from this moment place the pictures before the document or level with it.
    const QDateTime edited = QDateTime::currentDateTimeUtc().addSecs(-60);
    ASSERT_TRUE(ProjectBundle::save(Project(QStringLiteral("P")), bundle_).has_value());
    {
        // The inner block closes the document before any picture is compared with it.
        QFile document(projectFile());
        ASSERT_TRUE(document.open(QIODevice::ReadWrite));
        ASSERT_TRUE(document.setFileTime(edited, QFileDevice::FileModificationTime));
    }
    // The cover is ten minutes older than the document and is still the one chosen, because its
    // age is not held against it.
    const QString cover = put(QStringLiteral("thumbnail.png"), edited.addSecs(-600));
    // One second older than the document is enough to be passed over. The path is kept, since the
    // same file is expected again once it has been renewed.
    const QString stale = put(QStringLiteral("cache/preview/Preview.png"), edited.addSecs(-1));
    // The older location follows the same rule: at 300 seconds before the document it is skipped
    // as well, which leaves the cover.
    put(QStringLiteral("QuickLook/Preview.png"), edited.addSecs(-300));
    EXPECT_EQ(ProjectBundle::filePreviewPath(bundle_), cover);
    // Written anew with exactly the document's time, so this tests the boundary: equal counts as
    // current.
    put(QStringLiteral("cache/preview/Preview.png"), edited);
    EXPECT_EQ(ProjectBundle::filePreviewPath(bundle_), stale) << "a preview as new as the document counts";
}

TEST(ProjectBundleQuickLook, DoesNothingForAMissingBundle)
{
    QTemporaryDir parent;
    const QString bundle = parent.filePath(QStringLiteral("gone.vorlen"));
    QImage cover(64, 36, QImage::Format_ARGB32);
    cover.fill(Qt::white);
    // The call reports nothing, so the disk is the only witness: it must not create the bundle
    // folder in order to have a place for its pictures.
    ProjectBundle::writeQuickLookThumbnail(cover, bundle);
    EXPECT_FALSE(QFileInfo::exists(bundle));
    EXPECT_TRUE(entriesOf(parent.path()).isEmpty());
}

} // namespace
} // namespace vorlen
