/*
 * Drives the screenshot editor through its real widgets: mouse drags, button clicks, accessible
 * presses and modal dialogs. Each test writes a known picture to a temporary folder, opens an
 * editor window on it and then checks the view's images, style and message, or the file and
 * clipboard that result. A modal dialog blocks the click that opens it, so its answer has to be
 * queued on a timer before that click. The fixture closes whatever windows are still open after
 * each test, because the list of open windows is shared by the whole process.
 */
#include "ScreenshotEditor/ScreenshotEditorWindow.h"

#include "Core/ScopedPrefsFile.h"
#include "Design/Editor/Inspector.h"
#include "Design/Editor/OptionPickers.h"
#include "Platform/Process/AtomicFile.h"
#include "ScreenshotEditor/ScreenshotEditorView.h"
#include "ScreenshotEditor/ScreenshotMarkupCanvas.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <utility>
#include <vector>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace vorlen {
namespace {

using ScreenshotBeautifier::Style;

// The tests' coordinates and colours depend on this drawing: a light grey 800 x 500 ground, a dark
// bar over the top 40 rows and a blue box covering x 100…399, y 120…319. Moving the box means
// changing the arrow and crop points too.
QImage screenshotEditorTestShot()
{
    // Every colour drawn here is opaque, so premultiplying alters none of them and a pixel can
    // later be compared exactly.
    QImage shot(800, 500, QImage::Format_ARGB32_Premultiplied);
    shot.fill(QColor(235, 235, 235));
    QPainter painter(&shot);
    painter.fillRect(QRect(0, 0, 800, 40), QColor(60, 60, 70));
    painter.fillRect(QRect(100, 120, 300, 200), QColor(40, 120, 220));
    return shot;
}

// Searches all descendants for an exact label and returns the first match, or null when there is
// none. The "…" in "Save…" is a single character, so three dots would not match.
QPushButton* screenshotEditorButton(QWidget* root, const QString& text)
{
    for (QPushButton* button : root->findChildren<QPushButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

// Runs `act` on the first modal widget of type T once it shows (polling, as a person waits for a dialog); gives up
// after five seconds, rejecting whatever modal dialog is up so a test never hangs.
template <class T> void screenshotEditorWhenModal(std::function<void(T*)> act, int triesLeft = 250)
{
    // Returns at once; the poll runs later, inside the event loop of the dialog. It therefore has
    // to be called before the click that opens the dialog. With 250 tries left there are 251 polls
    // 20 ms apart, about 5.02 s.
    QTimer::singleShot(20, [act = std::move(act), triesLeft] {
        // A modal widget of another type counts as not there yet, so a wait for a message box
        // simply polls on while the file dialog beneath it is active.
        if (auto* modal = qobject_cast<T*>(QApplication::activeModalWidget())) {
            act(modal);
            return;
        }
        if (triesLeft > 0) {
            screenshotEditorWhenModal<T>(act, triesLeft - 1);
            return;
        }
        // Records the failure without ending the test; rejecting the dialog then lets the blocked
        // click return.
        ADD_FAILURE() << "no dialog came";
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->reject();
    });
}

// Types `name` into the save dialog and confirms it; a message box that follows (the replace question or an alert)
// is answered with `answer` and its text kept in `alertText`. After a No the save dialog is cancelled.
void screenshotEditorAnswerDialogs(const QString& name, QMessageBox::StandardButton answer = QMessageBox::Ok,
                                   QString* alertText = nullptr)
{
    // Captured by value because the callback runs after this function has returned. Only the
    // pointer in `alertText` is copied, so the string it points to must outlive the dialogs.
    screenshotEditorWhenModal<QFileDialog>([=](QFileDialog* dialog) {
        // This is the object name of the name field in Qt's own widget dialog; a native file
        // dialog would have no such child to find.
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(field);
        field->setText(name);
        // The question comes up inside the key press, so whoever answers it must be waiting already.
        if (answer != QMessageBox::Ok || alertText) {
            // Queued only when a box is expected. With the default answer and no `alertText`, a
            // waiter would run out of tries and report a failure after a plain, successful save.
            screenshotEditorWhenModal<QMessageBox>([=](QMessageBox* box) {
                if (alertText)
                    *alertText = box->text();
                box->button(answer)->click();
                // After a No the file dialog is open again and still blocks the click on Save, so
                // one more waiter has to dismiss it.
                if (answer == QMessageBox::No)
                    screenshotEditorWhenModal<QFileDialog>([](QFileDialog* stillOpen) { stillOpen->reject(); });
            });
        }
        QTest::keyClick(field, Qt::Key_Return);
    });
}

// GoogleTest builds a new fixture for each test, so every test gets its own folder and may reuse
// file names such as "Shot.png".
class ScreenshotEditorWindowTest : public testing::Test {
protected:
    void TearDown() override
    {
        // Closing a window has to take it out of `open()`, or this loop would not end. The list is
        // read anew on each pass because it shrinks.
        while (!ScreenshotEditorWindow::open().empty())
            ScreenshotEditorWindow::open().front()->window()->close();
        // Carries out pending `deleteLater` calls now, while `prefs_` and `folder_` still exist;
        // they are destroyed only after TearDown.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Saves the test picture at `path`, whose ending picks the format; PNG is lossless, so the
    // colours survive. Waiting for exposure matters because the mouse points are computed from the
    // canvas as laid out on screen.
    ScreenshotEditorWindow* openShot(const QString& path)
    {
        const QImage shot = screenshotEditorTestShot();
        EXPECT_TRUE(shot.save(path));
        Result<ScreenshotEditorWindow*> window = ScreenshotEditorWindow::showFile(path);
        EXPECT_TRUE(window);
        EXPECT_TRUE(QTest::qWaitForWindowExposed((*window)->window()));
        return *window;
    }

    // Moves in eight even steps so the widget sees a real drag rather than a jump. A span of (200,
    // 120) advances by (25, 15) each time, and step 8 lands exactly on `to`.
    static void drag(QWidget* widget, QPoint from, QPoint to)
    {
        QTest::mousePress(widget, Qt::LeftButton, {}, from);
        for (int step = 1; step <= 8; ++step)
            QTest::mouseMove(widget, from + (to - from) * step / 8);
        QTest::mouseRelease(widget, Qt::LeftButton, {}, to);
    }

    // Maps an image pixel to a widget point by proportion. If an 800-wide image were shown 400
    // wide from x 20, image x 150 would land at 20 + 150 × 400 / 800 = 95. `imageSize` must be the
    // size of the picture shown at that moment, so it changes after a crop.
    static QPoint onPicture(ScreenshotMarkupCanvas* canvas, QPointF imagePoint, QSize imageSize)
    {
        const QRectF shown = canvas->pictureRect();
        return QPointF(shown.left() + imagePoint.x() * shown.width() / imageSize.width(),
                       shown.top() + imagePoint.y() * shown.height() / imageSize.height())
            .toPoint();
    }

    // Outlives TearDown, so it covers the closing of the windows as well as the test body.
    ScopedPrefsFile prefs_;
    QTemporaryDir folder_;
};

// One long session in which each step builds on the one before: the arrow is in the picture that
// gets cropped, the crop is what gets styled, and the styled image is what gets saved.
TEST_F(ScreenshotEditorWindowTest, ArrowCropStyleAndSaveAsAPersonDoes)
{
    const QString path = folder_.filePath(QStringLiteral("Shot 1.png"));
    ScreenshotEditorWindow* editor = openShot(path);
    EXPECT_EQ(editor->window()->windowTitle(), QStringLiteral("Shot 1.png"));
    ScreenshotEditorView* view = editor->view();
    auto* tools = view->findChild<ChipPicker*>();
    ASSERT_TRUE(tools);

    // An arrow dragged from the top left of the blue box to its bottom right.
    QTest::mouseClick(tools->optionButton(1), Qt::LeftButton);
    ASSERT_EQ(view->tool(), ScreenshotEditorView::Tool::arrow);
    ScreenshotMarkupCanvas* canvas = view->canvas();
    drag(canvas, onPicture(canvas, {150, 160}, {800, 500}), onPicture(canvas, {350, 280}, {800, 500}));
    // Kept as a copy so that the undo further down can be compared with it pixel for pixel.
    const QImage marked = view->working();
    EXPECT_EQ(marked.size(), QSize(800, 500));
    // Half-way along the drag: ((150 + 350) / 2, (160 + 280) / 2) = (250, 220). The blue box has
    // red 40 and blue 220 there, so these bounds hold only if the arrow was drawn over it.
    const QColor onShaft = marked.pixelColor(250, 220);
    EXPECT_GT(onShaft.red(), 200);
    EXPECT_LT(onShaft.blue(), 120);
    EXPECT_EQ(view->image().pixelColor(250, 220), QColor(40, 120, 220)) << "the opened image stays as it was";

    // Crop to the box.
    QTest::mouseClick(tools->optionButton(3), Qt::LeftButton);
    drag(canvas, onPicture(canvas, {100, 120}, {800, 500}), onPicture(canvas, {400, 320}, {800, 500}));
    // The box is 400 − 100 = 300 wide and 320 − 120 = 200 high. The margin of 4 allows for mouse
    // points being rounded to whole widget pixels, each of which may stand for more than one image
    // pixel.
    EXPECT_NEAR(view->working().width(), 300, 4);
    EXPECT_NEAR(view->working().height(), 200, 4);

    // Undo steps back the crop only, then the crop again.
    QTest::mouseClick(screenshotEditorButton(view, QStringLiteral("Undo")), Qt::LeftButton);
    EXPECT_EQ(view->working(), marked);
    drag(canvas, onPicture(canvas, {100, 120}, {800, 500}), onPicture(canvas, {400, 320}, {800, 500}));
    // Measured rather than assumed to be 300 x 200, since the crop may be a few pixels off and the
    // styled size is computed from it.
    const QSize cropped = view->working().size();

    // A colour background with no padding change: the styled image is the crop grown by 8 % a side.
    auto* kinds = view->findChildren<IconPicker*>().front();
    // The symbol-only buttons are named for a screen reader, not by their symbols.
    QStringList kindNames;
    for (qsizetype index = 0; index < kinds->options().size(); ++index) {
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(kinds->optionButton(index));
        ASSERT_NE(button, nullptr);
        kindNames << button->text(QAccessible::Name);
    }
    EXPECT_EQ(kindNames, (QStringList{"Wallpaper", "Gradient", "Color", "None"}));
    QTest::mouseClick(kinds->optionButton(2), Qt::LeftButton);
    EXPECT_EQ(view->style().background.kind, BackgroundKind::color);
    QTest::mouseClick(tools->optionButton(0), Qt::LeftButton);
    const QImage styled = view->waitForRender();
    EXPECT_EQ(styled.size(), ScreenshotBeautifier::outputSize(cropped, view->style()));
    // With 8 % a side, a crop of about 300 x 200 has a border of 24 by 16 pixels, so (3, 3) lies
    // in the background colour.
    EXPECT_EQ(styled.pixelColor(3, 3), QColor(0x1C, 0x1C, 0x1E));

    // Save as JPEG through the dialog.
    screenshotEditorAnswerDialogs(folder_.filePath(QStringLiteral("out.jpg")));
    // The click returns only when the save dialog is finished, which is why the file can be read
    // straight afterwards.
    QTest::mouseClick(screenshotEditorButton(view, QStringLiteral("Save…")), Qt::LeftButton);
    QImageReader reader(folder_.filePath(QStringLiteral("out.jpg")));
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    EXPECT_EQ(reader.size(), styled.size());
    // Said over the top of the picture, clear of the recording toolbar along the screen's bottom, naming the file.
    EXPECT_EQ(view->message(), QStringLiteral("Saved as \u201cout.jpg\u201d"));
    QLabel* said = nullptr;
    for (QLabel* label : view->findChildren<QLabel*>()) {
        if (label->isVisible() && label->text() == view->message()) {
            said = label;
        }
    }
    ASSERT_NE(said, nullptr);
    EXPECT_EQ(said->text(), view->message());
    EXPECT_TRUE(said->isVisible());
    EXPECT_LT(said->y(), said->parentWidget()->height() / 2);
    // `qWait` keeps the event loop running, so a timer that hid the label too early would fire
    // during these two seconds.
    QTest::qWait(2000);
    EXPECT_TRUE(said->isVisible()) << "gone before it could be read";
}

// A screen reader reads every symbol-only button by its name, never by its symbol's, and presses it by that name.
TEST_F(ScreenshotEditorWindowTest, SymbolButtonsAreReadAndPressedByTheirNames)
{
    ScreenshotEditorView* view = openShot(folder_.filePath(QStringLiteral("Named.png")))->view();
    std::map<QString, QStringList> rows;
    // Keyed by button name across all the rows, so names must be unique in the whole view; a
    // repeated one would replace the earlier button.
    std::map<QString, QAccessibleInterface*> byName;
    for (IconPicker* picker : view->findChildren<IconPicker*>()) {
        QAccessibleInterface* row = QAccessible::queryAccessibleInterface(picker);
        ASSERT_NE(row, nullptr);
        QStringList names;
        for (qsizetype index = 0; index < picker->options().size(); ++index) {
            QAccessibleInterface* button = QAccessible::queryAccessibleInterface(picker->optionButton(index));
            ASSERT_NE(button, nullptr);
            names << button->text(QAccessible::Name);
            byName[button->text(QAccessible::Name)] = button;
        }
        rows[row->text(QAccessible::Name)] = names;
    }
    const std::map<QString, QStringList> expected{
        {QStringLiteral("Background kind"), {"Wallpaper", "Gradient", "Color", "None"}},
        {QStringLiteral("Corners"), {"Square", "Rounded", "Squircle"}},
        {QStringLiteral("Shadow"), {"No shadow", "Soft", "Medium", "Strong"}},
    };
    // Comparing the whole map also catches a row that was added, lost or renamed, and buttons in a
    // different order.
    EXPECT_EQ(rows, expected);

    // "Strong" comes before "No shadow", so the last press has to change the shadow level rather
    // than find it already set.
    for (const auto& [name, apply] : std::vector<std::pair<QString, std::function<bool(const Style&)>>>{
             {QStringLiteral("Squircle"),
              [](const Style& style) { return style.screen.cornerStyle == CornerStyle::squircle; }},
             {QStringLiteral("Strong"), [](const Style& style) { return style.screen.shadow == ShadowLevel::strong; }},
             {QStringLiteral("No shadow"),
              [](const Style& style) { return style.screen.shadow == ShadowLevel::none; }}}) {
        ASSERT_TRUE(byName.contains(name)) << name.toStdString();
        QAccessibleActionInterface* actions = byName[name]->actionInterface();
        ASSERT_NE(actions, nullptr) << name.toStdString();
        actions->doAction(QAccessibleActionInterface::pressAction());
        // The style is read right after the press, so the press must take effect without another
        // turn of the event loop.
        EXPECT_TRUE(apply(view->style())) << name.toStdString() << " pressed changed nothing";
    }
}

TEST_F(ScreenshotEditorWindowTest, SaveSuggestsTheBeautifiedNameAndAsksBeforeReplacing)
{
    ScreenshotEditorWindow* editor = openShot(folder_.filePath(QStringLiteral("Shot 1.png")));
    ScreenshotEditorView* view = editor->view();
    QString suggested;
    // Capturing by reference works here because the callback runs inside the click below, while
    // `suggested` is still in scope.
    screenshotEditorWhenModal<QFileDialog>([&](QFileDialog* dialog) {
        suggested = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
        EXPECT_EQ(QDir(dialog->directory()).absolutePath(), QDir(folder_.path()).absolutePath());
        dialog->reject();
    });
    QTest::mouseClick(screenshotEditorButton(view, QStringLiteral("Save…")), Qt::LeftButton);
    EXPECT_EQ(suggested, QStringLiteral("Shot 1 (beautified).png"));
    EXPECT_TRUE(view->message().isEmpty()) << "a cancelled dialog shows nothing";

    // An existing file is kept when the person answers No.
    const QString existing = folder_.filePath(QStringLiteral("keep.png"));
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("earlier");
    file.close();
    screenshotEditorAnswerDialogs(existing, QMessageBox::No);
    QTest::mouseClick(screenshotEditorButton(view, QStringLiteral("Save…")), Qt::LeftButton);
    QFile again(existing);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    // The exact bytes are compared, since a file that was emptied or rewritten would still exist.
    EXPECT_EQ(again.readAll(), QByteArray("earlier"));
}

TEST_F(ScreenshotEditorWindowTest, FailedWriteKeepsTheEarlierFileAndSaysSo)
{
    ScreenshotEditorWindow* editor = openShot(folder_.filePath(QStringLiteral("Shot.png")));
    ScreenshotEditorView* view = editor->view();
    const QString target = folder_.filePath(QStringLiteral("new.png"));
    QString alert;
    {
        // The fault lasts only for this block, so the test picture was already written normally.
        // ENOSPC is the system's "no space left on device" error.
        ScopedAtomicFileFault full({AtomicFile::Step::write, ENOSPC});
        // The answer is the default one, but passing `alert` makes the helper wait for a message
        // box as well.
        screenshotEditorAnswerDialogs(target, QMessageBox::Ok, &alert);
        QTest::mouseClick(screenshotEditorButton(view, QStringLiteral("Save…")), Qt::LeftButton);
    }
    // Nothing existed at the target before, so the failed save must not leave even a partial file.
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_EQ(alert, QStringLiteral("Could not save new.png"));
    EXPECT_FALSE(view->message().startsWith(QStringLiteral("Saved")));
}

TEST_F(ScreenshotEditorWindowTest, CopyPutsThePngOfTheCurrentStyleOnTheClipboard)
{
    ScreenshotEditorWindow* editor = openShot(folder_.filePath(QStringLiteral("Shot.png")));
    ScreenshotEditorView* view = editor->view();
    Style wide;
    wide.aspect = AspectPreset::youtube;
    view->setStyle(wide);
    // Nothing waits for a render between `setStyle` and this click, so the copy must reflect the
    // style just set, not a picture drawn earlier.
    QTest::mouseClick(screenshotEditorButton(view, QStringLiteral("Copy")), Qt::LeftButton);
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(data && data->hasFormat(QStringLiteral("image/png")));
    const QImage copied = QImage::fromData(data->data(QStringLiteral("image/png")), "PNG");
    // The size proves that the style was applied: the plain shot is 800 x 500, and the default
    // style would give 928 x 580.
    EXPECT_EQ(copied.size(), QSize(1280, 720));
    EXPECT_EQ(view->message(), QStringLiteral("Copied"));
    QTRY_VERIFY_WITH_TIMEOUT(view->message().isEmpty(), 3000);
}

TEST_F(ScreenshotEditorWindowTest, ResetAndSavedDefaultAreSeparate)
{
    Style stored;
    stored.screen.radius = 40;
    stored.background.kind = BackgroundKind::none;
    // Stored before the window opens, because a new window is expected to start from the saved
    // style.
    ASSERT_TRUE(ScreenshotBeautifier::setSavedStyle(stored));
    ScreenshotEditorWindow* first = openShot(folder_.filePath(QStringLiteral("a.png")));
    EXPECT_EQ(first->view()->style(), stored);

    QTest::mouseClick(first->view()->findChild<InspectorHeader*>()->resetButton(), Qt::LeftButton);
    // Reset goes to the built-in style, not back to the stored one the window opened with.
    EXPECT_EQ(first->view()->style(), Style());
    QTest::mouseClick(screenshotEditorButton(first->view(), QStringLiteral("Save as default for new screenshots")),
                      Qt::LeftButton);
    EXPECT_EQ(ScreenshotBeautifier::savedStyle(), Style());
    EXPECT_EQ(first->view()->message(), QStringLiteral("Saved as default"));

    // A second window of the same image is its own; closing it leaves the first working.
    ScreenshotEditorWindow* second = ScreenshotEditorWindow::show(first->view()->image(), QString());
    EXPECT_EQ(second->window()->windowTitle(), QStringLiteral("Screenshot"));
    EXPECT_EQ(ScreenshotEditorWindow::open().size(), 2u);
    QTest::mouseClick(screenshotEditorButton(second->view(), QStringLiteral("Close")), Qt::LeftButton);
    EXPECT_EQ(ScreenshotEditorWindow::open().size(), 1u);
    // The default style adds 8 % a side: 800 + 2 × 64 = 928 and 500 + 2 × 40 = 580. Rendering
    // again shows the first window still works after the second has closed.
    EXPECT_EQ(first->view()->waitForRender().size(), QSize(928, 580));
}

TEST_F(ScreenshotEditorWindowTest, FileThatIsNoImageOpensNothing)
{
    // The ending promises an image while the content is plain text, so the refusal has to come
    // from reading the file.
    const QString path = folder_.filePath(QStringLiteral("notes.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not an image");
    file.close();
    EXPECT_FALSE(ScreenshotEditorWindow::showFile(path));
    EXPECT_TRUE(ScreenshotEditorWindow::open().empty());
}

} // namespace
} // namespace vorlen

namespace vorlen {
namespace {

// The window at its opening size and at its smallest, saved to $VORLEN_SHOTS_SHOTS for looking at. At the smallest
// size every control of the column is still on screen.
TEST_F(ScreenshotEditorWindowTest, WindowAtItsSmallestKeepsTheControlsOnScreen)
{
    ScreenshotEditorWindow* editor = openShot(folder_.filePath(QStringLiteral("Shot.png")));
    QWidget* window = editor->window();
    editor->view()->waitForRender();
    QTest::qWait(100);
    // When the variable is unset or empty no pictures are saved, but the size checks below still
    // run.
    const QString folder = qEnvironmentVariable("VORLEN_SHOTS_SHOTS");
    if (!folder.isEmpty())
        window->grab().save(QDir(folder).filePath(QStringLiteral("editor.png")));
    window->resize(window->minimumSizeHint());
    QTest::qWait(100);
    if (!folder.isEmpty())
        window->grab().save(QDir(folder).filePath(QStringLiteral("editor-smallest.png")));
    for (const QString& text : {QStringLiteral("Copy"), QStringLiteral("Save…"), QStringLiteral("Close")}) {
        QPushButton* button = screenshotEditorButton(window, text);
        ASSERT_TRUE(button);
        // The button's corner is mapped into window coordinates and its full size is tested, so a
        // button that is partly cut off fails too.
        EXPECT_TRUE(window->rect().contains(QRect(button->mapTo(window, QPoint(0, 0)), button->size())))
            << text.toStdString();
    }
    EXPECT_GE(editor->view()->canvas()->width(), 200);
}

// A styled picture that cannot be drawn is not copied or saved in silence.
TEST_F(ScreenshotEditorWindowTest, CopyAndSaveSayWhenThePictureCannotBeDrawn)
{
    ScreenshotEditorWindow* editor = openShot(folder_.filePath(QStringLiteral("Shot.png")));
    ScreenshotEditorView* view = editor->view();
    // A marker text: finding it unchanged at the end shows that the failed copy left the clipboard
    // alone.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    // Static, so it applies to every view until it is switched off below. It is set before
    // `setStyle` so that the new style's picture is the one that fails.
    ScreenshotEditorView::setRenderFailsForTesting(true);
    Style wide;
    wide.aspect = AspectPreset::youtube;
    view->setStyle(wide);
    for (const QString& button : {QStringLiteral("Copy"), QStringLiteral("Save…")}) {
        QString text;
        QString informative;
        // Waits for a message box directly, so Save must report the failure before offering a file
        // dialog; a file dialog here would run the waiter out of tries.
        screenshotEditorWhenModal<QMessageBox>([&](QMessageBox* box) {
            text = box->text();
            informative = box->informativeText();
            box->button(QMessageBox::Ok)->click();
        });
        QTest::mouseClick(screenshotEditorButton(view, button), Qt::LeftButton);
        EXPECT_EQ(text, button == QStringLiteral("Copy") ? QStringLiteral("Could not copy the screenshot")
                                                         : QStringLiteral("Could not save the screenshot"));
        EXPECT_EQ(informative, QStringLiteral("The styled screenshot could not be drawn."));
    }
    ScreenshotEditorView::setRenderFailsForTesting(false);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
    EXPECT_TRUE(view->message().isEmpty());
}

} // namespace
} // namespace vorlen
