/*
 * Drives QtEditorDialogs through live Qt widgets, with a polling timer standing in for the user.
 * Each test arms answerNextDialog() before it calls a dialog method; the call holds the test until
 * the dialog closes, and the armed callback runs from the event loop inside that call. Callbacks
 * copy what they see into locals captured by reference, which the test checks afterwards. One
 * armed answer serves one dialog, so a test that opens two arms twice, and a dialog opened with
 * none armed would wait with nobody to close it.
 */
#include "Editor/Window/QtEditorDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace vorlen {
namespace {

// Answers the next modal dialog as a person would, once it is up.
void answerNextDialog(std::function<void(QWidget&)> answer)
{
    // On the heap because this function returns before the dialog opens; the timer must outlive
    // the call and disposes of itself once it has found a dialog.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer = std::move(answer)] {
        QWidget* dialog = QApplication::activeModalWidget();
        // Early ticks can come before the dialog is up. Returning leaves the timer running, so the
        // next tick, about 10 ms later, looks again.
        if (dialog == nullptr || !dialog->isVisible()) {
            return;
        }
        // Stopped before answering, since simulated keys can process events and another tick would
        // answer the same dialog twice. deleteLater() is used because the timer is still emitting
        // timeout here.
        poll->stop();
        poll->deleteLater();
        answer(*dialog);
    });
    poll->start(10);
}

// Types `name` over what the file dialog's name field holds, as a person does. QFileDialog::selectFile() would not
// do: it leaves the field alone once the field has the focus, which it gets as the dialog is activated, sooner or
// later after the dialog shows.
void typeFileName(QFileDialog& dialog, const QString& name)
{
    auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    // A failed ASSERT leaves this helper alone, not its caller, which goes on to accept the
    // dialog.
    ASSERT_NE(field, nullptr);
    // With the old text selected, the first key replaces it: “Demo 1.05.png” becomes “Frame”
    // instead of gaining a suffix.
    field->selectAll();
    QTest::keyClicks(field, name);
}

QPushButton* buttonTitled(QWidget& dialog, const QString& title)
{
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        // Drops the mnemonic marker, so “&Delete” matches “Delete”. text() returns a copy, so the
        // button keeps its label.
        if (button->text().remove(QLatin1Char('&')) == title) {
            return button;
        }
    }
    return nullptr;
}

TEST(QtEditorDialogsTest, ConfirmIsTrueOnlyForTheConfirmingButton)
{
    QWidget window;
    QtEditorDialogs dialogs(&window);
    QString shownText;
    answerNextDialog([&shownText](QWidget& dialog) {
        shownText = static_cast<QMessageBox&>(dialog).informativeText();
        buttonTitled(dialog, QStringLiteral("Delete"))->click();
    });
    EXPECT_TRUE(dialogs.confirm(QStringLiteral("Delete “Talk”?"), QStringLiteral("It goes to the Trash."),
                                QStringLiteral("Delete")));
    EXPECT_EQ(shownText, QStringLiteral("It goes to the Trash."));

    // Escape dismisses the dialog without pressing a button, which has to count as a refusal.
    answerNextDialog([](QWidget& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); });
    EXPECT_FALSE(dialogs.confirm(QStringLiteral("Delete “Talk”?"), QString(), QStringLiteral("Delete")));
}

TEST(QtEditorDialogsTest, AskTextGivesWhatWasTypedOrNothingWhenCancelled)
{
    QtEditorDialogs dialogs;
    QStringList buttons;
    answerNextDialog([&buttons](QWidget& dialog) {
        for (const QPushButton* button : dialog.findChildren<QPushButton*>()) {
            buttons << button->text().remove(QLatin1Char('&'));
        }
        auto* field = dialog.findChild<QLineEdit*>();
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text(), QStringLiteral("Talk look"));
        // Spaces at both ends show that the text comes back untrimmed.
        field->setText(QStringLiteral("  spaced  "));
        QTest::keyClick(field, Qt::Key_Return);
    });
    EXPECT_EQ(dialogs.askText(QStringLiteral("Save Style Preset"), QString(), QStringLiteral("Talk look"),
                              QStringLiteral("Save")),
              QStringLiteral("  spaced  "));
    // findChildren() follows the object tree, not the labels, so sorting makes the comparison
    // independent of button layout.
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("Cancel"), QStringLiteral("Save")}));

    answerNextDialog([](QWidget& dialog) { buttonTitled(dialog, QStringLiteral("Cancel"))->click(); });
    // Checks for an absent value, not an empty string, as the field starts empty and both would
    // otherwise look alike.
    EXPECT_FALSE(
        dialogs.askText(QStringLiteral("Rename Project"), QString(), QString(), QStringLiteral("Rename")).has_value());
}

// Window managers draw the title in a bold face beside an icon and three buttons: the dialog leaves room for them.
TEST(QtEditorDialogsTest, EveryDialogIsWideEnoughForItsWholeTitle)
{
    const QString title = QStringLiteral("Delete the recording “Quarterly planning review, second take” for good?");
    QFont bold = QApplication::font();
    bold.setBold(true);
    // Measured in pixels with the application font made bold: a title 600 wide asks for a dialog
    // of at least 700.
    const int needed = QFontMetrics(bold).horizontalAdvance(title) + 100;
    QtEditorDialogs dialogs;
    const std::vector<std::pair<const char*, std::function<void()>>> asks{
        {"confirm", [&] { dialogs.confirm(title, QStringLiteral("Gone."), QStringLiteral("Delete")); }},
        {"alert", [&] { dialogs.alert(title, QStringLiteral("Gone.")); }},
        {"askText", [&] { dialogs.askText(title, QString(), QString(), QStringLiteral("Delete")); }},
    };
    for (const auto& [name, ask] : asks) {
        int width = 0;
        QString shownTitle;
        answerNextDialog([&width, &shownTitle](QWidget& dialog) {
            // Size and title are read while the dialog is still open, before Escape closes it.
            width = dialog.width();
            shownTitle = dialog.windowTitle();
            QTest::keyClick(&dialog, Qt::Key_Escape);
        });
        ask();
        EXPECT_EQ(shownTitle, title) << name;
        EXPECT_GE(width, needed) << name;
    }
}

TEST(QtEditorDialogsTest, TheFolderChoiceStartsWhereAskedAndSaysWhatItDoes)
{
    QTemporaryDir parent;
    // The folder must exist beforehand, because a file dialog in Directory mode accepts existing
    // folders only.
    ASSERT_TRUE(QDir(parent.path()).mkdir(QStringLiteral("Elsewhere")));
    QtEditorDialogs dialogs;
    QString label;
    QString shown;
    answerNextDialog([&](QWidget& dialog) {
        auto& files = static_cast<QFileDialog&>(dialog);
        label = files.labelText(QFileDialog::Accept);
        shown = files.directory().absolutePath();
        EXPECT_EQ(files.fileMode(), QFileDialog::Directory);
        typeFileName(files, QStringLiteral("Elsewhere"));
        // QFileDialog makes accept() protected while QDialog has it public; the call is virtual,
        // so QFileDialog's own checks still run.
        static_cast<QDialog&>(files).accept(); // as the accept button does
    });
    const std::optional<QString> chosen =
        dialogs.chooseFolder(QStringLiteral("Move “Talk” To"), QStringLiteral("Move Here"), parent.path());
    EXPECT_EQ(label, QStringLiteral("Move Here"));
    EXPECT_EQ(shown, QDir(parent.path()).absolutePath());
    ASSERT_TRUE(chosen.has_value());
    // The bare name typed is resolved against the starting folder, giving “Elsewhere” inside
    // parent.
    EXPECT_EQ(QDir(*chosen).absolutePath(), QDir(parent.filePath(QStringLiteral("Elsewhere"))).absolutePath());
}

TEST(QtEditorDialogsTest, TheSavePanelOffersTheTypesItWritesAndAddsTheFirstOnesExtension)
{
    QTemporaryDir folder;
    QtEditorDialogs dialogs;
    QStringList filters;
    answerNextDialog([&](QWidget& dialog) {
        auto& files = static_cast<QFileDialog&>(dialog);
        filters = files.nameFilters();
        EXPECT_EQ(files.acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(files.directory().absolutePath(), QDir(folder.path()).absolutePath());
        typeFileName(files, QStringLiteral("Frame"));
        static_cast<QDialog&>(files).accept(); // as the accept button does
    });
    const std::optional<QString> path =
        dialogs.chooseSaveFile(QStringLiteral("Export Current Frame"), folder.filePath(QStringLiteral("Demo 1.05.png")),
                               {QStringLiteral("PNG image (*.png)")});
    EXPECT_EQ(filters, QStringList{QStringLiteral("PNG image (*.png)")});
    ASSERT_TRUE(path.has_value());
    // “Frame” was typed without an extension; “.png” comes from the first filter's “*.png”
    // pattern.
    EXPECT_EQ(QFileInfo(*path).fileName(), QStringLiteral("Frame.png"));
}

} // namespace
} // namespace vorlen
