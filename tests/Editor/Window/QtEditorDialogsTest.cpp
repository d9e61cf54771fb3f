#include "Editor/Window/QtEditorDialogs.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace vorlen {
namespace {

// Answers the next modal dialog as a person would, once it is up.
void answerNextDialog(std::function<void(QWidget&)> answer)
{
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer = std::move(answer)] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog == nullptr || !dialog->isVisible()) {
            return;
        }
        poll->stop();
        poll->deleteLater();
        answer(*dialog);
    });
    poll->start(10);
}

QPushButton* buttonTitled(QWidget& dialog, const QString& title)
{
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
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

    answerNextDialog([](QWidget& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); });
    EXPECT_FALSE(dialogs.confirm(QStringLiteral("Delete “Talk”?"), QString(), QStringLiteral("Delete")));
}

TEST(QtEditorDialogsTest, AskTextGivesWhatWasTypedOrNothingWhenCancelled)
{
    QtEditorDialogs dialogs;
    answerNextDialog([](QWidget& dialog) {
        auto* field = dialog.findChild<QLineEdit*>();
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text(), QStringLiteral("Talk look"));
        field->setText(QStringLiteral("  spaced  "));
        QTest::keyClick(field, Qt::Key_Return);
    });
    EXPECT_EQ(dialogs.askText(QStringLiteral("Save Style Preset"), QString(), QStringLiteral("Talk look")),
              QStringLiteral("  spaced  "));

    answerNextDialog([](QWidget& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); });
    EXPECT_FALSE(dialogs.askText(QStringLiteral("Save Style Preset"), QString(), QString()).has_value());
}

} // namespace
} // namespace vorlen
