#include "Recorder/ScreenPickers.h"

#include "Recorder/ChromeGeometry.h"
#include "Recorder/PickerOverlay.h"
#include "Services/Recording/CapturePlatform.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

namespace vorlen {
namespace {

// A window picker on a desktop whose screen cast portal shares whole screens only (Debian 12's wlr back end).
class WindowPickerNoticeTest : public testing::Test {
protected:
    void SetUp() override
    {
        display_.id = 3;
        display_.name = QStringLiteral("Test");
        display_.frame = ChromeGeometry::fromScreen(QRectF(QGuiApplication::primaryScreen()->geometry()));
        display_.visibleFrame = display_.frame;
    }
    PickerCallbacks callbacks()
    {
        PickerCallbacks callbacks;
        callbacks.onWindow = [this](const WindowInfo& window) { picked_.push_back(window); };
        callbacks.onCancel = [this] { ++cancels_; };
        return callbacks;
    }

    DisplayInfo display_;
    std::vector<WindowInfo> picked_;
    int cancels_ = 0;
};

TEST_F(WindowPickerNoticeTest, SaysWhyNoWindowCanBePickedAndAnyClickOrKeyLeaves)
{
    const std::optional<QString> why = CapturePlatform::wayland(1).whyNoWindows();
    ASSERT_TRUE(why);
    // An X window under the pointer (XWayland) is not offered: the desktop could not record it alone.
    WindowInfo xWindow;
    xWindow.id = 9;
    xWindow.frame = QRectF(display_.frame.topLeft(), QSizeF(400, 300));
    for (const int way : {0, 1, 2}) {
        WindowPicker picker(PickPurpose::record, callbacks(), {display_}, {xWindow});
        picker.setNotice(*why);
        picker.start();
        ASSERT_EQ(picker.overlays().size(), 1u);
        PickerOverlay* overlay = picker.overlays().front().get();
        EXPECT_TRUE(overlay->isVisible());
        EXPECT_EQ(overlay->accessibleDescription(), *why);
        if (way == 0) {
            // The notice is drawn in a card at the middle of the dimmed screen.
            const QImage shot = overlay->grab().toImage();
            if (const QString path = qEnvironmentVariable("VORLEN_PICKER_SHOT"); !path.isEmpty()) {
                shot.save(path);
            }
            const QColor corner = shot.pixelColor(5, 5);
            const QColor middle = shot.pixelColor(shot.width() / 2 - 200, shot.height() / 2);
            EXPECT_NE(corner, middle);
            QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(50, 50));
        } else {
            QTest::keyClick(overlay, way == 1 ? Qt::Key_Escape : Qt::Key_Return);
        }
        EXPECT_FALSE(picker.hovered());
    }
    EXPECT_EQ(cancels_, 3);
    EXPECT_TRUE(picked_.empty());
}

TEST_F(WindowPickerNoticeTest, ADialogPickReportsAWindowWithoutANumberOnTheNextTurn)
{
    {
        DialogWindowPick pick(callbacks(), display_);
        EXPECT_TRUE(picked_.empty()) << "never during the start";
        QTest::qWait(20);
        ASSERT_EQ(picked_.size(), 1u);
        EXPECT_EQ(picked_.front().id, 0u);
        EXPECT_EQ(picked_.front().frame, display_.frame);
        pick.cancel();
        EXPECT_EQ(cancels_, 0) << "a pick already reported ignores cancel";
    }
    DialogWindowPick cancelled(callbacks(), display_);
    cancelled.cancel();
    QTest::qWait(20);
    EXPECT_EQ(picked_.size(), 1u);
    EXPECT_EQ(cancels_, 1);
}

// A screen reader finds the display picker's Start Recording and Cancel as buttons of the overlay under the
// pointer, and pressing them picks or cancels as the drawn card and Escape do.
TEST(DisplayPickerAccessibilityTest, StartAndCancelAreButtonsAScreenReaderCanPress)
{
    DisplayInfo display;
    display.id = 5;
    display.name = QStringLiteral("Test");
    display.frame = ChromeGeometry::fromScreen(QRectF(QGuiApplication::primaryScreen()->geometry()));
    display.visibleFrame = display.frame;
    QCursor::setPos(QGuiApplication::primaryScreen()->geometry().center());
    for (const bool starts : {true, false}) {
        std::vector<std::uint32_t> picked;
        int cancels = 0;
        PickerCallbacks callbacks;
        callbacks.onDisplay = [&](const DisplayInfo& chosen) { picked.push_back(chosen.id); };
        callbacks.onCancel = [&] { ++cancels; };
        DisplayPicker picker(PickPurpose::record, std::move(callbacks), {display});
        picker.start();
        ASSERT_EQ(picker.overlays().size(), 1u);
        QAccessibleInterface* overlay = QAccessible::queryAccessibleInterface(picker.overlays().front().get());
        ASSERT_NE(overlay, nullptr);
        std::map<QString, QAccessibleInterface*> buttons;
        for (int index = 0; index < overlay->childCount(); ++index) {
            QAccessibleInterface* child = overlay->child(index);
            if (child != nullptr && child->role() == QAccessible::Button && !child->state().invisible) {
                buttons[child->text(QAccessible::Name)] = child;
            }
        }
        ASSERT_TRUE(buttons.contains(QStringLiteral("Start Recording")) && buttons.contains(QStringLiteral("Cancel")))
            << "the overlay offers " << buttons.size() << " buttons";
        QAccessibleInterface* pressed = buttons[starts ? QStringLiteral("Start Recording") : QStringLiteral("Cancel")];
        EXPECT_FALSE(pressed->rect().isEmpty());
        pressed->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // A button pressed this way shows itself pressed for a moment before it acts.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !picked.empty() || cancels > 0; }, 3000));
        EXPECT_EQ(picked, starts ? std::vector<std::uint32_t>{5} : std::vector<std::uint32_t>{});
        EXPECT_EQ(cancels, starts ? 0 : 1);
    }
}

// A screen reader cannot point: every window the picker offers is a button named after it, over where it shows, and
// pressing one picks that window as a click on it does.
TEST_F(WindowPickerNoticeTest, EveryWindowIsAButtonAScreenReaderCanPress)
{
    const QPointF origin = display_.frame.topLeft();
    WindowInfo editor;
    editor.id = 11;
    editor.ownerName = QStringLiteral("Editor");
    editor.title = QStringLiteral("notes.txt");
    editor.frame = QRectF(origin + QPointF(40, 40), QSizeF(300, 200));
    WindowInfo terminal;
    terminal.id = 12;
    terminal.ownerName = QStringLiteral("Terminal");
    terminal.title = QStringLiteral("Terminal");
    terminal.frame = QRectF(origin + QPointF(400, 60), QSizeF(200, 150));
    WindowPicker picker(PickPurpose::record, callbacks(), {display_}, {editor, terminal});
    picker.start();
    ASSERT_EQ(picker.overlays().size(), 1u);
    QAccessibleInterface* overlay = QAccessible::queryAccessibleInterface(picker.overlays().front().get());
    ASSERT_NE(overlay, nullptr);
    std::map<QString, QAccessibleInterface*> buttons;
    for (int index = 0; index < overlay->childCount(); ++index) {
        QAccessibleInterface* child = overlay->child(index);
        if (child != nullptr && child->role() == QAccessible::Button && !child->state().invisible) {
            buttons[child->text(QAccessible::Name)] = child;
        }
    }
    ASSERT_EQ(buttons.size(), 2u);
    ASSERT_TRUE(buttons.contains(QStringLiteral("Editor \u2014 notes.txt")));
    // A title that only repeats the program's name is not said twice.
    ASSERT_TRUE(buttons.contains(QStringLiteral("Terminal")));
    QAccessibleInterface* button = buttons[QStringLiteral("Editor \u2014 notes.txt")];
    EXPECT_EQ(button->text(QAccessible::Description), QStringLiteral("Click to record this window"));
    EXPECT_EQ(button->rect().size(), ChromeGeometry::toScreen(editor.frame).toAlignedRect().size());
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !picked_.empty(); }, 3000));
    ASSERT_EQ(picked_.size(), 1u);
    EXPECT_EQ(picked_.front().id, 11u);
    EXPECT_EQ(cancels_, 0);
}

} // namespace
} // namespace vorlen
