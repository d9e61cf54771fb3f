/*
 * Runs the library model against real bundle folders on disk and checks scanning, search, sorting,
 * duplicating, renaming, trashing and thumbnails. A test writes bundles, has the model scan the
 * folder, then compares the model's items with the files on disk and with what the scripted
 * dialogs recorded. Scans and pictures finish asynchronously, so a test has to wait for them
 * before it reads results. Editors are played by hooks that note their calls and decide whether
 * saving or closing succeeds. The rename fixture builds on the plain one, and the Trash fixture
 * builds on the rename one with a home folder of its own.
 */
#include "Shell/Library/LibraryModel.h"

#include "Core/Bundle/ProjectBundle.h"
#include "LibraryFixtures.h"
#include "MediaFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

namespace vorlen {
namespace {

using namespace library_test;

// Adds nothing to the shared fixture; it gives these tests their group name and the rename fixture
// further down a base.
class LibraryModelTest : public LibraryFolderTest {};

TEST_F(LibraryModelTest, ScanListsReadableBundlesNewestFirstWithTheirFacts)
{
    // Folder name and title differ, so the names expected below show that the list takes the title
    // from the document and not from the folder.
    const QString older = makeBundle(folder_, QStringLiteral("older-folder"),
                                     {.title = QStringLiteral("Older"), .duration = 12.5, .modifiedSeconds = 1000000});
    // No duration is given, so the 10 expected below is the length the helper gives a bundle by
    // default.
    const QString newer =
        makeBundle(folder_, QStringLiteral("Newer"),
                   {.title = QStringLiteral("Newer title"), .camera = true, .captions = 3, .modifiedSeconds = 2000000});
    // Hidden files and nested folders count towards the size.
    QFile hidden(QDir(older).filePath(QStringLiteral(".hidden")));
    ASSERT_TRUE(hidden.open(QIODevice::WriteOnly));
    // These 1000 bytes and the 500 of the nested file come back in the expected size of Older, on
    // top of the length of its document.
    hidden.write(QByteArray(1000, 'x'));
    hidden.close();
    ASSERT_TRUE(QDir().mkpath(QDir(older).filePath(QStringLiteral("media/inner.pkg"))));
    QFile nested(QDir(older).filePath(QStringLiteral("media/inner.pkg/data")));
    ASSERT_TRUE(nested.open(QIODevice::WriteOnly));
    nested.write(QByteArray(500, 'y'));
    nested.close();
    // Adding entries to a folder updates its modification time. Both times, access and
    // modification, go back to 1000000 s, so the files written above cannot make Older count as
    // the newer project.
    const timespec times[2] = {{1000000, 0}, {1000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(older).constData(), times, 0), 0);
    // Left out: a broken document, no document, another case of the extension, a plain file.
    const QString broken = QDir(folder_).filePath(QStringLiteral("Broken.vorlen"));
    QDir().mkpath(broken);
    QFile brokenJSON(ProjectBundle::projectFilePath(broken));
    ASSERT_TRUE(brokenJSON.open(QIODevice::WriteOnly));
    brokenJSON.write("{ not json");
    brokenJSON.close();
    QDir().mkpath(QDir(folder_).filePath(QStringLiteral("Empty.vorlen")));
    makeBundle(folder_, QStringLiteral("Upper"), {.title = QStringLiteral("Upper")});
    // The bundle itself is complete and readable, so the capital V of its extension is the one
    // reason for leaving it out.
    QDir(folder_).rename(QStringLiteral("Upper.vorlen"), QStringLiteral("Upper.Vorlen"));

    reloadAndWait(model_, folder_);

    // An ASSERT, because the lines below index items 0 and 1 and would read past the end of a
    // shorter list.
    ASSERT_EQ(names(model_.items()), (QStringList{QStringLiteral("Newer title"), QStringLiteral("Older")}));
    const LibraryItem& first = model_.items()[0];
    EXPECT_EQ(first.url, newer);
    EXPECT_DOUBLE_EQ(first.duration, 10);
    EXPECT_TRUE(first.hasCamera);
    EXPECT_EQ(first.captions, 3);
    EXPECT_EQ(first.modified.toSecsSinceEpoch(), 2000000);
    const LibraryItem& second = model_.items()[1];
    EXPECT_DOUBLE_EQ(second.duration, 12.5);
    EXPECT_FALSE(second.hasCamera);
    EXPECT_EQ(second.captions, 0);
    // The lengths of the files, not the disk blocks they take.
    EXPECT_EQ(second.size, QFileInfo(ProjectBundle::projectFilePath(older)).size() + 1000 + 500);
    EXPECT_EQ(model_.rowCount(), 2);
    EXPECT_EQ(model_.data(model_.index(0), Qt::DisplayRole).toString(), QStringLiteral("Newer title"));
    EXPECT_EQ(model_.data(model_.index(0), Qt::ToolTipRole).toString(), QStringLiteral("Double-click to open"));
}

TEST_F(LibraryModelTest, AMissingFolderGivesAnEmptyLibrary)
{
    // Nothing creates this path, so the scan meets a folder that does not exist rather than an
    // empty one.
    reloadAndWait(model_, QDir(root_.path()).filePath(QStringLiteral("nowhere")));
    EXPECT_TRUE(model_.items().empty());
    EXPECT_EQ(model_.rowCount(), 0);
}

TEST_F(LibraryModelTest, ALaterScanWinsOverOneStillRunning)
{
    const QString other = QDir(root_.path()).filePath(QStringLiteral("Other"));
    makeBundle(folder_, QStringLiteral("A"), {.title = QStringLiteral("In the first folder")});
    makeBundle(other, QStringLiteral("B"), {.title = QStringLiteral("In the second folder")});
    // Not waited for, so the request for the other folder comes while this scan may still be
    // running.
    model_.reload(folder_);
    reloadAndWait(model_, other);
    // Gives the first scan 200 ms to deliver late. If its result were still applied, the list
    // would now show the project of the first folder.
    QTest::qWait(200);
    EXPECT_EQ(names(model_.items()), QStringList{QStringLiteral("In the second folder")});
}

TEST_F(LibraryModelTest, BundlesAddedByOthersShowUpWithoutARequest)
{
    // This scan makes folder_ the folder being shown. No reload is requested after it, so the new
    // item can only appear if the model notices the change in the folder itself.
    reloadAndWait(model_, folder_);
    ASSERT_TRUE(model_.items().empty());
    // A take saved while the library is open.
    const QString staging = QDir(root_.path()).filePath(QStringLiteral("staging"));
    // Built outside the folder and then moved in by one rename, so the bundle turns up complete;
    // written in place, it could be scanned half-finished.
    const QString made = makeBundle(staging, QStringLiteral("Take"), {.title = QStringLiteral("New take")});
    ASSERT_TRUE(QDir().rename(made, QDir(folder_).filePath(QStringLiteral("Take.vorlen"))));
    ASSERT_TRUE(waitForScan(model_));
    EXPECT_EQ(names(model_.items()), QStringList{QStringLiteral("New take")});
}

// ---- The visible list

LibraryItem libraryItem(const QString& name, double duration = 0, qint64 modifiedSeconds = 0)
{
    LibraryItem result;
    // The path is derived from the name, so distinct names give distinct urls. No bundle is
    // written for it.
    result.url = QStringLiteral("/p/%1.vorlen").arg(name);
    result.name = name;
    result.duration = duration;
    // Zero leaves the date null, which is how a test gets an item without a date.
    if (modifiedSeconds > 0) {
        result.modified = QDateTime::fromSecsSinceEpoch(modifiedSeconds);
    }
    return result;
}

// One row of the search table. The names in expected are in input order, because the items have no
// dates and therefore tie when sorted by newest.
struct SearchCase {
    const char* name;
    const char* search;
    QStringList expected;
};

class LibrarySearchTest : public testing::TestWithParam<SearchCase> {};

TEST_P(LibrarySearchTest, NamesContainingTheTextPass)
{
    // Each name tests one thing: an exact match, other case in the middle of a name, a letter
    // after the match, an accent inside it, and no match.
    const std::vector<LibraryItem> items{libraryItem(QStringLiteral("Demo")),
                                         libraryItem(QStringLiteral("My DEMO take")),
                                         libraryItem(QStringLiteral("demos")), libraryItem(QStringLiteral("D\u00E9mo")),
                                         libraryItem(QStringLiteral("Standup"))};
    // Without dates the newest order leaves the items where they are, so a wrong list points at
    // the filter. The search text is decoded as UTF-8 for the sake of the accented row.
    const std::vector<LibraryItem> shown =
        LibraryModel::visibleItems(items, QString::fromUtf8(GetParam().search), LibraryModel::newest);
    EXPECT_EQ(names(shown), GetParam().expected);
}

// The lambda turns the row's name into the last part of the test's name. GoogleTest wants these
// unique within the suite and made of letters, digits and underscores, so a new row needs such a
// name.
INSTANTIATE_TEST_SUITE_P(
    Rows, LibrarySearchTest,
    testing::Values(SearchCase{"empty",
                               "",
                               {QStringLiteral("Demo"), QStringLiteral("My DEMO take"), QStringLiteral("demos"),
                                QStringLiteral("D\u00E9mo"), QStringLiteral("Standup")}},
                    // Case is folded; accents count.
                    SearchCase{"caseFolded",
                               "demo",
                               {QStringLiteral("Demo"), QStringLiteral("My DEMO take"), QStringLiteral("demos")}},
                    SearchCase{"accentCounts", "d\u00E9", {QStringLiteral("D\u00E9mo")}},
                    // Not trimmed: one space finds the names holding a space.
                    SearchCase{"space", " ", {QStringLiteral("My DEMO take")}}, SearchCase{"nothing", "zebra", {}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(LibrarySort, NameIgnoresCaseAndKeepsEqualNamesInScanOrder)
{
    // Take and take are the same name once case is ignored. Take comes first here and has to stay
    // first; the durations 1 and 2 tell the two apart afterwards.
    const std::vector<LibraryItem> items{libraryItem(QStringLiteral("charlie")), libraryItem(QStringLiteral("Take"), 1),
                                         libraryItem(QStringLiteral("Beta")), libraryItem(QStringLiteral("take"), 2),
                                         libraryItem(QStringLiteral("alpha"))};
    const std::vector<LibraryItem> shown = LibraryModel::visibleItems(items, QString(), LibraryModel::byName);
    // Plain character order would put the capitals in front: Beta, Take, alpha, charlie, take.
    EXPECT_EQ(names(shown), (QStringList{QStringLiteral("alpha"), QStringLiteral("Beta"), QStringLiteral("charlie"),
                                         QStringLiteral("Take"), QStringLiteral("take")}));
    EXPECT_DOUBLE_EQ(shown[3].duration, 1);
}

TEST(LibrarySort, LongestAndNewestAreStableAndUnknownChoicesSortNewest)
{
    // Each order contains one tie: a and c both last 30, a and d are both dated 300. The item that
    // comes first here has to stay ahead in each.
    const std::vector<LibraryItem> items{
        libraryItem(QStringLiteral("a"), 30, 300), libraryItem(QStringLiteral("b"), 60, 100),
        libraryItem(QStringLiteral("c"), 30, 0), libraryItem(QStringLiteral("d"), 5, 300)};
    // The lengths run 60, 30, 30, 5. In the tie a stays before c, although c has no date.
    EXPECT_EQ(names(LibraryModel::visibleItems(items, QString(), LibraryModel::longest)),
              (QStringList{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("d")}));
    // c has no date: the distant past, last.
    const QStringList newest{QStringLiteral("a"), QStringLiteral("d"), QStringLiteral("b"), QStringLiteral("c")};
    EXPECT_EQ(names(LibraryModel::visibleItems(items, QString(), LibraryModel::newest)), newest);
    // 7 is not a known choice. Such a value falls back to the newest order instead of giving an
    // empty or unsorted list.
    EXPECT_EQ(names(LibraryModel::visibleItems(items, QString(), 7)), newest);
}

TEST_F(LibraryModelTest, SearchAndSortChangeTheRows)
{
    // The dates run against the names: newest first gives Beta, alpha and by name gives alpha,
    // Beta. Row 0 therefore shows whether the sort choice took effect.
    makeBundle(folder_, QStringLiteral("b"), {.title = QStringLiteral("Beta"), .modifiedSeconds = 2000});
    makeBundle(folder_, QStringLiteral("a"), {.title = QStringLiteral("alpha"), .modifiedSeconds = 1000});
    reloadAndWait(model_, folder_);
    model_.setSortChoice(LibraryModel::byName);
    // Without a role, data() answers for the display role, which is the title.
    EXPECT_EQ(model_.data(model_.index(0)).toString(), QStringLiteral("alpha"));
    model_.setSearch(QStringLiteral("BET"));
    ASSERT_EQ(model_.rowCount(), 1);
    EXPECT_EQ(model_.itemAt(0)->name, QStringLiteral("Beta"));
    // The search narrows the rows and leaves items() as scanned. That is why emptying the search
    // brings both rows back without another scan.
    EXPECT_EQ(model_.items().size(), 2u);
    model_.setSearch(QString());
    EXPECT_EQ(model_.rowCount(), 2);
}

// ---- Duplicate

TEST_F(LibraryModelTest, DuplicatesAreNamedAfterTheTitleAndNumbered)
{
    // The folder is called Original folder, so copies named after Demo show that the title
    // decides.
    const QString demo = makeBundle(folder_, QStringLiteral("Original folder"),
                                    {.title = QStringLiteral("Demo"), .cover = QColor(Qt::red)});
    const QString slashed = makeBundle(folder_, QStringLiteral("Slashed"), {.title = QStringLiteral("a/b")});
    const QString blank = makeBundle(folder_, QStringLiteral("Blank"), {.title = QStringLiteral("  ")});
    // Read before any copy is made, to compare the ids of the copies with it.
    const QUuid sourceID = ProjectBundle::load(demo)->id;

    // The order of these calls matters: the first takes Demo copy, so the second finds that name
    // in use and gets the number 2.
    const Result<QString> first = model_.duplicateProject(demo);
    const Result<QString> second = model_.duplicateProject(demo);
    const Result<QString> third = model_.duplicateProject(slashed);
    const Result<QString> fourth = model_.duplicateProject(blank);
    // Stops here if a copy failed, since the results are dereferenced from now on.
    ASSERT_TRUE(first && second && third && fourth);
    EXPECT_EQ(*first, QDir(folder_).filePath(QStringLiteral("Demo copy.vorlen")));
    EXPECT_EQ(*second, QDir(folder_).filePath(QStringLiteral("Demo copy 2.vorlen")));
    // A slash cannot be part of a file name, so it becomes a dash, both in the folder's name and
    // in the title inside.
    EXPECT_EQ(*third, QDir(folder_).filePath(QStringLiteral("a-b copy.vorlen")));
    // A title of blanks gives nothing to name the copy after, so the source's folder name, Blank,
    // is used instead.
    EXPECT_EQ(*fourth, QDir(folder_).filePath(QStringLiteral("Blank copy.vorlen")));
    const Project firstCopy = ProjectBundle::load(*first).value();
    const Project secondCopy = ProjectBundle::load(*second).value();
    // The title inside follows the folder's name, number included, so two copies can be told apart
    // in the list.
    EXPECT_EQ(firstCopy.name, QStringLiteral("Demo copy"));
    EXPECT_EQ(secondCopy.name, QStringLiteral("Demo copy 2"));
    EXPECT_EQ(ProjectBundle::load(*third)->name, QStringLiteral("a-b copy"));
    // Every copy needs an id of its own. If the document were copied as it is, source and copies
    // would share one.
    EXPECT_NE(firstCopy.id, sourceID);
    EXPECT_NE(secondCopy.id, sourceID);
    EXPECT_NE(firstCopy.id, secondCopy.id);
    // Everything else comes along.
    EXPECT_TRUE(QFileInfo::exists(ProjectBundle::coverPath(*first)));
    // The source keeps its title; the new name goes into the copy's document.
    EXPECT_EQ(ProjectBundle::load(demo)->name, QStringLiteral("Demo"));
}

TEST_F(LibraryModelTest, DuplicateCopiesTheOpenEditorsEditsAndAFailedSaveCopiesNothing)
{
    const QString demo = makeBundle(folder_, QStringLiteral("Demo"), {.title = QStringLiteral("Demo")});
    // Counts as success until an error is assigned to it. The hook captures it by reference, so
    // the later assignment makes the installed hook fail without setting the hooks again.
    Result<void> saveResult;
    QStringList saved;
    LibraryHooks hooks;
    // Plays an editor with unsaved changes. It notes the bundle, then either returns the prepared
    // error or adds a clip and saves. A copy made before this hook ran would lack the clip.
    hooks.saveEditor = [&](const QString& bundle) -> Result<void> {
        saved << bundle;
        if (!saveResult) {
            return saveResult;
        }
        // The editor writes its unsaved edit.
        Project project = ProjectBundle::load(bundle).value();
        // This clip runs from 0 to 3. With the default length of 10 s the project then lasts 10 +
        // 3 = 13 s, the value expected of the copy.
        project.clips.push_back(Clip(0, 3, RecordingSource{}));
        return ProjectBundle::save(project, bundle);
    };
    model_.setHooks(hooks);
    reloadAndWait(model_, folder_);

    // No result is checked here, unlike with duplicateProject(). The outcome shows in the files,
    // in the alerts and in the list after the scan.
    model_.duplicate(model_.items().front());
    ASSERT_TRUE(waitForScan(model_));
    EXPECT_EQ(saved, QStringList{demo});
    const QString copy = QDir(folder_).filePath(QStringLiteral("Demo copy.vorlen"));
    ASSERT_TRUE(QFileInfo::exists(copy));
    EXPECT_DOUBLE_EQ(ProjectBundle::load(copy)->duration(), 13);
    EXPECT_TRUE(dialogs_->alerts.isEmpty());
    EXPECT_EQ(model_.items().size(), 2u);

    saveResult = Error::make(Error::Code::io, QStringLiteral("No space left on device"));
    // The list now holds the copy as well, so front() may be either project and the original is
    // looked up by its path. The item is copied out and no longer depends on the list.
    const LibraryItem original = *std::find_if(model_.items().begin(), model_.items().end(),
                                               [&](const LibraryItem& i) { return i.url == demo; });
    model_.duplicate(original);
    ASSERT_TRUE(waitForScan(model_));
    EXPECT_FALSE(QFileInfo::exists(QDir(folder_).filePath(QStringLiteral("Demo copy 2.vorlen"))));
    // The alert's title names the project and its detail text is the message of the hook's error,
    // passed on unchanged.
    EXPECT_EQ(dialogs_->alerts, QStringList{QStringLiteral("Couldn't duplicate \u201CDemo\u201D")});
    EXPECT_EQ(dialogs_->lastInformative(), QStringLiteral("No space left on device"));
    EXPECT_EQ(model_.items().size(), 2u);
}

// ---- Rename

class LibraryRenameTest : public LibraryModelTest {
protected:
    // Leaves the model with one scanned project, so a test can take items().front(), and with
    // hooks that write down how they were called.
    void SetUp() override
    {
        LibraryModelTest::SetUp();
        bundle_ = makeBundle(folder_, QStringLiteral("Folder name"), {.title = QStringLiteral("Demo")});
        LibraryHooks hooks;
        // The answer tells the model whether an editor was open: after true, a rename opens the
        // editor again. An error means that the editor could not close and still holds its edits.
        // A test's onClose takes precedence over editorOpen_.
        hooks.closeEditor = [this](const QString& bundle, bool saving) -> Result<bool> {
            // The flag is formatted as a number, so a close with saving reads "Folder name.vorlen
            // saving=1".
            closed_ << QStringLiteral("%1 saving=%2").arg(QFileInfo(bundle).fileName()).arg(saving);
            if (onClose) {
                return onClose();
            }
            return editorOpen_;
        };
        hooks.openEditor = [this](const QString& bundle) { opened_ << bundle; };
        model_.setHooks(hooks);
        reloadAndWait(model_, folder_);
    }

    QString bundle_;
    // What closeEditor answers when no onClose is set; false stands for no open editor.
    bool editorOpen_ = false;
    // Lets a test make the close fail, or change files at the very moment the editor closes. Empty
    // by default.
    std::function<Result<bool>()> onClose;
    // One entry for each close, with the folder's name and the flag; opened_ holds full paths
    // instead.
    QStringList closed_;
    QStringList opened_;
};

TEST_F(LibraryRenameTest, CancelOrTheSameTitleChangesNothingAndClosesNoEditor)
{
    // One answer for each round: cancelled, the old title with blanks and a newline around it, and
    // blanks alone. The text is trimmed first, so the second equals the current title and the
    // third is empty.
    dialogs_->texts = {std::nullopt, QStringLiteral("  Demo \n"), QStringLiteral("   ")};
    for (int i = 0; i < 3; ++i) {
        model_.rename(model_.items().front());
    }
    EXPECT_EQ(dialogs_->asked, QStringList(3, QStringLiteral("Rename")));
    EXPECT_EQ(dialogs_->lastInitialText, QStringLiteral("Demo"));
    EXPECT_EQ(dialogs_->lastAcceptLabel, QStringLiteral("Rename"));
    EXPECT_TRUE(closed_.isEmpty());
    EXPECT_EQ(ProjectBundle::load(bundle_)->name, QStringLiteral("Demo"));
    // Nothing was written, so no scan was started either, and the test has nothing to wait for.
    EXPECT_FALSE(model_.isScanning());
}

TEST_F(LibraryRenameTest, AnOpenProjectClosesSavingGetsItsNewTitleAndOpensAgain)
{
    editorOpen_ = true;
    // The blanks around the text are cut off; the document is expected to hold "Launch video".
    dialogs_->texts = {QStringLiteral("  Launch video  ")};
    model_.rename(model_.items().front());
    ASSERT_TRUE(waitForScan(model_));
    // The editor saves and closes before the title is written. If it saved afterwards, it could
    // put the old title back.
    EXPECT_EQ(closed_, QStringList{QStringLiteral("Folder name.vorlen saving=1")});
    EXPECT_EQ(ProjectBundle::load(bundle_)->name, QStringLiteral("Launch video"));
    EXPECT_EQ(opened_, QStringList{bundle_});
    EXPECT_EQ(names(model_.items()), QStringList{QStringLiteral("Launch video")});
    // Only the title changes: the folder keeps its name.
    EXPECT_TRUE(QFileInfo(bundle_).isDir());
}

TEST_F(LibraryRenameTest, AnEditorThatCannotSaveKeepsItsEditsAndTheTitle)
{
    // The close fails, so the rename has to stop before it touches the document.
    onClose = [] { return Result<bool>(Error::make(Error::Code::io, QStringLiteral("The disk is full."))); };
    dialogs_->texts = {QStringLiteral("New")};
    model_.rename(model_.items().front());
    ASSERT_TRUE(waitForScan(model_));
    EXPECT_EQ(dialogs_->alerts, QStringList{QStringLiteral("Couldn't rename \u201CDemo\u201D")});
    EXPECT_EQ(dialogs_->lastInformative(), QStringLiteral("The disk is full."));
    EXPECT_EQ(ProjectBundle::load(bundle_)->name, QStringLiteral("Demo"));
    // The editor did not close, so there is none to open again.
    EXPECT_TRUE(opened_.isEmpty());
}

TEST_F(LibraryRenameTest, AProjectThatCannotBeReadIsReportedAndItsEditorOpensAgain)
{
    // The document turns unreadable while the editor closes.
    onClose = [this]() -> Result<bool> {
        // Opening with WriteOnly empties the document, so it holds nothing but the text written
        // here and no longer parses.
        QFile document(ProjectBundle::projectFilePath(bundle_));
        EXPECT_TRUE(document.open(QIODevice::WriteOnly));
        document.write("garbage");
        // Reports that an editor was open and has closed. The model therefore has to open it again
        // even though the rename fails afterwards.
        return true;
    };
    dialogs_->texts = {QStringLiteral("New")};
    model_.rename(model_.items().front());
    ASSERT_TRUE(waitForScan(model_));
    EXPECT_EQ(dialogs_->alerts, QStringList{QStringLiteral("Couldn't rename \u201CDemo\u201D")});
    EXPECT_EQ(opened_, QStringList{bundle_});
}

// ---- Move to Trash

// A home of the test's own, so the Trash is the test's (the data folder is the home's ".qttest/share").
class LibraryTrashTest : public LibraryRenameTest {
protected:
    void SetUp() override
    {
        // The environment belongs to the whole process, so the old values are kept for TearDown.
        // They are read before the first ASSERT because GoogleTest runs TearDown even when SetUp
        // stops early.
        oldHome_ = qgetenv("HOME");
        oldData_ = qgetenv("XDG_DATA_HOME");
        ASSERT_TRUE(home_.isValid());
        qputenv("HOME", home_.path().toUtf8());
        qputenv("XDG_DATA_HOME", QDir(home_.path()).filePath(QStringLiteral(".local/share")).toUtf8());
        // Asked for after the variables are set, since Qt derives the location from the
        // environment at the time of the call.
        trash_ = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
        // If the data folder did not follow the new home, the test would end here, before a bundle
        // could land in the Trash of whoever runs it.
        ASSERT_TRUE(trash_.startsWith(home_.path()));
        LibraryRenameTest::SetUp();
    }
    void TearDown() override
    {
        qputenv("HOME", oldHome_);
        // An unset variable reads as a null array. It is removed again rather than set to an empty
        // value, so the environment ends up as it was.
        oldData_.isNull() ? qunsetenv("XDG_DATA_HOME") : qputenv("XDG_DATA_HOME", oldData_);
    }

    // Deletes its folder when the fixture is destroyed, and the trashed bundles with it.
    QTemporaryDir home_;
    QString trash_;
    QByteArray oldHome_;
    QByteArray oldData_;
};

TEST_F(LibraryTrashTest, ConfirmingClosesTheEditorSavingAndMovesTheBundleToTheTrash)
{
    editorOpen_ = true;
    dialogs_->confirmations = {true};
    model_.moveToTrash(model_.items().front());
    ASSERT_TRUE(waitForScan(model_));
    EXPECT_EQ(dialogs_->asked, QStringList{QStringLiteral("Move \u201CDemo\u201D to the Trash?")});
    EXPECT_EQ(dialogs_->informatives.value(0),
              QStringLiteral("The recording and all its edits are moved to the Trash. You can restore it from there."));
    EXPECT_EQ(dialogs_->lastAcceptLabel, QStringLiteral("Move to Trash"));
    // The edits are written before the bundle goes, so the Trash holds them.
    EXPECT_EQ(closed_, QStringList{QStringLiteral("Folder name.vorlen saving=1")});
    EXPECT_FALSE(QFileInfo::exists(bundle_));
    // The freedesktop.org Trash keeps moved items under files/. Finding the document there shows
    // that the bundle went as a whole and under its folder name.
    EXPECT_TRUE(QFileInfo(QDir(trash_).filePath(QStringLiteral("files/Folder name.vorlen/project.json"))).isFile());
    EXPECT_TRUE(model_.items().empty());
    EXPECT_TRUE(dialogs_->alerts.isEmpty());
    // Unlike after a rename, the editor stays closed, because its bundle is no longer in the
    // library.
    EXPECT_TRUE(opened_.isEmpty());
}

TEST_F(LibraryTrashTest, CancellingLeavesTheEditorAndTheBundle)
{
    editorOpen_ = true;
    dialogs_->confirmations = {false};
    model_.moveToTrash(model_.items().front());
    // The question comes before the close, so a cancelled move leaves the open editor alone.
    EXPECT_TRUE(closed_.isEmpty());
    EXPECT_TRUE(QFileInfo(bundle_).isDir());
    EXPECT_FALSE(model_.isScanning());
    EXPECT_EQ(model_.items().size(), 1u);
}

TEST_F(LibraryTrashTest, AFailedMoveIsReportedAndTheBundleStays)
{
    // A file where the Trash folder would go.
    QDir().mkpath(QFileInfo(trash_).path());
    // With a plain file at this path, no folder can be created there and the move has to fail.
    QFile blocker(trash_);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    dialogs_->confirmations = {true};
    model_.moveToTrash(model_.items().front());
    ASSERT_TRUE(waitForScan(model_));
    EXPECT_EQ(dialogs_->alerts, QStringList{QStringLiteral("Couldn't move \u201CDemo\u201D to the Trash")});
    // Checks just that the detail text mentions the bundle; the rest of the wording is left open.
    EXPECT_TRUE(dialogs_->lastInformative().contains(QStringLiteral("Folder name.vorlen")))
        << dialogs_->lastInformative().toStdString();
    EXPECT_TRUE(QFileInfo(ProjectBundle::projectFilePath(bundle_)).isFile());
    EXPECT_EQ(model_.items().size(), 1u);
}

TEST_F(LibraryTrashTest, AnEditorThatCannotSaveStopsTheMove)
{
    // The close fails after the user has confirmed. The move has to stop there, or the bundle
    // would go to the Trash without the edits still in the editor.
    onClose = [] { return Result<bool>(Error::make(Error::Code::io, QStringLiteral("The disk is full."))); };
    dialogs_->confirmations = {true};
    model_.moveToTrash(model_.items().front());
    ASSERT_TRUE(waitForScan(model_));
    EXPECT_EQ(dialogs_->alerts, QStringList{QStringLiteral("Couldn't move \u201CDemo\u201D to the Trash")});
    EXPECT_TRUE(QFileInfo(bundle_).isDir());
}

// ---- Thumbnails

QColor centre(const QImage& image)
{
    // Needs an image that is not null. With a cover of one flat colour the middle pixel keeps that
    // colour after scaling.
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

TEST_F(LibraryModelTest, ThumbnailsComeFromTheCoverElseAFrameOfTheRecording)
{
    const QString covered = makeBundle(folder_, QStringLiteral("Covered"),
                                       {.title = QStringLiteral("Covered"), .cover = QColor(200, 30, 30)});
    // Has neither a cover nor a recording, so no picture can be made and no arrival is expected
    // for it.
    const QString bare = makeBundle(folder_, QStringLiteral("Bare"), {.title = QStringLiteral("No picture")});
    const QString recorded = makeBundle(folder_, QStringLiteral("Recorded"),
                                        {.title = QStringLiteral("Recorded"), .duration = 1.2, .recording = true});
    fixtures::MovieSpec movie;
    movie.video->frameCount = 36; // 1.2 s at 30 fps
    // Recorded has no cover, so its picture has to come from a frame of this movie.
    ASSERT_TRUE(fixtures::writeTestMovie(QDir(recorded).filePath(QStringLiteral("screen.mov")), movie).has_value());

    // Attached before the scan, so that no early arrival is missed.
    QSignalSpy arrived(&model_, &LibraryModel::thumbnailArrived);
    reloadAndWait(model_, folder_);
    // The scan has to end without waiting for pictures; they come later, once the loading count
    // falls back to zero.
    EXPECT_FALSE(model_.thumbnail(covered).has_value()) << "made on the UI thread during the scan";
    ASSERT_TRUE(QTest::qWaitFor([&] { return model_.thumbnailsLoading() == 0; }, 60000));

    QStringList urls;
    for (const QList<QVariant>& signal : arrived) {
        urls << signal.at(0).toString();
    }
    // The pictures may arrive in either order, so the paths are sorted before they are compared.
    urls.sort();
    EXPECT_EQ(urls, (QStringList{covered, recorded}));
    const QImage cover = model_.thumbnail(covered).value();
    EXPECT_EQ(cover.size(), model_.thumbnailPixelSize());
    EXPECT_EQ(centre(cover).rgb(), QColor(200, 30, 30).rgb());
    const std::optional<QImage> frame = model_.thumbnail(recorded);
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->size(), model_.thumbnailPixelSize());
    EXPECT_FALSE(model_.thumbnail(bare).has_value());

    // A rescan loads only what is missing.
    arrived.clear();
    reloadAndWait(model_, folder_);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model_.thumbnailsLoading() == 0; }, 60000));
    // The pictures of the first scan are kept and not announced a second time, although the folder
    // was scanned again.
    EXPECT_TRUE(arrived.isEmpty());
}

// A file preview drawn before the project last changed (its look changed since, in this run or an earlier one) is
// not shown: the card is drawn again from the project.
TEST_F(LibraryModelTest, AFilePreviewOlderThanTheProjectIsDrawnAgain)
{
    const QString recorded = makeBundle(folder_, QStringLiteral("Restyled"),
                                        {.title = QStringLiteral("Restyled"), .duration = 1.2, .recording = true});
    fixtures::MovieSpec movie;
    movie.video->frameCount = 36;
    ASSERT_TRUE(fixtures::writeTestMovie(QDir(recorded).filePath(QStringLiteral("screen.mov")), movie).has_value());
    // One flat colour, so the middle pixel tells whether the card took this preview or a newly
    // drawn picture.
    QImage firstLook(640, 400, QImage::Format_RGB32);
    firstLook.fill(QColor(200, 30, 30));
    const QString preview = ProjectBundle::quickLookPreviewPath(recorded);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(preview).path()));
    ASSERT_TRUE(firstLook.save(preview));
    {
        // ReadWrite keeps the saved picture, where WriteOnly would empty it. The block closes the
        // file before the scan reads it.
        QFile file(preview);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // The time is counted back from the document's own time, so the preview is 5 s older than
        // the project however long the set-up took.
        ASSERT_TRUE(file.setFileTime(QFileInfo(ProjectBundle::projectFilePath(recorded)).lastModified().addSecs(-5),
                                     QFileDevice::FileModificationTime));
    }
    reloadAndWait(model_, folder_);
    // The count alone is not enough: it is also zero when loading ended without a picture, and the
    // next line dereferences the thumbnail.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model_.thumbnailsLoading() == 0 && model_.thumbnail(recorded); }, 60000));
    EXPECT_NE(centre(*model_.thumbnail(recorded)).rgb(), QColor(200, 30, 30).rgb()) << "the card keeps its first look";
}

// A project restyled after its card was drawn shows its new look at the next scan, not the first one.
TEST_F(LibraryModelTest, AChangedProjectGetsItsPictureMadeAgain)
{
    const QString bundle =
        makeBundle(folder_, QStringLiteral("Styled"),
                   {.title = QStringLiteral("Styled"), .modifiedSeconds = 1700000000, .cover = QColor(200, 30, 30)});
    // Stays unchanged throughout, to show that a rescan leaves its picture alone.
    const QString other =
        makeBundle(folder_, QStringLiteral("Other"), {.title = QStringLiteral("Other"), .cover = QColor(30, 30, 200)});
    reloadAndWait(model_, folder_);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model_.thumbnailsLoading() == 0 && model_.thumbnail(bundle); }, 60000));
    EXPECT_EQ(centre(*model_.thumbnail(bundle)).rgb(), QColor(200, 30, 30).rgb());

    // The same folder name writes over the existing bundle. Its date is 100 s later than before,
    // so the project counts as changed since its picture was made.
    makeBundle(folder_, QStringLiteral("Styled"),
               {.title = QStringLiteral("Styled"), .modifiedSeconds = 1700000100, .cover = QColor(30, 160, 60)});
    // Created after the first round has finished, so it counts just the arrivals of the second
    // scan.
    QSignalSpy arrived(&model_, &LibraryModel::thumbnailArrived);
    reloadAndWait(model_, folder_);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model_.thumbnailsLoading() == 0; }, 60000));
    EXPECT_EQ(centre(*model_.thumbnail(bundle)).rgb(), QColor(30, 160, 60).rgb()) << "the card keeps its first look";
    // An ASSERT, because front() on the next line needs an entry.
    ASSERT_EQ(arrived.count(), 1) << "only the changed project is drawn again";
    EXPECT_EQ(arrived.front().at(0).toString(), bundle);
    EXPECT_TRUE(model_.thumbnail(other).has_value());
}

} // namespace
} // namespace vorlen
