#include "Recorder/AreaPicker.h"
#include "Core/Settings/Prefs.h"
#include "Core/Settings/PrefsStore.h"
#include "Recorder/CapturePanel.h"
#include "Recorder/ChromeButton.h"
#include "Recorder/ChromeGeometry.h"
#include "Recorder/PickerOverlay.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace vorlen {
namespace {

// The picker on the test screen, driven by pointer events on its overlay and clicks on its bar.
class AreaPickerDragTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        PrefsStore::standard().setFilePathForTesting(folder_.filePath(QStringLiteral("preferences.json")));
        DisplayInfo display;
        display.id = 7;
        display.name = QStringLiteral("Test");
        display.frame = ChromeGeometry::fromScreen(QRectF(QGuiApplication::primaryScreen()->geometry()));
        display.visibleFrame = display.frame;
        display_ = display;
    }

    // Another program's window on the display, which arranging could move.
    WindowInfo otherWindow() const
    {
        WindowInfo window;
        window.id = 41;
        window.ownerPID = 1000;
        window.title = QStringLiteral("Other");
        window.frame = QRectF(display_.frame.left() + 500, display_.frame.top() + 100, 300, 200);
        return window;
    }

    std::unique_ptr<AreaPicker> start(bool controls, std::optional<std::vector<WindowInfo>> windows = std::nullopt,
                                      PickPurpose purpose = PickPurpose::record)
    {
        PickerCallbacks callbacks;
        callbacks.onArea = [this](const QRectF& rect, const DisplayInfo& screen) {
            picked_.push_back(rect);
            EXPECT_EQ(screen.id, 7u);
        };
        callbacks.onCancel = [this] { ++cancels_; };
        auto picker = std::make_unique<AreaPicker>(AreaPickerConfig{purpose, controls, false, true},
                                                   std::move(callbacks), std::vector<DisplayInfo>{display_},
                                                   windows.value_or(std::vector<WindowInfo>{otherWindow()}));
        picker->start();
        return picker;
    }

    static void send(QWidget* widget, QEvent::Type type, const QPoint& local, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, QPointF(local), QPointF(widget->mapToGlobal(local)),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }

    static void dragOn(QWidget* overlay, const QPoint& from, const QPoint& to)
    {
        send(overlay, QEvent::MouseButtonPress, from, Qt::LeftButton);
        send(overlay, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
        send(overlay, QEvent::MouseMove, to, Qt::LeftButton);
        send(overlay, QEvent::MouseButtonRelease, to, Qt::NoButton);
    }

    QTemporaryDir folder_;
    DisplayInfo display_;
    std::vector<QRectF> picked_;
    int cancels_ = 0;
};

TEST_F(AreaPickerDragTest, DragShowsTheBarAndRecordReportsTheAreaOnce)
{
    const auto picker = start(true);
    ASSERT_EQ(picker->overlays().size(), 1u);
    QWidget* overlay = picker->overlays().front().get();
    dragOn(overlay, QPoint(100, 50), QPoint(300, 200));
    ASSERT_TRUE(picker->rect());
    EXPECT_EQ(ChromeGeometry::toScreen(*picker->rect()), QRectF(100, 50, 200, 150));
    ASSERT_NE(picker->controlBar(), nullptr);
    EXPECT_TRUE(picker->controlBar()->isVisible());
    EXPECT_TRUE(picked_.empty());

    QTest::mouseClick(picker->primaryButton(), Qt::LeftButton);
    ASSERT_EQ(picked_.size(), 1u);
    EXPECT_EQ(ChromeGeometry::toScreen(picked_.front()), QRectF(100, 50, 200, 150));
    EXPECT_FALSE(overlay->isVisible());
    picker->cancel();
    EXPECT_EQ(cancels_, 0) << "a picker that reported a pick ignores cancel";
    // The next picker of a take starts from the remembered area with its bar.
    const auto next = start(true);
    ASSERT_TRUE(next->rect());
    EXPECT_EQ(*next->rect(), picked_.front());
    EXPECT_TRUE(next->controlBar() != nullptr && next->controlBar()->isVisible());
}

// A screen reader finds the control bar's controls as named buttons and presses them as a click would.
TEST_F(AreaPickerDragTest, TheBarsControlsAreButtonsAScreenReaderCanPress)
{
    const auto picker = start(true);
    dragOn(picker->overlays().front().get(), QPoint(100, 50), QPoint(300, 200));
    ASSERT_NE(picker->controlBar(), nullptr);
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(picker->controlBar());
    ASSERT_NE(bar, nullptr);
    std::map<QString, QAccessibleInterface*> buttons;
    for (int index = 0; index < bar->childCount(); ++index) {
        QAccessibleInterface* child = bar->child(index);
        if (child != nullptr && child->role() == QAccessible::Button) {
            buttons[child->text(QAccessible::Name)] = child;
        }
    }
    for (const char* name : {"Free", "16:9", "4:3", "1:1", "Record", "Cancel", "Arrange Windows (A)"}) {
        EXPECT_TRUE(buttons.contains(QString::fromUtf8(name))) << name;
    }
    // Every button has a name: the bar's card is no button of its own.
    EXPECT_FALSE(buttons.contains(QString()));
    ASSERT_TRUE(buttons.contains(QStringLiteral("1:1")) && buttons.contains(QStringLiteral("Record")));
    // A button pressed this way shows itself pressed for a moment before it acts.
    buttons[QStringLiteral("1:1")]->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(QTest::qWaitFor([&] { return picker->aspect() == QStringLiteral("1:1"); }, 3000));
    buttons[QStringLiteral("Record")]->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(QTest::qWaitFor([&] { return picked_.size() == 1u; }, 3000));
}

TEST_F(AreaPickerDragTest, TinyDragsClicksAspectsAndEscape)
{
    const auto picker = start(false);
    QWidget* overlay = picker->overlays().front().get();
    dragOn(overlay, QPoint(100, 50), QPoint(104, 53));
    EXPECT_FALSE(picker->rect()) << "under 6 x 6 points is no area";
    EXPECT_TRUE(picked_.empty());

    picker->setAspect(QStringLiteral("16:9"));
    EXPECT_EQ(Prefs::value(Prefs::lastAreaAspect), QStringLiteral("16:9"));
    // Without controls a drag commits at once; the aspect holds while creating (downward here).
    dragOn(overlay, QPoint(100, 50), QPoint(260, 400));
    ASSERT_EQ(picked_.size(), 1u);
    EXPECT_EQ(ChromeGeometry::toScreen(picked_.front()), QRectF(100, 50, 160, 90));

    const auto second = start(false);
    QTest::keyClick(second->overlays().front().get(), Qt::Key_Escape);
    EXPECT_TRUE(second->overlays().empty());
    second->cancel();
    second->cancel();
    EXPECT_EQ(cancels_, 1);
}

// A finished picker's overlays stay, hidden, until their deferred delete; a pointer move or a key still due to them
// then must not reach the picker, which may be gone by then.
TEST_F(AreaPickerDragTest, OverlaysLeftOverFromAFinishedPickerReachItNoMore)
{
    auto picker = start(false);
    const QPointer<PickerOverlay> overlay(picker->overlays().front().get());
    picker->cancel();
    picker.reset();
    ASSERT_FALSE(overlay.isNull()) << "deleted later, not at once";
    send(overlay, QEvent::MouseMove, QPoint(120, 60), Qt::NoButton);
    dragOn(overlay, QPoint(100, 50), QPoint(300, 200));
    QTest::keyClick(overlay, Qt::Key_Escape);
    EXPECT_TRUE(picked_.empty());
    EXPECT_EQ(cancels_, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(overlay.isNull());
}

// Drawing a selection, its edges jump to a window's edges within 8 points, and stay where drawn further away.
TEST_F(AreaPickerDragTest, DrawnSelectionSnapsToWindowEdgesWithinEightPoints)
{
    WindowInfo window;
    window.id = 42;
    window.frame = ChromeGeometry::fromScreen(QRectF(400, 300, 200, 100));
    const struct {
        QPoint to;
        QRectF expected;
    } cases[] = {
        {QPoint(394, 293), QRectF(100, 50, 300, 250)}, // 6 and 7 points off: both edges snap
        {QPoint(390, 290), QRectF(100, 50, 290, 240)}, // 10 points off: no snap
    };
    for (const auto& drawn : cases) {
        picked_.clear();
        PickerCallbacks callbacks;
        callbacks.onArea = [this](const QRectF& rect, const DisplayInfo&) { picked_.push_back(rect); };
        AreaPicker picker(AreaPickerConfig{PickPurpose::record, false, false, true}, std::move(callbacks),
                          std::vector<DisplayInfo>{display_}, std::vector<WindowInfo>{window});
        picker.start();
        ASSERT_FALSE(picker.overlays().empty());
        dragOn(picker.overlays().front().get(), QPoint(100, 50), drawn.to);
        ASSERT_EQ(picked_.size(), 1u);
        EXPECT_EQ(ChromeGeometry::toScreen(picked_.front()), drawn.expected) << drawn.to.x();
    }
}

// Arrange mode, as a person uses it: A switches it on, a window is dragged and snaps to the display's edge with a
// guide, the real window is asked to move along, and Escape only leaves arrange mode (the windows listed again).
TEST_F(AreaPickerDragTest, ArrangeModeDragsWindowsWithSnapAndEscapeLeavesIt)
{
    const QRectF screen = display_.frame;
    WindowInfo notes;
    notes.id = 42;
    notes.ownerPID = 1000;
    notes.title = QStringLiteral("Notes");
    // 300 x 200, its left edge 110 points from the display's left, top 100 points under the display's top.
    notes.frame = QRectF(screen.left() + 110, screen.bottom() - 300, 300, 200);
    std::vector<std::pair<std::uint32_t, QRectF>> moves;
    int listings = 0;
    PickerCallbacks callbacks;
    callbacks.onCancel = [this] { ++cancels_; };
    AreaPicker picker(AreaPickerConfig{PickPurpose::record, true, false, false}, std::move(callbacks),
                      std::vector<DisplayInfo>{display_}, std::vector<WindowInfo>{notes});
    AreaPicker::ArrangeHooks hooks;
    hooks.windows = [&] {
        ++listings;
        return std::vector<WindowInfo>{notes};
    };
    hooks.moveWindow = [&](const WindowInfo& window, const QRectF& frame) { moves.emplace_back(window.id, frame); };
    picker.setArrangeHooks(std::move(hooks));
    picker.start();
    QWidget* overlay = picker.overlays().front().get();

    QTest::keyClick(overlay, Qt::Key_A);
    ASSERT_TRUE(picker.isArranging());
    // Grab the window at its middle and drag it 100 points left: its left edge comes within 10 of the display's
    // edge and snaps onto it.
    const QPoint grab = ChromeGeometry::toScreen(notes.frame.center()).toPoint();
    send(overlay, QEvent::MouseButtonPress, grab, Qt::LeftButton);
    send(overlay, QEvent::MouseMove, grab - QPoint(100, 0), Qt::LeftButton);
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back().first, 42u);
    EXPECT_EQ(moves.back().second.left(), screen.left()) << "snapped to the display's left edge";
    EXPECT_EQ(moves.back().second.size(), notes.frame.size());
    ASSERT_FALSE(picker.guides().empty());
    EXPECT_TRUE(picker.guides().front().vertical);
    EXPECT_EQ(picker.guides().front().position, screen.left());
    EXPECT_EQ(picker.windows().front().frame, moves.back().second);
    send(overlay, QEvent::MouseButtonRelease, grab - QPoint(100, 0), Qt::NoButton);
    EXPECT_TRUE(picker.guides().empty());
    EXPECT_FALSE(picker.rect()) << "arranging draws no selection";

    // A press on no window moves nothing.
    const std::size_t before = moves.size();
    send(overlay, QEvent::MouseButtonPress, QPoint(int(screen.width()) - 5, 5), Qt::LeftButton);
    send(overlay, QEvent::MouseMove, QPoint(int(screen.width()) - 50, 50), Qt::LeftButton);
    send(overlay, QEvent::MouseButtonRelease, QPoint(int(screen.width()) - 50, 50), Qt::NoButton);
    EXPECT_EQ(moves.size(), before);

    QTest::keyClick(overlay, Qt::Key_Escape);
    EXPECT_FALSE(picker.isArranging());
    EXPECT_EQ(cancels_, 0) << "Escape only left arrange mode";
    EXPECT_EQ(listings, 1) << "the windows are listed again when arranging ends";
    QTest::keyClick(overlay, Qt::Key_Escape);
    EXPECT_EQ(cancels_, 1);
}

// The bar's arrange button switches the mode; in the picker that picks windows, A does nothing.
TEST_F(AreaPickerDragTest, ArrangeButtonOnTheBarAndNoArrangingWhereWindowsArePicked)
{
    const auto picker = start(true);
    dragOn(picker->overlays().front().get(), QPoint(100, 50), QPoint(300, 200));
    ASSERT_NE(picker->arrangeButton(), nullptr);
    EXPECT_EQ(picker->arrangeButton()->accessibleName(), QStringLiteral("Arrange Windows (A)"));
    QTest::mouseClick(picker->arrangeButton(), Qt::LeftButton);
    EXPECT_TRUE(picker->isArranging());
    QTest::mouseClick(picker->arrangeButton(), Qt::LeftButton);
    EXPECT_FALSE(picker->isArranging());
    picker->cancel();

    AreaPicker picking(AreaPickerConfig{PickPurpose::screenshot, false, true, false}, PickerCallbacks{},
                       std::vector<DisplayInfo>{display_}, std::vector<WindowInfo>{});
    picking.start();
    QTest::keyClick(picking.overlays().front().get(), Qt::Key_A);
    EXPECT_FALSE(picking.isArranging());
}

// With no other program's window on screen (this program's own never are listed) there is nothing to arrange: the
// picker offers no arranging, in a take's picker and in Capture Text's alike, and A does nothing.
TEST_F(AreaPickerDragTest, NothingToArrangeOffersNoArranging)
{
    for (const PickPurpose purpose : {PickPurpose::record, PickPurpose::text}) {
        const auto picker = start(true, std::vector<WindowInfo>{}, purpose);
        EXPECT_FALSE(picker->offersArrange());
        QTest::keyClick(picker->overlays().front().get(), Qt::Key_A);
        EXPECT_FALSE(picker->isArranging()) << "A arranged nothing";
        dragOn(picker->overlays().front().get(), QPoint(100, 50), QPoint(300, 200));
        if (picker->arrangeButton() != nullptr) {
            EXPECT_TRUE(picker->arrangeButton()->isHidden()) << "the bar offers arranging";
        }
        picker->cancel();
        const auto withWindow = start(true, std::nullopt, purpose);
        EXPECT_TRUE(withWindow->offersArrange());
        withWindow->cancel();
    }
}

} // namespace
} // namespace vorlen
