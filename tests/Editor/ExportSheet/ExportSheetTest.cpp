/*
 * Drives the export sheet in a real editor window over a generated demo project, with simulated
 * keys and clicks, and checks its state, labels, files and clipboard afterwards. The fixture
 * builds the project, menus and window for a test and deletes the window before the objects it was
 * built from. A test opens the sheet, waits until it is visible, then looks widgets up by name as
 * it goes. Exports and uploads advance while the waits keep the event loop turning, so a step
 * waits for a stage, a progress value or a request before the next one acts. The storage tests
 * talk to servers on loopback with an in-memory secret store. PATH, the preferences path and the
 * upload stall limit belong to the whole process, so a test that changes one puts it back.
 */
#include "Editor/ExportSheet/ExportSheet.h"

#include "Core/Settings/Prefs.h"
#include "Core/Settings/PrefsStore.h"
#include "Design/AccessibleControl.h"
#include "Design/Editor/OptionPickers.h"
#include "Editor/Model/EditorFixtures.h"
#include "Editor/Window/EditorView.h"
#include "Editor/Window/EditorWindowController.h"
#include "Editor/Window/StandardEditorParts.h"
#include "Export/Cloud/S3Client.h"
#include "Export/Cloud/S3Config.h"
#include "Export/Cloud/S3ServerFixture.h"
#include "Export/PrivateExports.h"
#include "Platform/Secrets/MemorySecretStore.h"
#include "Platform/Secrets/VorlenKeychain.h"
#include "Services/SampleProject.h"
#include "Services/Usage/Usage.h"
#include "Shell/Menus/ApplicationMenus.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace vorlen {
namespace {

using editor_fixtures::EditorHarness;
using editor_fixtures::waitUntil;

// Polls `done` about every 20 ms and runs the event loop in between, so timers, sockets and queued
// signals on this thread keep working. It serves the long steps, exports and uploads, where the
// caller picks the limit. `done` must be cheap and free of side effects that build up, because it
// may run thousands of times.
bool exportSheetWait(const std::function<bool()>& done, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so one that already holds succeeds at once, even
    // with a limit of 0, and one that comes true during the last 20 ms nap still counts.
    while (!done()) {
        if (timer.elapsed() > milliseconds) {
            return false;
        }
        QTest::qWait(20);
    }
    return true;
}

// The editor window over a demo project (made with the make-sample code), with the application's menu bar and the
// application's own export sheet, as a person gets it.
class ExportSheetTest : public testing::Test {
protected:
    // The order matters: the project and preferences are in place before the harness opens, and
    // the menus exist before the panels take their installer. A failed ASSERT leaves SetUp early,
    // the test body is skipped, and TearDown still runs.
    void SetUp() override
    {
        installDesignAccessibility();
        const Result<QString> bundle = SampleProject::create(harness_.folder.path(), QStringLiteral("Demo"), 4,
                                                             QSizeF(640, 360), 30, false, false);
        ASSERT_TRUE(bundle.has_value()) << bundle.error().message.toStdString();
        harness_.bundle = *bundle;
        // A finished export would otherwise try to show its file in the machine's file manager.
        // The tests about revealing set or remove this preference themselves before they open the
        // sheet.
        ASSERT_TRUE(Prefs::set(Prefs::revealAfterExport, false).has_value());
        // Stored explicitly, so the runs don't depend on whatever encoder the preference would
        // otherwise give.
        ASSERT_TRUE(Prefs::set(Prefs::exportEncoder, QStringLiteral("h264")).has_value());
        harness_.open();
        menus_ = std::make_unique<ApplicationMenus>(AppCommandTargets{}, MenuLinks{}, harness_.dialogs,
                                                    CommandLineLink(QString(), {}, nullptr));
        // The other panels stay placeholders; only the export sheet and the menu bar are the real
        // ones, which keeps a test about the sheet from depending on the rest of the editor.
        EditorPanels panels = EditorPanels::placeholders();
        panels.exportSheet = standardEditorParts().panels.exportSheet;
        panels.installMenuBar = menus_->installer();
        window_ = new EditorWindowController(harness_.model, harness_.dialogs, panels);
        window_->show();
        QApplication::setActiveWindow(window_);
        // Qt delivers shortcuts such as Ctrl+E only in an active window, and keyboard focus needs
        // one too, so no test may start before this holds.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
    }

    void TearDown() override
    {
        // The pointer is still null when SetUp stopped at a failed assertion before the window was
        // made.
        if (window_) {
            // A question asked while the window closes is answered with yes, so that closing
            // cannot be refused.
            harness_.dialogs->confirmAnswer = true;
            window_->close();
            // Deleted here, while the model, the dialogs and the menus are still alive, since
            // members are destroyed only after TearDown. Should closing have deleted the window
            // already, the QPointer is null and the delete does nothing.
            delete window_.data();
        }
    }

    // Finds an item by its menu's exact title and its own text, or returns null. The caller checks
    // for null and triggers the action itself.
    QAction* menuAction(const QString& menuTitle, const QString& title)
    {
        for (QAction* top : window_->menuBar()->actions()) {
            if (top->text() != menuTitle || top->menu() == nullptr) {
                continue;
            }
            // Announces the menu as if it were about to open, so that items made or refreshed at
            // that moment are present and up to date before the search.
            emit top->menu()->aboutToShow();
            for (QAction* action : top->menu()->actions()) {
                // Menu text may carry its shortcut after a tab. Only the part before it is
                // compared: "Export…" followed by a tab and "Ctrl+E" matches the title "Export…".
                if (action->text().section(QLatin1Char('\t'), 0, 0) == title) {
                    return action;
                }
            }
        }
        return nullptr;
    }

    // Asks the view anew at each call, because the sheet goes away when it closes and another one
    // comes with the next opening. It is null while none is open, which is what the tests wait for
    // after closing.
    ExportSheet* sheet() { return qobject_cast<ExportSheet*>(window_->view()->exportSheet()); }

    // Returns the first visible widget of type W whose accessible name, object name or, for a
    // button, text equals `name`, else null. A sheet must be open. Since hidden widgets are passed
    // over, null means "not on show" and not "never built", and the checks for absent controls
    // rely on that.
    template <class W> W* named(const QString& name)
    {
        for (W* widget : sheet()->findChildren<W*>()) {
            // Null for a widget that is no button, so a label is matched by its names and never by
            // the text it displays.
            const auto* button = qobject_cast<const QAbstractButton*>(widget);
            const bool matches = widget->accessibleName() == name || widget->objectName() == name ||
                                 (button != nullptr && button->text() == name);
            if (matches && widget->isVisible()) {
                return widget;
            }
        }
        return nullptr;
    }

    // Clicks the middle of the widget. The assertion catches a failed lookup, but it only returns
    // from this helper: the test goes on with the failure recorded.
    void click(QWidget* widget)
    {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
    }

    // Picks `text` in a pop-up the way the keyboard does: focus it and step with the arrow keys.
    void pick(QComboBox* combo, const QString& text)
    {
        ASSERT_NE(combo, nullptr);
        // An exact match, or -1 when the entry is missing. The check below then stops the helper
        // before the loop, which could never reach index -1.
        const int target = combo->findText(text);
        ASSERT_GE(target, 0) << text.toStdString();
        combo->setFocus();
        // The direction is worked out again after each key: from index 0 to target 2 it presses
        // Down twice, from 3 to 2 Up once. The entries in between become current on the way, so
        // the sheet sees those choices too.
        while (combo->currentIndex() != target) {
            QTest::keyClick(combo, combo->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
        }
    }

    // The tab chip at `index`: Video, Audio only, Subtitles only, GIF, Pro Editor.
    void clickTab(int index)
    {
        // Takes the first option row in the sheet's object tree, so the tabs have to come before
        // any other row of this type.
        auto* tabs = sheet()->findChild<OptionRow*>();
        ASSERT_NE(tabs, nullptr);
        click(tabs->optionButton(index));
    }

    // Reads the label afresh, so that polling it sees each new estimate. The label must be on
    // show, because the lookup isn't checked for null.
    QString summary() { return named<QLabel>(QStringLiteral("Summary"))->text(); }

    // Saves what a person sees when VORLEN_SHEET_SHOTS names a folder: the whole screen (the root window) when the
    // tests run on an X server (VORLEN_TEST_ON_DISPLAY), else the sheet alone.
    void shoot(const QString& name)
    {
        const QString folder = qEnvironmentVariable("VORLEN_SHEET_SHOTS");
        if (folder.isEmpty()) {
            return;
        }
        // Gives pending layout, painting and short transitions time to finish before the picture
        // is taken. With no folder named the function has already returned, so ordinary runs don't
        // pay for this wait.
        QTest::qWait(300);
        // The name given becomes the file name: "form-video" is saved as form-video.png in the
        // folder.
        const QString file = QDir(folder).filePath(name + QStringLiteral(".png"));
        if (qEnvironmentVariableIsSet("VORLEN_TEST_ON_DISPLAY")) {
            QGuiApplication::primaryScreen()->grabWindow(0).save(file);
        } else {
            sheet()->grab().save(file);
        }
    }

    // What assistive technologies get from `widget`: `text` as its name or value, and the same through the text
    // interface.
    static void expectSpoken(QWidget* widget, QAccessible::Text kind, const QString& text)
    {
        // Callers choose the role that fits the widget: a label speaks its text as its name, while
        // a line edit speaks its content as its value.
        ASSERT_NE(widget, nullptr);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->text(kind), text);
        QAccessibleTextInterface* textInterface = accessible->textInterface();
        ASSERT_NE(textInterface, nullptr);
        // Asks for the whole range, from 0 to the character count, so that text cut short or
        // padded fails the comparison as well.
        EXPECT_EQ(textInterface->text(0, textInterface->characterCount()), text);
    }

    // Declared first and so destroyed last: the menus and the window below are built on its
    // dialogs and model.
    EditorHarness harness_;
    // Has to live as long as the window, whose menu bar is put in by the installer taken from it.
    std::unique_ptr<ApplicationMenus> menus_;
    // Watches the window without owning it; TearDown does the deleting.
    QPointer<EditorWindowController> window_;
    // Receives the files that tests save, and is removed with its contents after the test.
    QTemporaryDir out_;
};

// Opens the sheet in three ways, from the menu, by the shortcut and through the model, and closes
// it by Escape and by Cancel. Each closing is waited for, so the next opening is known to bring a
// new sheet.
TEST_F(ExportSheetTest, OpensFromTheMenuAndTheShortcutAndCloses)
{
    QAction* exportItem = menuAction(QStringLiteral("File"), QStringLiteral("Export\u2026"));
    ASSERT_NE(exportItem, nullptr);
    exportItem->trigger();
    ASSERT_TRUE(waitUntil([&] { return sheet() && sheet()->isVisible(); }));
    EXPECT_EQ(sheet()->state().tab(), QStringLiteral("Video"));
    shoot(QStringLiteral("form-video"));
    QTest::keyClick(sheet(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !sheet(); }));
    // Closing with Escape must clear the model's flag too; a flag left on would make the next
    // request to show the sheet no change at all.
    EXPECT_FALSE(harness_.model->showExport());

    QTest::keyClick(window_, Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return sheet() && sheet()->isVisible(); }));

    // A share request from the menu is read once.
    click(named<QPushButton>(QStringLiteral("Cancel")));
    ASSERT_TRUE(waitUntil([&] { return !sheet(); }));
    // Set before the sheet is shown, because the sheet takes its starting destination from here
    // when it opens.
    harness_.model->exportStartDestination = QStringLiteral("share");
    harness_.model->setShowExport(true);
    ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; }));
    EXPECT_EQ(sheet()->state().destination(), QStringLiteral("share"));
    // The sheet empties the request once it has used it, so a later ordinary opening doesn't start
    // on sharing again.
    EXPECT_FALSE(harness_.model->exportStartDestination.has_value());
}

// Follows one choice through the state, the summary and the description, then switches tabs to see
// that each kind shows its own controls.
TEST_F(ExportSheetTest, APresetAndAResolutionChangeTheOptionsAndTheEstimateFollows)
{
    QTest::keyClick(window_, Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return sheet() && sheet()->isVisible(); }));
    click(named<QPushButton>(QStringLiteral("YouTube")));
    EXPECT_EQ(sheet()->state().preset(), QStringLiteral("YouTube"));
    // The preset has to reach the options themselves and not just mark its chip; the summary and
    // the description are then checked against the same 3840×2160.
    EXPECT_EQ(sheet()->state().options().resolution, ExportResolution::p2160);
    EXPECT_TRUE(summary().contains(QStringLiteral("3840\u00D72160"))) << summary().toStdString();
    ASSERT_NE(named<QLabel>(QStringLiteral("Resolution description")), nullptr);
    EXPECT_TRUE(named<QLabel>(QStringLiteral("Resolution description"))->text().startsWith(QStringLiteral("3840")));

    pick(named<QComboBox>(QStringLiteral("Resolution")), QStringLiteral("720p"));
    EXPECT_EQ(sheet()->state().options().resolution, ExportResolution::p720);
    // One option changed by hand means the settings no longer match the preset, so the sheet has
    // to call them Custom.
    EXPECT_EQ(sheet()->state().preset(), QStringLiteral("Custom"));
    EXPECT_TRUE(summary().contains(QStringLiteral("1280\u00D7720"))) << summary().toStdString();
    // The expected sentence is built from the model's canvas, so it stays right if the demo's size
    // changes. The casts drop fractions, as the sheet shows whole pixels.
    const QSizeF canvas = harness_.model->canvasSize();
    EXPECT_EQ(named<QLabel>(QStringLiteral("Resolution description"))->text(),
              QStringLiteral("1280\u00D7720. Scaled from the %1\u00D7%2 canvas.")
                  .arg(static_cast<int>(canvas.width()))
                  .arg(static_cast<int>(canvas.height())));

    // The real measurement of the demo replaces the prediction.
    ASSERT_TRUE(exportSheetWait([&] { return summary().startsWith(QStringLiteral("\u2248 ")); }, 120000))
        << summary().toStdString();
    shoot(QStringLiteral("form-preset-measured"));

    // Tab 3 is GIF. The resolution pop-up must be out of sight there and the width pop-up in its
    // place; asking for both catches a form that shows the two sets together.
    clickTab(3);
    EXPECT_EQ(sheet()->state().options().kind, ExportKind::gif);
    EXPECT_EQ(named<QComboBox>(QStringLiteral("Resolution")), nullptr);
    EXPECT_NE(named<QComboBox>(QStringLiteral("GIF width")), nullptr);
    shoot(QStringLiteral("form-gif"));
    clickTab(2);
    const auto lines = harness_.model->project().captions.segments.size();
    // The summary expected below uses the plural "caption lines", so the demo has to have at least
    // two.
    ASSERT_GT(lines, 1U) << "the demo is captioned";
    EXPECT_TRUE(named<QPushButton>(QStringLiteral("Export to file"))->isEnabled());
    EXPECT_EQ(summary(), QStringLiteral("%1 caption lines").arg(lines));
    shoot(QStringLiteral("form-subtitles"));
    clickTab(4);
    EXPECT_NE(named<QComboBox>(QStringLiteral("Sequence resolution")), nullptr);
    EXPECT_NE(named<QPushButton>(QStringLiteral("Export folder")), nullptr);
    shoot(QStringLiteral("form-handoff"));
}

// Tab walks the form's controls in the order they stand, from the name down, then Cancel and the export button: a
// section built or stacked out of its place would send the focus back up the form.
TEST_F(ExportSheetTest, TabWalksTheFormTopToBottomThenTheFooter)
{
    QTest::keyClick(window_, Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return sheet() && sheet()->isVisible(); }));
    // Opens the folded part of the form, so its controls take part in the walk; "Audio bitrate"
    // being on show proves that it opened.
    click(named<QPushButton>(QStringLiteral("\u25B8  More options")));
    ASSERT_NE(named<QComboBox>(QStringLiteral("Audio bitrate")), nullptr);
    QWidget* form = sheet()->findChild<QWidget*>(QStringLiteral("FormPage"));
    ASSERT_NE(form, nullptr);
    QWidget* exportButton = named<QPushButton>(QStringLiteral("Export to file"));
    ASSERT_NE(exportButton, nullptr);

    // The preset chips, made anew as the sheet changes, keep their place above the name.
    QWidget* presetRow = named<QPushButton>(QStringLiteral("Save as Profile\u2026"))->parentWidget()->parentWidget();
    // One step back from the name must land inside the chips' row. Which chip gets the focus is
    // left open, so being a descendant of the row is enough.
    named<QLineEdit>(QStringLiteral("File name"))->setFocus();
    QTest::keyClick(sheet()->focusWidget(), Qt::Key_Backtab);
    EXPECT_TRUE(presetRow->isAncestorOf(sheet()->focusWidget()))
        << sheet()->focusWidget()->accessibleName().toStdString();

    named<QLineEdit>(QStringLiteral("File name"))->setFocus();
    std::vector<QWidget*> walked{sheet()->focusWidget()};
    // Tab goes round in a circle, so a form that never reaches the export button would loop for
    // ever. The limit of 60 widgets ends the walk, and the assertion after it reports the failure.
    while (walked.back() != exportButton && walked.size() < 60) {
        // The key goes to the widget that has the focus at that moment, and the next focus widget
        // is recorded, so `walked` holds the real path and not an expected one.
        QTest::keyClick(walked.back(), Qt::Key_Tab);
        walked.push_back(sheet()->focusWidget());
    }
    ASSERT_EQ(walked.back(), exportButton);
    // The name, Cancel and the export button are the least a walk can hold. This also keeps the
    // index `size() - 2` valid and leaves at least one form control to check.
    ASSERT_GE(walked.size(), 3U);
    EXPECT_EQ(walked[walked.size() - 2], named<QPushButton>(QStringLiteral("Cancel")));
    QStringList names;
    // Leaves out the last two entries, Cancel and the export button, which stand in the footer
    // outside the form. With 10 widgets walked it checks indexes 0 to 7. Adding 2 on the left
    // avoids subtracting from an unsigned size.
    for (std::size_t index = 0; index + 2 < walked.size(); ++index) {
        QWidget* control = walked[index];
        // Added before the checks, so a failure message ends with the control that broke the
        // order.
        names << control->accessibleName();
        ASSERT_TRUE(form->isAncestorOf(control)) << names.join(QStringLiteral(" > ")).toStdString();
        if (index > 0) {
            // Controls sit in different nested parents, so both positions are converted to the
            // form's coordinates before they are compared.
            const QRect before(walked[index - 1]->mapTo(form, QPoint()), walked[index - 1]->size());
            const QRect now(control->mapTo(form, QPoint()), control->size());
            // Lets neighbours in one row pass and rejects only a step up. If the previous control
            // is at top 100, one beside it with a height of 30 ends at 129 and passes, while one
            // at top 40 ends at 69 and fails.
            EXPECT_GT(now.bottom(), before.top()) << names.join(QStringLiteral(" > ")).toStdString();
        }
    }
    // The order alone would also hold for a walk that skipped controls, so a few from different
    // sections must have been visited.
    for (const QString& name : {QStringLiteral("Resolution"), QStringLiteral("Codec"), QStringLiteral("Export to"),
                                QStringLiteral("Audio bitrate")}) {
        EXPECT_TRUE(names.contains(name))
            << name.toStdString() << " in " << names.join(QStringLiteral(" > ")).toStdString();
    }
}

// Runs one export to its end and closes from the done page, then starts a second and cancels it,
// and checks that only the first file remains.
TEST_F(ExportSheetTest, ExportsTheDemoThenCancelsASecondExportHalfWay)
{
    QTest::keyClick(window_, Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return sheet() && sheet()->isVisible(); }));
    const QString movie = out_.filePath(QStringLiteral("Demo.mp4"));
    // The answer must be in place before the click, since the save dialog is asked for within it:
    // the stage is already `progress` when the click returns.
    harness_.dialogs->saveFile = movie;
    click(named<QPushButton>(QStringLiteral("Export to file")));
    ASSERT_FALSE(harness_.dialogs->saveFilters.empty());
    EXPECT_EQ(harness_.dialogs->saveFilters.back(), QStringList{QStringLiteral("MP4 file (*.mp4)")});
    ASSERT_EQ(sheet()->state().stage(), ExportSheetState::Stage::progress);
    // Progress may not be known yet, which counts as 0 here. Waiting for more than 0.2 shows that
    // the run really advances before the next key is pressed.
    ASSERT_TRUE(exportSheetWait([&] { return sheet()->state().progress().value_or(0) > 0.2; }, 120000));
    ASSERT_TRUE(named<QPushButton>(QStringLiteral("Cancel export")) != nullptr);
    shoot(QStringLiteral("progress"));
    // A Return that lands on the focused Cancel while the run goes (one meant for the save dialog) leaves it going.
    QTest::keyClick(named<QPushButton>(QStringLiteral("Cancel export")), Qt::Key_Return);
    // Waits for the run to leave `progress` in whatever way, so a failure shows up at once as the
    // error below and not as a four-minute timeout. Had Return cancelled the run, the stage would
    // be `form` with an error set, and the next check would fail.
    ASSERT_TRUE(exportSheetWait([&] { return sheet()->state().stage() != ExportSheetState::Stage::progress; }, 240000));
    ASSERT_FALSE(sheet()->state().error().has_value()) << sheet()->state().error()->toStdString();
    EXPECT_GT(QFileInfo(movie).size(), 1000);
    // The label shows the file's name alone, without its folder.
    EXPECT_EQ(named<QLabel>(QStringLiteral("Exported file"))->text(), QStringLiteral("Demo.mp4"));
    shoot(QStringLiteral("done"));
    // Return is Done whichever of the row's buttons has the focus: the sheet closes (Copy File would keep it).
    QTest::keyClick(named<QPushButton>(QStringLiteral("Copy File")), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !sheet(); }));

    QTest::keyClick(window_, Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return sheet() && sheet()->isVisible(); }));
    const QString second = out_.filePath(QStringLiteral("Second.mp4"));
    harness_.dialogs->saveFile = second;
    // Starts the second run from the keyboard: Return on the focused export button has to work
    // like a click.
    QTest::keyClick(named<QPushButton>(QStringLiteral("Export to file")), Qt::Key_Return);
    ASSERT_EQ(sheet()->state().stage(), ExportSheetState::Stage::progress);
    // Cancels well into the run, when output has had time to be written, so that the cleanup has
    // something to do.
    ASSERT_TRUE(exportSheetWait([&] { return sheet()->state().progress().value_or(0) >= 0.4; }, 120000));
    click(named<QPushButton>(QStringLiteral("Cancel export")));
    ASSERT_TRUE(exportSheetWait([&] { return sheet()->state().stage() == ExportSheetState::Stage::form; }, 60000));
    EXPECT_EQ(named<QLabel>(QStringLiteral("exportError"))->text(), QStringLiteral("Export cancelled"));
    shoot(QStringLiteral("cancelled"));
    EXPECT_FALSE(QFileInfo::exists(second));
    // Hidden files are listed too, because a temporary file with a leading dot would escape a
    // plain listing. The first export must still be there.
    EXPECT_EQ(QDir(out_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Demo.mp4")});
}

// Opens the sheet over the smallest window the editor allows and compares sizes, since a sheet
// larger than its window would put controls out of reach.
TEST_F(ExportSheetTest, FitsOverTheEditorAtItsMinimumSize)
{
    window_->resize(window_->minimumSize());
    QTest::keyClick(window_, Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return sheet() && sheet()->isVisible(); }));
    // Lets the layout settle first; a size read too early could be one from before the final
    // arrangement.
    QTest::qWait(50);
    EXPECT_LE(sheet()->height(), window_->height());
    EXPECT_LE(sheet()->width(), window_->width());
    shoot(QStringLiteral("form-at-minimum"));
}

// The user's own storage is the tests' S3 server on loopback: the sheet offers it, exports the demo, uploads the
// file, shows the link and copies it; curl fetches the object back through that link.
TEST_F(ExportSheetTest, UploadsToTheUsersStorageAndCopiesTheLink)
{
    // Comes before the configuration is saved, so the secret goes into memory and not into the
    // keychain of the person running the tests.
    VorlenKeychain::setStoreForTesting(std::make_unique<MemorySecretStore>());
    S3ServerFixture server;
    ASSERT_FALSE(server.endpoint().isEmpty()) << server.error().toStdString();
    S3Config config;
    config.provider = S3Provider::minio;
    config.endpoint = server.endpoint();
    config.bucket = QStringLiteral("clips");
    config.accessKeyID = QStringLiteral("S3RVER");
    config.secretAccessKey = QStringLiteral("S3RVER");
    // Puts the bucket into the path, as in /clips/…, and not into the host name, which a numeric
    // loopback address could not carry.
    config.pathStyle = true;
    ASSERT_TRUE(config.save().has_value());

    // Usage is recorded while someone is signed in; here for a user of the test's own.
    QTemporaryDir usageFolder;
    Usage::shared().start(QStringLiteral("user"), usageFolder.path());

    QTest::keyClick(window_, Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return sheet() && sheet()->isVisible(); }));
    pick(named<QComboBox>(QStringLiteral("Export to")), QStringLiteral("Upload & Share (S3)"));
    EXPECT_EQ(sheet()->state().destination(), QStringLiteral("s3"));
    EXPECT_EQ(sheet()->state().destinationHint(),
              QStringLiteral("Uploads to your bucket (clips) and copies a share link."));
    shoot(QStringLiteral("upload-form"));
    // The lookup succeeds through a name and not through the button's text, which holds a doubled
    // "&" as the next check shows.
    QPushButton* exportButton = named<QPushButton>(QStringLiteral("Export & upload"));
    ASSERT_NE(exportButton, nullptr);
    EXPECT_EQ(exportButton->text(), QStringLiteral("Export && upload")); // shown with its "&", not as a mnemonic
    click(exportButton);
    ASSERT_TRUE(exportSheetWait([&] { return sheet()->state().stage() != ExportSheetState::Stage::progress; }, 240000));
    ASSERT_FALSE(sheet()->state().error().has_value()) << sheet()->state().error()->toStdString();
    ASSERT_TRUE(sheet()->state().shareLink().has_value());
    // The counter must be back at zero once the run has ended, or the app would go on believing
    // that an export is active.
    EXPECT_EQ(Usage::shared().activeExports, 0);
    // A reference into the store, so everything is read from it before `stop()` below.
    const std::vector<UsageEvent>& events = Usage::shared().store()->events();
    // Exactly two events are expected, and the export is the second of them; a run recorded twice
    // would break the count.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].kind, QStringLiteral("export"));
    EXPECT_EQ(events[1].props.at(QStringLiteral("source")), UsageValue(QStringLiteral("s3")));
    EXPECT_EQ(events[1].props.at(QStringLiteral("kind")), UsageValue(QStringLiteral("Video")));
    Usage::shared().stop();
    const QString link = *sheet()->state().shareLink();
    EXPECT_TRUE(link.startsWith(server.endpoint())) << link.toStdString();
    EXPECT_EQ(QApplication::clipboard()->text(), link);
    auto* shown = named<QLineEdit>(QStringLiteral("Share link"));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text(), link);
    ASSERT_NE(named<QLabel>(QStringLiteral("exportTitle")), nullptr);
    EXPECT_EQ(named<QLabel>(QStringLiteral("exportTitle"))->text(), QStringLiteral("Uploaded \u2014 link copied"));
    // A screen reader hears the title and the link themselves, and can read both as text.
    expectSpoken(named<QLabel>(QStringLiteral("exportTitle")), QAccessible::Name,
                 QStringLiteral("Uploaded \u2014 link copied"));
    expectSpoken(shown, QAccessible::Value, link);
    shoot(QStringLiteral("upload-done"));

    QProcess curl;
    // With `-f`, curl exits with a non-zero status on an HTTP error, so an exit code of 0 means
    // the object really came back. curl is given only the link, which therefore has to grant
    // access by itself.
    curl.start(QStringLiteral("curl"),
               {QStringLiteral("-sf"), QStringLiteral("-o"), out_.filePath("fetched.mp4"), link});
    ASSERT_TRUE(curl.waitForFinished(60000));
    EXPECT_EQ(curl.exitCode(), 0);
    // Comparing sizes shows that the whole file went up and not only a part of it.
    EXPECT_EQ(QFileInfo(out_.filePath("fetched.mp4")).size(), QFileInfo(*sheet()->state().result()).size());
    // Copied now, because the state goes with the sheet and the path is needed after it has
    // closed.
    const QString uploaded = *sheet()->state().result();
    // The upload had already copied the link. Emptying the clipboard first makes sure that the
    // next comparison tests the Copy Link button.
    QApplication::clipboard()->clear();
    click(named<QPushButton>(QStringLiteral("Copy Link")));
    EXPECT_EQ(QApplication::clipboard()->text(), link);
    click(named<QPushButton>(QStringLiteral("Done")));
    ASSERT_TRUE(waitUntil([&] { return !sheet(); }));
    // The file written for the upload does not stay behind in the cache once the sheet has gone.
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(uploaded); }));

    // A wrong secret is found before anything is exported: the form comes back with the storage's sentence, spoken
    // as it reads, no link, no file and nothing to retry.
    config.secretAccessKey = QStringLiteral("wrong");
    // Saved before the sheet opens again, so that the second run works with the new secret.
    ASSERT_TRUE(config.save().has_value());
    QTest::keyClick(window_, Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return sheet() && sheet()->isVisible(); }));
    pick(named<QComboBox>(QStringLiteral("Export to")), QStringLiteral("Upload & Share (S3)"));
    const QString wouldBe = QDir(PrivateExports::folder().value()).filePath(sheet()->state().outputFileName());
    // Any file of that name is removed first, so finding one after the failure could only mean
    // that an export was written after all.
    QFile::remove(wouldBe);
    click(named<QPushButton>(QStringLiteral("Export & upload")));
    ASSERT_TRUE(exportSheetWait([&] { return sheet()->state().stage() != ExportSheetState::Stage::progress; }, 60000));
    ASSERT_TRUE(sheet()->state().error().has_value());
    // Compared in full, including the space at the end of the sentence.
    EXPECT_EQ(*sheet()->state().error(),
              QStringLiteral("Access denied \u2014 check the access key, secret and bucket permissions (HTTP 403). "));
    EXPECT_FALSE(QFileInfo::exists(wouldBe));
    EXPECT_FALSE(sheet()->state().shareLink().has_value());
    EXPECT_EQ(sheet()->state().stage(), ExportSheetState::Stage::form);
    EXPECT_EQ(named<QLabel>(QStringLiteral("exportError"))->text(), *sheet()->state().error());
    expectSpoken(named<QLabel>(QStringLiteral("exportError")), QAccessible::Name, *sheet()->state().error());
    // There is no exported file to send again, so a retry must not be offered here, unlike after
    // an upload that stalled.
    EXPECT_EQ(named<QPushButton>(QStringLiteral("Retry upload")), nullptr);
    // The message is shown and spoken, so it must not repeat the secret that was typed in.
    EXPECT_FALSE(sheet()->state().error()->contains(QStringLiteral("wrong")));
    EXPECT_FALSE(QFileInfo::exists(uploaded)) << "the second run wrote to the same name";
    shoot(QStringLiteral("upload-failed"));
}

// A storage server of the test's own on loopback: it answers the bucket check and deletions, and takes uploads only
// while `taking` is set; otherwise it reads a PUT's head and then nothing more, as a server that stopped reading.
class ExportSheetStallingServer {
public:
    // Listens on port 0, which lets the system pick a free port, so parallel runs don't collide.
    // Everything runs on the thread that made the server, so it answers only while a test waits
    // and the event loop turns.
    ExportSheetStallingServer()
    {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            // One signal can stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                // Caps what Qt takes in from the connection. Once the buffer is full and nobody
                // reads, TCP holds the sender back, and that is how the upload comes to a stop.
                socket->setReadBufferSize(64 * 1024);
                // Each connection has its own buffer, kept alive by the lambda that captures it;
                // Qt drops that lambda with the socket, and the buffer goes too.
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [this, socket, buffer] { serve(socket, *buffer); });
            }
        });
    }
    // The port is known only once the server listens, so the address is put together on request.
    QString endpoint() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
    // "METHOD path" of every request, in order.
    const QStringList& requests() const { return requests_; }
    // Looked at when data of a PUT arrives, so a test sets it before it starts the upload that is
    // meant to succeed.
    bool taking = false;

private:
    // Called whenever data arrives, so a request may take several calls. `buffer` collects it:
    // until the head is complete the function just returns, and later calls carry on from what is
    // there.
    void serve(QTcpSocket* socket, QByteArray& buffer)
    {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            buffer += socket->read(64 * 1024);
            if (buffer.indexOf("\r\n\r\n") < 0) {
                return;
            }
            // Reached only in the call that completes the head, so a request is recorded once
            // however many pieces its body comes in. "PUT /clips/a HTTP/1.1" is stored as "PUT
            // /clips/a".
            const QList<QByteArray> words = buffer.left(buffer.indexOf("\r\n")).split(' ');
            requests_.append(QString::fromLatin1(words.value(0) + ' ' + words.value(1)));
        }
        // Lower case, because header names may come in either case. The recorded request above
        // keeps its own spelling, which matters for the path.
        const QByteArray head = buffer.left(buffer.indexOf("\r\n\r\n")).toLower();
        if (head.startsWith("put")) {
            // Leaves the rest of the body unread and sends no answer, so the client sees a
            // connection that stays open while nothing moves.
            if (!taking) {
                return;
            }
            // A size of 0 means no limit. With the cap still on, a large body would need many more
            // calls to come through.
            socket->setReadBufferSize(0);
            buffer += socket->readAll();
            const qsizetype at = head.indexOf("content-length: ");
            // 16 is the length of "content-length: " with its colon and space. If that header
            // starts at 120, the number starts at 136 and runs to the end of its line.
            const qint64 length = head.mid(at + 16, head.indexOf("\r\n", at) - at - 16).toLongLong();
            // The body is what follows the head and its four closing bytes. With a head of 200
            // bytes and a length of 1000, the answer waits until the buffer holds 1204.
            if (buffer.size() - buffer.indexOf("\r\n\r\n") - 4 < length) {
                return;
            }
        }
        // Each answer closes its connection, so the next request comes on a new one with an empty
        // buffer. The bucket check and a completed upload get the same empty 200.
        socket->write(head.startsWith("delete") ? "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n"
                                                : "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
        buffer.clear();
    }

    QTcpServer server_;
    QStringList requests_;
};

// Takes one exported file through three uploads: the first stalls, the second is cancelled, the
// third succeeds. The server's list of requests shows what was really sent.
TEST_F(ExportSheetTest, AStalledUploadFailsWithItsBytesShownRemovesWhatItLeftAndCanBeRetried)
{
    VorlenKeychain::setStoreForTesting(std::make_unique<MemorySecretStore>());
    ExportSheetStallingServer server;
    S3Config config;
    config.provider = S3Provider::minio;
    config.endpoint = server.endpoint();
    config.bucket = QStringLiteral("clips");
    config.accessKeyID = QStringLiteral("KEY");
    config.secretAccessKey = QStringLiteral("SECRET");
    ASSERT_TRUE(config.save().has_value());
    // Cuts the wait for a silent server to two seconds. The setting is static and would carry over
    // to later sheets, so it goes back to the client's own limit once the stall has been seen.
    ExportSheet::setUploadStallLimit(std::chrono::seconds(2));

    QTest::keyClick(window_, Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return sheet() && sheet()->isVisible(); }));
    pick(named<QComboBox>(QStringLiteral("Export to")), QStringLiteral("Upload & Share (S3)"));
    click(named<QPushButton>(QStringLiteral("Export & upload")));
    // The bucket is checked first, then the export runs, then the file goes up with its bytes counted.
    ASSERT_TRUE(exportSheetWait([&] { return sheet()->state().uploadStatus().has_value(); }, 240000));
    EXPECT_EQ(server.requests().value(0), QStringLiteral("HEAD /clips"));
    const QString sent = *sheet()->state().uploadStatus();
    EXPECT_TRUE(sent.endsWith(QStringLiteral(" sent"))) << sent.toStdString();
    QLabel* status = nullptr;
    // Searches the labels by their ending, because the byte count in front changes while the
    // upload runs. The state having a status doesn't yet mean that a label shows it, hence a
    // second wait.
    ASSERT_TRUE(exportSheetWait(
        [&] {
            for (QLabel* label : sheet()->findChildren<QLabel*>()) {
                if (label->isVisible() && label->text().endsWith(QStringLiteral(" sent"))) {
                    status = label;
                }
            }
            return status != nullptr;
        },
        10000));
    shoot(QStringLiteral("upload-progress"));

    ASSERT_TRUE(exportSheetWait([&] { return sheet()->state().stage() == ExportSheetState::Stage::form; }, 30000));
    ExportSheet::setUploadStallLimit(S3Client::kStallLimit);
    // Built from the port the system picked and the limit of 2 seconds set above, so a change to
    // that limit has to be made here as well.
    const QString expected = QStringLiteral("The storage server at 127.0.0.1:%1 stopped responding: nothing moved for "
                                            "2 seconds.")
                                 .arg(QUrl(server.endpoint()).port());
    EXPECT_EQ(sheet()->state().error().value_or(QString()), expected);
    expectSpoken(named<QLabel>(QStringLiteral("exportError")), QAccessible::Name, expected);
    // What the server may have kept of the object is deleted.
    ASSERT_TRUE(exportSheetWait([&] { return server.requests().size() >= 3; }, 30000));
    ASSERT_TRUE(server.requests().value(1).startsWith(QStringLiteral("PUT /clips/vorlen/")));
    // Cutting off the four characters "PUT " leaves the path, so "PUT /clips/vorlen/x" must be
    // followed by "DELETE /clips/vorlen/x": the very object that stalled.
    EXPECT_EQ(server.requests().value(2), QStringLiteral("DELETE ") + server.requests().value(1).mid(4));
    shoot(QStringLiteral("upload-stalled"));

    // Retry sends the same file again, without exporting again; Cancel stops it as it hangs.
    QPushButton* retry = named<QPushButton>(QStringLiteral("Retry upload"));
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->text(), QStringLiteral("Retry"));
    click(retry);
    ASSERT_TRUE(exportSheetWait([&] { return sheet()->state().uploadStatus().has_value(); }, 10000));
    // The fourth request is the retry's upload. Waiting for it makes sure that Cancel meets an
    // upload which has reached the server and hangs there.
    ASSERT_TRUE(exportSheetWait([&] { return server.requests().size() >= 4; }, 10000));
    click(named<QPushButton>(QStringLiteral("Cancel export")));
    ASSERT_TRUE(exportSheetWait([&] { return sheet()->state().stage() == ExportSheetState::Stage::form; }, 10000));
    EXPECT_EQ(sheet()->state().error().value_or(QString()), QStringLiteral("Upload cancelled."));
    // From here on the server reads bodies to their end; set before the click, so the third upload
    // is taken from its start.
    server.taking = true;
    click(named<QPushButton>(QStringLiteral("Retry upload")));
    ASSERT_TRUE(exportSheetWait([&] { return sheet()->state().stage() == ExportSheetState::Stage::done; }, 30000))
        << sheet()->state().error().value_or(QString()).toStdString();
    EXPECT_TRUE(sheet()->state().shareLink().has_value());
    const QStringList puts = server.requests().filter(QStringLiteral("PUT "));
    // Only the uploads are counted, one for each try, because deletions may stand between them.
    EXPECT_EQ(puts.size(), 3);
    // The bucket was checked once, before the export; sending the file again does not check it
    // anew.
    EXPECT_EQ(server.requests().filter(QStringLiteral("HEAD ")).size(), 1);
}

// An export for the clipboard is written to the private folder in the cache on disk, offered as a file to paste,
// and removed once something else is copied.
TEST_F(ExportSheetTest, AClipboardExportLivesInTheCacheUntilSomethingElseIsCopied)
{
    QTest::keyClick(window_, Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return sheet() && sheet()->isVisible(); }));
    pick(named<QComboBox>(QStringLiteral("Export to")), QStringLiteral("Clipboard"));
    EXPECT_EQ(sheet()->state().destination(), QStringLiteral("clipboard"));
    click(named<QPushButton>(QStringLiteral("Export to clipboard")));
    ASSERT_TRUE(exportSheetWait([&] { return sheet()->state().stage() != ExportSheetState::Stage::progress; }, 240000));
    ASSERT_FALSE(sheet()->state().error().has_value()) << sheet()->state().error()->toStdString();
    // Kept in a local, since the file has to be looked for after the sheet and its state are gone.
    const QString exported = sheet()->state().result().value_or(QString());
    const Result<QString> folder = PrivateExports::folder();
    ASSERT_TRUE(folder.has_value());
    EXPECT_EQ(QFileInfo(exported).absolutePath(), *folder);
    EXPECT_TRUE(folder->startsWith(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)));
    EXPECT_TRUE(QFileInfo(exported).size() > 0);
    ASSERT_NE(QApplication::clipboard()->mimeData(), nullptr);
    // The clipboard offers exactly one local file address, which is what a file manager or a mail
    // program can paste.
    EXPECT_EQ(QApplication::clipboard()->mimeData()->urls(), QList<QUrl>{QUrl::fromLocalFile(exported)});

    click(named<QPushButton>(QStringLiteral("Done")));
    ASSERT_TRUE(waitUntil([&] { return !sheet(); }));
    EXPECT_TRUE(QFileInfo::exists(exported)) << "still there to paste after the sheet has closed";
    QApplication::clipboard()->setText(QStringLiteral("something else"));
    // The removal follows the clipboard's change signal, so it gets time to happen.
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(exported); }));
}

// Asks for an upload when no storage is configured: the sheet must fall back to saving a file and
// offer the way to the settings.
TEST_F(ExportSheetTest, WithoutStorageAnUploadRequestSavesAFileAndSaysWhy)
{
    VorlenKeychain::setStoreForTesting(std::make_unique<MemorySecretStore>());
    ASSERT_TRUE(Prefs::set(Prefs::s3Bucket, QString()).has_value());
    // The same one-time request that the menu uses for sharing, set before the sheet opens because
    // it is read then.
    harness_.model->exportStartDestination = QStringLiteral("s3");
    QTest::keyClick(window_, Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return sheet() && sheet()->isVisible(); }));
    EXPECT_EQ(sheet()->state().destination(), QStringLiteral("file"));
    EXPECT_TRUE(sheet()->state().s3Missing());
    auto* destinations = named<QComboBox>(QStringLiteral("Export to"));
    ASSERT_NE(destinations, nullptr);
    // findText gives -1 for an entry that isn't in the list: the upload is left out altogether and
    // not merely disabled.
    EXPECT_EQ(destinations->findText(QStringLiteral("Upload & Share (S3)")), -1);
    EXPECT_NE(named<QPushButton>(QStringLiteral("Set Up Custom Storage\u2026")), nullptr);
    QString pane;
    // The opener captures the local `pane` by reference and is kept statically, so it is taken out
    // again right after the click, before `pane` goes out of scope.
    ExportSheet::setSettingsOpener([&pane](const QString& opened) { pane = opened; });
    click(named<QPushButton>(QStringLiteral("Set Up Custom Storage\u2026")));
    ExportSheet::setSettingsOpener({});
    EXPECT_EQ(pane, QStringLiteral("storage"));
    EXPECT_TRUE(sheet()->isVisible());
}

// On a desktop where no file manager answers (xdg-open finds no program for folders and says so with status 3), a
// finished export that was to be shown in the file manager stays on its done page with a quiet note: no alert
// stops the person.
TEST_F(ExportSheetTest, AFailedRevealIsANoteInTheSheetNotAnAlert)
{
    QTemporaryDir tools;
    ASSERT_TRUE(tools.isValid());
    QFile opener(tools.filePath(QStringLiteral("xdg-open")));
    ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
    opener.write("#!/bin/sh\necho 'xdg-open: no method available for opening' >&2\nexit 3\n");
    // Closed before it is used, so its content is on disk and the system doesn't refuse to run a
    // file that is still open for writing.
    opener.close();
    opener.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // Put in front of the old PATH, so this xdg-open is found first while sh and the other tools
    // stay reachable.
    qputenv("PATH", QFile::encodeName(tools.path()) + ':' + path);
    // SetUp turned this off. Here the reveal has to be tried for its failure to show.
    ASSERT_TRUE(Prefs::set(Prefs::revealAfterExport, true).has_value());

    QTest::keyClick(window_, Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return sheet() && sheet()->isVisible(); }));
    harness_.dialogs->saveFile = out_.filePath(QStringLiteral("Demo.mp4"));
    click(named<QPushButton>(QStringLiteral("Export to file")));
    ASSERT_TRUE(exportSheetWait([&] { return sheet()->state().stage() != ExportSheetState::Stage::progress; }, 240000));
    ASSERT_EQ(sheet()->state().stage(), ExportSheetState::Stage::done);
    // The program's failure is known only after it has run, so the note comes some time after the
    // done page.
    EXPECT_TRUE(exportSheetWait([&] { return named<QLabel>(QStringLiteral("File manager note")) != nullptr; }, 10000))
        << "the sheet does not say that the file manager did not show the export";
    shoot(QStringLiteral("done-without-file-manager"));
    if (QLabel* note = named<QLabel>(QStringLiteral("File manager note"))) {
        // The 3 is the exit status of the script above, so the note has to come from that very
        // program.
        EXPECT_TRUE(note->text().contains(QStringLiteral("status 3"))) << note->text().toStdString();
    }
    // The text after `<<` is evaluated only when the check fails, that is when there is an alert,
    // so `front()` is never called on an empty list.
    EXPECT_TRUE(harness_.dialogs->alerts.empty()) << harness_.dialogs->alerts.front().toStdString();
    EXPECT_NE(named<QPushButton>(QStringLiteral("Done")), nullptr) << "the sheet stays usable";
    qputenv("PATH", path);
}

// Where nothing can show a file (no file manager on the session bus, no program for folders), a person who never
// chose otherwise gets no reveal after an export: the sheet's option starts off and the done page has no note.
TEST_F(ExportSheetTest, WithoutAFileManagerRevealIsOffUnlessChosen)
{
    QTemporaryDir tools;
    ASSERT_TRUE(tools.isValid());
    for (const char* tool : {"xdg-mime", "xdg-open"}) {
        QFile script(tools.filePath(QString::fromLatin1(tool)));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nexit 3\n");
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(tools.path()) + ':' + path);
    // Removes the value that SetUp stored, so the sheet has to work out its own default. It comes
    // after the PATH change and before the sheet opens, so that default is found with the failing
    // tools in place.
    ASSERT_TRUE(Prefs::remove(Prefs::revealAfterExport.key).has_value());

    QTest::keyClick(window_, Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return sheet() && sheet()->isVisible(); }));
    click(named<QPushButton>(QStringLiteral("\u25B8  More options")));
    QCheckBox* reveal = named<QCheckBox>(QStringLiteral("Show exported file in the file manager"));
    ASSERT_NE(reveal, nullptr);
    EXPECT_FALSE(reveal->isChecked());
    harness_.dialogs->saveFile = out_.filePath(QStringLiteral("Demo.mp4"));
    click(named<QPushButton>(QStringLiteral("Export to file")));
    ASSERT_TRUE(exportSheetWait([&] { return sheet()->state().stage() != ExportSheetState::Stage::progress; }, 240000));
    ASSERT_EQ(sheet()->state().stage(), ExportSheetState::Stage::done);
    // Something that must not happen can't be waited for, so a late note gets a moment to appear
    // before its absence is checked.
    QTest::qWait(300);
    EXPECT_EQ(named<QLabel>(QStringLiteral("File manager note")), nullptr) << "a reveal was tried";
    EXPECT_TRUE(harness_.dialogs->alerts.empty());
    qputenv("PATH", path);
}

// A preference the sheet cannot write (its folder cannot be made) is named in an alert and the control shows the
// stored value again; an email that cannot be started, or that no mail program takes, says so instead of doing
// nothing.
TEST_F(ExportSheetTest, PreferenceWritesAndAnEmailThatFailSaySo)
{
    QTemporaryDir place;
    ASSERT_TRUE(place.isValid());
    // An ordinary file where a folder would be needed: "blocker/preferences.json" can't be made,
    // because "blocker" is no directory. Unlike withdrawn permissions, this stops a privileged
    // user too.
    QFile blocker(place.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    QTest::keyClick(window_, Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return sheet() && sheet()->isVisible(); }));
    click(named<QPushButton>(QStringLiteral("\u25B8  More options")));
    QCheckBox* reveal = named<QCheckBox>(QStringLiteral("Show exported file in the file manager"));
    QCheckBox* badge = named<QCheckBox>(QStringLiteral("Vorlen badge"));
    ASSERT_NE(reveal, nullptr);
    ASSERT_NE(badge, nullptr);
    ASSERT_FALSE(reveal->isChecked());
    const bool badgeBefore = badge->isChecked();

    const QString preferences = PrefsStore::standard().filePath();
    // Redirected only after the sheet has opened and only for the two clicks, so nothing but those
    // two writes meets the broken path.
    PrefsStore::standard().setFilePathForTesting(place.filePath(QStringLiteral("blocker/preferences.json")));
    // On the box itself: a check box stretched over its row takes clicks on its box and words only.
    for (QCheckBox* box : {reveal, badge}) {
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(6, box->height() / 2));
    }
    // Put back before the checks, so the value read below and the later export use the real file
    // again.
    PrefsStore::standard().setFilePathForTesting(preferences);
    // One alert for each box: the second failure must not be swallowed because the first was
    // already reported.
    ASSERT_EQ(harness_.dialogs->alerts.size(), 2U);
    for (const QString& alert : harness_.dialogs->alerts) {
        EXPECT_TRUE(alert.startsWith(QStringLiteral("Couldn't save the setting | "))) << alert.toStdString();
    }
    EXPECT_FALSE(reveal->isChecked()) << "the toggle shows a setting that was not stored";
    // The badge is checked through the stored preference and the reveal box through what it shows,
    // so the two sides of a failed write are both covered.
    EXPECT_EQ(Prefs::value(Prefs::exportBrandWatermark), badgeBefore);
    // Emptied so that the later wait for an alert can end only with a new one.
    harness_.dialogs->alerts.clear();

    // No xdg-email on the PATH: Email… cannot start one.
    QTemporaryDir tools;
    ASSERT_TRUE(tools.isValid());
    const QByteArray path = qgetenv("PATH");
    harness_.dialogs->saveFile = out_.filePath(QStringLiteral("Demo.mp4"));
    click(named<QPushButton>(QStringLiteral("Export to file")));
    ASSERT_TRUE(exportSheetWait([&] { return sheet()->state().stage() != ExportSheetState::Stage::progress; }, 240000));
    ASSERT_EQ(sheet()->state().stage(), ExportSheetState::Stage::done);
    // PATH now holds nothing but an empty folder. The export is already done, so only the attempt
    // to start an email meets this.
    qputenv("PATH", QFile::encodeName(tools.path()));
    click(named<QPushButton>(QStringLiteral("Share\u2026")));
    QMenu* menu = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        menu = sheet()->findChild<QMenu*>();
        return menu != nullptr && menu->isVisible();
    }));
    QAction* email = nullptr;
    QStringList items;
    for (QAction* action : menu->actions()) {
        items.append(action->text());
        if (action->text() == QStringLiteral("Email\u2026")) {
            email = action;
        }
    }
    // Copy File and Show in File Manager are buttons beside Share…, never again in its menu.
    EXPECT_EQ(items, QStringList{QStringLiteral("Email\u2026")});
    ASSERT_NE(email, nullptr);
    email->trigger();
    // Put back at once, because the next part needs the desktop's own xdg-email to be found.
    qputenv("PATH", path);
    menu->close();
    ASSERT_TRUE(waitUntil([&] { return !harness_.dialogs->alerts.empty(); }));
    // One failed start gives one alert and not several.
    ASSERT_EQ(harness_.dialogs->alerts.size(), 1U);
    EXPECT_TRUE(harness_.dialogs->alerts.front().startsWith(QStringLiteral("Couldn't start an email | ")))
        << harness_.dialogs->alerts.front().toStdString();
    harness_.dialogs->alerts.clear();

    // The desktop's xdg-email starts, but no mail program is set up: it gives up after it started.
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdg-email")).isEmpty());
    QTemporaryDir desktop;
    ASSERT_TRUE(desktop.isValid());
    std::vector<std::pair<QByteArray, QByteArray>> saved;
    for (const char* name :
         {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID", "MAILER", "BROWSER",
          "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"}) {
        // Saved before it is cleared. An unset variable comes back as a null array, and the loop
        // that restores them uses that to tell "was not set" from "had a value".
        saved.emplace_back(name, qgetenv(name));
        qunsetenv(name);
    }
    // No handler for mail links anywhere, and no web browser to fall back on.
    for (const char* name : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"}) {
        qputenv(name, QFile::encodeName(desktop.path()));
    }
    qputenv("BROWSER", "vorlen-test-no-browser");
    click(named<QPushButton>(QStringLiteral("Share\u2026")));
    menu = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // A menu from the first click on Share… may still be among the sheet's children, so the
        // visible one is chosen and not simply the first.
        for (QMenu* shown : sheet()->findChildren<QMenu*>()) {
            menu = shown->isVisible() ? shown : menu;
        }
        return menu != nullptr;
    }));
    email = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == QStringLiteral("Email\u2026")) {
            email = action;
        }
    }
    ASSERT_NE(email, nullptr);
    email->trigger();
    for (const auto& [name, value] : saved) {
        // A variable that did not exist is removed again; setting it to an empty value could mean
        // something else to the programs started later.
        if (value.isNull()) {
            qunsetenv(name.constData());
        } else {
            qputenv(name.constData(), value);
        }
    }
    menu->close();
    // xdg-email starts well and gives up afterwards, so the alert comes only once it has ended.
    ASSERT_TRUE(waitUntil([&] { return !harness_.dialogs->alerts.empty(); }));
    // The message has to name the exported file and its folder, so the person can attach it by
    // hand. The folder is written with the platform's own separators.
    EXPECT_EQ(harness_.dialogs->alerts.front(),
              QStringLiteral("Couldn't start an email | No mail program took the message, so no email was made for "
                             "Demo.mp4. Set up a mail program, or attach the file from %1 yourself.")
                  .arg(QDir::toNativeSeparators(out_.path())));
}

} // namespace
} // namespace vorlen
