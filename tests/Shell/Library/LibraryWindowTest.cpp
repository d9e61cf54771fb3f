/*
 * Operates the library window as a user would, typing, clicking and resizing over a temporary
 * folder, then reads back its labels, card positions, painted pixels and menu entries. The window
 * shares the fixture's model, so a test can act on one and check the other. Presenting the window
 * starts a scan that ends with itemsChanged, and cards can be relied on after that signal. Badge
 * texts and column widths come from static functions and are checked with tables, without a
 * window.
 */
#include "Shell/Library/LibraryWindowController.h"

#include "Core/ScopedEnvironment.h"
#include "Design/Editor/EditorButtons.h"
#include "Design/Editor/OptionPickers.h"
#include "Design/Theme.h"
#include "LibraryFixtures.h"
#include "Shell/Library/LibraryCard.h"
#include "Shell/Library/LibraryGrid.h"
#include "Shell/Library/LibraryView.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace vorlen {
namespace {

using namespace library_test;

// Holds the window over the shared model. window_ is empty until showWindow() has run, so view()
// may be called only after that. As a member of the derived class, the window is destroyed before
// the model it refers to.
class LibraryWindowTest : public LibraryFolderTest {
protected:
    // Shows the window over the folder and waits for the scan.
    LibraryWindowController& showWindow()
    {
        window_ = std::make_unique<LibraryWindowController>(model_);
        // In place before present() starts the scan; created afterwards, it could miss the signal
        // of a quick one.
        QSignalSpy scanned(&model_, &LibraryModel::itemsChanged);
        window_->present(folder_);
        // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros return without a value and
        // this method returns a reference.
        EXPECT_TRUE(scanned.wait(10000));
        return *window_;
    }
    LibraryView& view() { return *window_->view(); }

    std::unique_ptr<LibraryWindowController> window_;
};

TEST_F(LibraryWindowTest, AnEmptyFolderSaysHowToStart)
{
    showWindow();
    EXPECT_EQ(view().countLabel()->text(), QStringLiteral("0 recordings"));
    EXPECT_FALSE(view().isShowingGrid());
    EXPECT_EQ(view().emptyTitle()->text(), QStringLiteral("No recordings yet"));
    EXPECT_EQ(view().emptyLine()->text(), QStringLiteral("Press New Recording to capture your screen."));
}

TEST_F(LibraryWindowTest, TheHeaderCountsEveryProjectAndASearchWithoutMatchesSaysSo)
{
    makeBundle(folder_, QStringLiteral("One"), {.title = QStringLiteral("One")});
    showWindow();
    EXPECT_EQ(view().countLabel()->text(), QStringLiteral("1 recordings"));
    EXPECT_TRUE(view().isShowingGrid());

    makeBundle(folder_, QStringLiteral("Two"), {.title = QStringLiteral("Two")});
    makeBundle(folder_, QStringLiteral("Three"), {.title = QStringLiteral("Three")});
    // The reload goes to the model and not to the window, so the new count shows that an open
    // window follows its model.
    reloadAndWait(model_, folder_);
    EXPECT_EQ(view().countLabel()->text(), QStringLiteral("3 recordings"));

    QTest::keyClicks(view().searchField(), QStringLiteral("zebra"));
    EXPECT_EQ(model_.search(), QStringLiteral("zebra"));
    EXPECT_FALSE(view().isShowingGrid());
    EXPECT_EQ(view().emptyTitle()->text(), QStringLiteral("No matches"));
    EXPECT_EQ(view().emptyLine()->text(), QStringLiteral("Try a different search."));
    // The header counts the whole library: three projects, though none of them matches.
    EXPECT_EQ(view().countLabel()->text(), QStringLiteral("3 recordings"));

    // Clearing the field changes its text just as typing does, so the model's search is emptied
    // too and the rows return.
    view().searchField()->clear();
    EXPECT_TRUE(view().isShowingGrid());
    EXPECT_EQ(view().grid()->model()->rowCount(), 3);
}

// One row of the badge table; seconds may be negative or not a number.
struct BadgeCase {
    const char* name;
    double seconds;
    const char* expected;
};

class LibraryBadgeTest : public testing::TestWithParam<BadgeCase> {};

TEST_P(LibraryBadgeTest, ShowsWholeMinutesAndSeconds)
{
    // Fractions are cut and not rounded, so 59.9 gives 0:59 and not 1:00. NaN has no defined
    // conversion to an integer, so it has to be caught before minutes and seconds are worked out.
    EXPECT_EQ(LibraryCard::badgeText(GetParam().seconds), QString::fromLatin1(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Rows, LibraryBadgeTest,
                         testing::Values(BadgeCase{"fractionDropped", 59.9, "0:59"},
                                         BadgeCase{"minutesUncapped", 3725, "62:05"}, // 62 × 60 + 5
                                         BadgeCase{"negative", -1, "0:00"}, BadgeCase{"zero", 0, "0:00"},
                                         BadgeCase{"notANumber", std::nan(""), "0:00"},
                                         BadgeCase{"tenMinutes", 600, "10:00"}),
                         [](const auto& row) { return std::string(row.param.name); });

// One row of the column table. The three numbers of expected are the column count, the card width
// and the margin at the left.
struct ColumnsCase {
    const char* name;
    int width;
    LibraryGrid::Columns expected;
};

class LibraryColumnsTest : public testing::TestWithParam<ColumnsCase> {};

TEST_P(LibraryColumnsTest, FitsAsManyColumnsOfAtLeast220AsTheWidthAllows)
{
    // The rows agree with a count of (width − 36 + 16) / (220 + 16), rounded down: 980 gives 960 /
    // 236 = 4 and 1600 gives 1580 / 236 = 6. The 16 is added because the last column has no gap
    // after it.
    EXPECT_EQ(LibraryGrid::columnsFor(GetParam().width), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, LibraryColumnsTest,
                         testing::Values(
                             // 980 − 36 = 944 for cards: 4 × 220 + 3 × 16 = 928 fits, 5 do not; (944 − 48) / 4 = 224.
                             ColumnsCase{"initialWidth", 980, {4, 224, 18}},
                             // 604: two columns of (604 − 16) / 2 = 294.
                             ColumnsCase{"minimumWidth", 640, {2, 294, 18}},
                             // 1 column of 264, capped nowhere; narrower than two columns.
                             ColumnsCase{"narrow", 300, {1, 264, 18}},
                             // 1564 for cards: 6 columns of (1564 − 80) / 6 = 247, using 1562: (1600 − 1562) / 2 = 19.
                             ColumnsCase{"wide", 1600, {6, 247, 19}},
                             // One column capped at 320 and centred: (420 − 320) / 2 = 50.
                             ColumnsCase{"capped", 420, {1, 320, 50}}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(LibraryWindowTest, EveryColumnThatFitsIsFilledBeforeTheNextRow)
{
    // Nine cards are enough for a second row at each width below: 1300 allows at most 5 columns,
    // as 1280 / 236 is 5.4.
    for (int i = 0; i < 9; ++i) {
        makeBundle(folder_, QStringLiteral("P%1").arg(i), {.title = QStringLiteral("P%1").arg(i)});
    }
    showWindow();
    for (const int width : {980, 640, 1300}) {
        window_->resize(width, 680);
        // Lets the resize reach the grid; without it, columns() could still describe the previous
        // width.
        QCoreApplication::processEvents();
        LibraryGrid& grid = *view().grid();
        const int columns = grid.columns().count;
        // The gap is measured between cards 0 and 1, so they have to share a row.
        ASSERT_GE(columns, 2) << width;
        EXPECT_EQ(grid.cardRect(columns - 1).top(), grid.cardRect(0).top()) << width;
        EXPECT_GT(grid.cardRect(columns).top(), grid.cardRect(0).top()) << width;
        // QRect::right() is left + width − 1, so one more is taken off to get the true width of
        // the gap.
        EXPECT_EQ(grid.cardRect(1).left() - grid.cardRect(0).right() - 1, LibraryGrid::kColumnSpacing) << width;
        EXPECT_EQ(grid.cardRect(0).width(), grid.columns().cardWidth) << width;
    }
}

TEST_F(LibraryWindowTest, TheWindowIsTheLibrarysSizeAndEveryControlIsNamed)
{
    showWindow();
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("Library"));
    // 980 × 680 where the screen has room (the offscreen screen may be narrower).
    const QRect available = window_->screen()->availableGeometry();
    EXPECT_EQ(window_->size(), QSize(std::min(980, available.width()), std::min(680, available.height())));
    EXPECT_EQ(window_->minimumSize(), QSize(640, 420));
    EXPECT_EQ(window_->palette().color(QPalette::Window), Theme::windowBG());

    QStringList named;
    // Walks the accessibility tree depth first and gathers each node's name. A child may be null,
    // hence the check. It is a std::function because the lambda has to call itself by name.
    std::function<void(QAccessibleInterface*)> collect = [&](QAccessibleInterface* node) {
        if (!node) {
            return;
        }
        named << node->text(QAccessible::Name);
        for (int i = 0; i < node->childCount(); ++i) {
            collect(node->child(i));
        }
    };
    // These are the names a screen reader announces, so a button that shows just an icon is
    // covered too.
    collect(QAccessible::queryAccessibleInterface(window_.get()));
    for (const char* name : {"Search", "Sort", "New Recording", "Import\u2026", "Show in Files"}) {
        EXPECT_TRUE(named.contains(QString::fromUtf8(name))) << name << " in " << named.join(u'|').toStdString();
    }
    EXPECT_EQ(view().folderButton()->toolTip(), QStringLiteral("Show in Files"));
}

TEST_F(LibraryWindowTest, NewRecordingAndImportWorkOnlyWithTheirHooks)
{
    showWindow();
    EXPECT_FALSE(view().newRecordingButton()->isEnabled());
    EXPECT_FALSE(view().importButton()->isEnabled());
    int recordings = 0;
    int imports = 0;
    LibraryHooks hooks;
    hooks.newRecording = [&] { ++recordings; };
    hooks.importFiles = [&] { ++imports; };
    model_.setHooks(hooks);
    // Presented again so that the window takes up the new hooks; the buttons were disabled without
    // them.
    window_->present(folder_);
    // A disabled button ignores clicks, so the counts below would mean nothing if this failed.
    ASSERT_TRUE(view().newRecordingButton()->isEnabled());
    QTest::mouseClick(view().newRecordingButton(), Qt::LeftButton);
    QTest::mouseClick(view().importButton(), Qt::LeftButton);
    EXPECT_EQ(recordings, 1);
    EXPECT_EQ(imports, 1);
}

TEST_F(LibraryWindowTest, DoubleClickingACardOpensItsProjectAndASingleClickDoesNothing)
{
    const QString first =
        makeBundle(folder_, QStringLiteral("First"), {.title = QStringLiteral("First"), .modifiedSeconds = 2000});
    const QString second =
        makeBundle(folder_, QStringLiteral("Second"), {.title = QStringLiteral("Second"), .modifiedSeconds = 1000});
    QStringList opened;
    LibraryHooks hooks;
    // Takes the place of opening an editor and notes the path it was given.
    hooks.openEditor = [&](const QString& bundle) { opened << bundle; };
    model_.setHooks(hooks);
    showWindow();
    // The card rectangles and the clicks rely on a window that is on screen and laid out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    LibraryGrid& grid = *view().grid();
    // Newest first, so row 1 is Second, the project dated 1000.
    const QRect card = grid.cardRect(1);
    ASSERT_FALSE(card.isEmpty());

    // In a scroll area the viewport receives the mouse, and the card rectangles are used in its
    // coordinates.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, card.center());
    EXPECT_TRUE(opened.isEmpty());
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, card.center());
    EXPECT_EQ(opened, QStringList{second});
    // The gap between cards belongs to none.
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, QPoint(card.left() - 4, card.center().y()));
    // No new entry: 4 px to the left of the card lies in the spacing between columns, so the
    // double click hits no row.
    EXPECT_EQ(opened, QStringList{second});
    EXPECT_EQ(grid.rowAt(grid.cardRect(0).center()), 0);
    EXPECT_EQ(model_.itemAt(0)->url, first);
}

TEST_F(LibraryWindowTest, TheCardMenuOffersTheCommandsAndCancellingTheTrashChangesNothing)
{
    makeBundle(folder_, QStringLiteral("Demo"), {.title = QStringLiteral("Demo")});
    int closes = 0;
    LibraryHooks hooks;
    hooks.closeEditor = [&](const QString&, bool) -> Result<bool> {
        ++closes;
        return true;
    };
    model_.setHooks(hooks);
    showWindow();
    QMenu menu;
    // Fills a menu owned by the test, so its entries can be read and triggered without a popup on
    // the screen.
    view().fillCardMenu(menu, model_.items().front());
    QStringList entries;
    for (QAction* action : menu.actions()) {
        // A separator has no text of its own, so it is written as a dash to check its place in the
        // order.
        entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    EXPECT_EQ(entries,
              (QStringList{QStringLiteral("Open"), QStringLiteral("Rename\u2026"), QStringLiteral("Duplicate"),
                           QStringLiteral("Show in Files"), QStringLiteral("-"), QStringLiteral("Move to Trash")}));
    dialogs_->confirmations = {false};
    menu.actions().last()->trigger();
    EXPECT_EQ(dialogs_->asked, QStringList{QStringLiteral("Move \u201CDemo\u201D to the Trash?")});
    // The question comes before the close, so after the refusal the editor's hook was not called.
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(view().grid()->model()->rowCount(), 1);
    EXPECT_FALSE(model_.isScanning());
}

// The colour at the middle of card `row`'s picture.
QColor pictureCentre(LibraryGrid& grid, int row)
{
    // Draws the viewport anew at this moment, so the picture shows the current state without
    // waiting for a repaint.
    const QImage shot = grid.viewport()->grab().toImage();
    const QRectF picture = LibraryCard::pictureRect(grid.cardRect(row));
    // The sample lies 30 px right of the middle and 20 px below it, so a mark drawn at the very
    // centre does not decide the colour. Card positions are used directly as pixel positions,
    // which assumes a device pixel ratio of 1.
    return shot.pixelColor(picture.center().toPoint() + QPoint(30, 20));
}

TEST_F(LibraryWindowTest, ACardShowsItsPlaceholderUntilTheThumbnailArrives)
{
    const QString bundle = makeBundle(folder_, QStringLiteral("Demo"), {.title = QStringLiteral("Demo")});
    showWindow();
    LibraryGrid& grid = *view().grid();
    // The bundle has no cover and no recording, so loading ends without a picture and the
    // placeholder stays.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model_.thumbnailsLoading() == 0; }, 10000));
    EXPECT_EQ(pictureCentre(grid, 0).rgb(), Theme::panelBG2().rgb());

    QImage cover(640, 400, QImage::Format_RGB32);
    cover.fill(QColor(20, 160, 90));
    ASSERT_TRUE(cover.save(ProjectBundle::coverPath(bundle)));
    QSignalSpy arrived(&model_, &LibraryModel::thumbnailArrived);
    model_.reload(folder_);
    // Waits for the picture and not for the scan, because the card changes when the picture
    // arrives.
    ASSERT_TRUE(arrived.wait(10000));
    EXPECT_EQ(pictureCentre(grid, 0).rgb(), QColor(20, 160, 90).rgb());
}

TEST_F(LibraryWindowTest, TheMetaLineMarksCameraAndCaptions)
{
    LibraryItem both;
    both.hasCamera = true;
    both.captions = 2;
    EXPECT_EQ(LibraryCard::metaSymbols(both),
              (QStringList{QStringLiteral("video.fill"), QStringLiteral("captions.bubble.fill")}));
    // A default item has no camera and no captions, so it gets no marks.
    EXPECT_TRUE(LibraryCard::metaSymbols(LibraryItem{}).isEmpty());

    // The marks are drawn after the size: the meta line has more ink with them.
    const auto metaInk = [](const LibraryItem& item) {
        // Paints a card 300 px wide on a transparent image and counts the pixels of its bottom 14
        // rows whose alpha is above 100, so faint edges of the lettering are left out.
        QImage image(300, int(std::ceil(LibraryCard::height(300))), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        LibraryCard::paint(painter, QRectF(0, 0, 300, image.height()), item, nullptr, false);
        // The painter has to finish before the pixels of its image are read.
        painter.end();
        int ink = 0;
        for (int y = image.height() - 14; y < image.height(); ++y) {
            for (int x = 0; x < 300; ++x) {
                ink += qAlpha(image.pixel(x, y)) > 100 ? 1 : 0;
            }
        }
        return ink;
    };
    // Both items share date and size, so the text of the line is the same and the extra ink comes
    // from the marks.
    LibraryItem neither;
    neither.modified = QDateTime(QDate(2026, 1, 2), QTime(3, 4));
    neither.size = 1200000;
    LibraryItem marked = neither;
    marked.hasCamera = true;
    marked.captions = 1;
    // Asks for more than 20 extra pixels, so a slight difference in the edges does not pass for
    // the marks.
    EXPECT_GT(metaInk(marked), metaInk(neither) + 20);
}

TEST_F(LibraryWindowTest, ShowingAgainKeepsSearchSortAndSizeAndRescans)
{
    makeBundle(folder_, QStringLiteral("Demo"), {.title = QStringLiteral("Demo")});
    showWindow();
    QTest::keyClicks(view().searchField(), QStringLiteral("de"));
    // Set on the model and not through the menu; the check of sortMenu() below shows that the menu
    // follows.
    model_.setSortChoice(LibraryModel::longest);
    window_->resize(700, 500);
    window_->close();
    // Created while the window is closed, so it can only appear if the list is scanned again.
    makeBundle(folder_, QStringLiteral("Deck"), {.title = QStringLiteral("Deck")});
    QSignalSpy scanned(&model_, &LibraryModel::itemsChanged);
    window_->present(folder_);
    ASSERT_TRUE(scanned.wait(10000));
    EXPECT_TRUE(window_->isVisible());
    EXPECT_EQ(window_->size(), QSize(700, 500));
    EXPECT_EQ(view().searchField()->text(), QStringLiteral("de"));
    EXPECT_EQ(view().sortMenu()->selection().toInt(), int(LibraryModel::longest));
    // Both titles contain "de", so the search that was kept lets Demo and Deck through.
    EXPECT_EQ(model_.rowCount(), 2);
}

TEST_F(LibraryWindowTest, TheFrameIsKeptInThePreferences)
{
    showWindow();
    window_->resize(720, 520);
    window_->close();
    // A second window over the same model that is not shown. Its size has to come from what the
    // first one stored, which must have happened by the time close() returned.
    LibraryWindowController another(model_);
    EXPECT_EQ(another.size(), QSize(720, 520));
}

// An xdg-open that writes its argument to a file and exits with `status`.
class FakeFolderOpener {
public:
    // Writes the script and makes it executable. A constructor cannot use ASSERT, so a file that
    // does not open is reported with EXPECT.
    explicit FakeFolderOpener(int status)
    {
        QFile file(folder_.filePath(QStringLiteral("xdg-open")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The shell is given by its full path, and redirection and printf are done by the common
        // shells themselves, so the script runs even when PATH holds nothing but this folder.
        file.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\nexit %2\n")
                       .arg(argumentFile(), QString::number(status))
                       .toUtf8());
        // Closing writes out the buffered text. Linux also refuses to run a file that is still
        // open for writing.
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QString path() const { return folder_.path(); }
    QString argumentFile() const { return folder_.filePath(QStringLiteral("argument")); }
    // Empty until the script has written its file, so the callers poll for a text.
    QString argument() const
    {
        QFile file(argumentFile());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    // Holds the script and the file it writes, and is deleted with the object. The opener
    // therefore has to outlive the process it stands in for.
    QTemporaryDir folder_;
};

TEST_F(LibraryWindowTest, ShowInFilesOpensTheFolderOrRevealsTheProjectAndSaysWhenNothingCould)
{
    // No session bus, so no file manager answers there and xdg-open is asked.
    const ScopedEnvironment bus("DBUS_SESSION_BUS_ADDRESS", QByteArray("unix:path=/nonexistent/bus"));
    const QString bundle = makeBundle(folder_, QStringLiteral("Demo"), {.title = QStringLiteral("Demo")});
    showWindow();
    // True once no process that is a child object of the window is running. It is also true when
    // there is no such process, so the tests wait for the written argument as well.
    const auto finished = [this] {
        return QTest::qWaitFor([this] {
            const QList<QProcess*> running = window_->findChildren<QProcess*>();
            return std::all_of(running.begin(), running.end(),
                               [](QProcess* process) { return process->state() == QProcess::NotRunning; });
        });
    };
    {
        const FakeFolderOpener opener(0);
        // Declared after the opener and so destroyed before it: PATH is restored before the
        // script's folder is deleted.
        const ScopedEnvironment path("PATH", opener.path().toUtf8());
        QTest::mouseClick(view().folderButton(), Qt::LeftButton);
        ASSERT_TRUE(finished());
        // The projects folder itself, not the folder holding it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !opener.argument().isEmpty(); }));
        EXPECT_EQ(opener.argument(), QDir(folder_).absolutePath());
    }
    {
        const FakeFolderOpener opener(0);
        const ScopedEnvironment path("PATH", opener.path().toUtf8());
        QMenu menu;
        view().fillCardMenu(menu, model_.items().front());
        // Entry 3 is Show in Files, after Open, Rename and Duplicate. A change to the menu's order
        // has to be followed here.
        menu.actions().at(3)->trigger();
        ASSERT_TRUE(finished());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !opener.argument().isEmpty(); }));
        // For a card, the folder holding the bundle is opened. A bundle is itself a folder, so
        // passing its own path would show its contents instead.
        EXPECT_EQ(opener.argument(), QFileInfo(bundle).absolutePath());
    }
    EXPECT_TRUE(dialogs_->alerts.isEmpty());
    {
        const FakeFolderOpener opener(3); // xdg-open's "no program for this kind of file"
        const ScopedEnvironment path("PATH", opener.path().toUtf8());
        QTest::mouseClick(view().folderButton(), Qt::LeftButton);
        // The failure is known after the script has exited with 3, so the test waits for the alert
        // itself.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !dialogs_->alerts.isEmpty(); }));
        EXPECT_EQ(dialogs_->alerts.last(), QStringLiteral("Couldn't show the projects folder in the file manager"));
        // Just the closing sentence with the path is fixed; the text before it may vary.
        EXPECT_TRUE(dialogs_->lastInformative().endsWith(QStringLiteral("The folder is at %1").arg(folder_)))
            << dialogs_->lastInformative().toStdString();
    }
}

} // namespace
} // namespace vorlen
