#include "Shell/SettingsParts.h"

#include "Core/ScopedPrefsFile.h"
#include "Core/Settings/PrefsStore.h"
#include "Platform/Capture/XServerSuite.h"
#include "Platform/Desktop/OtherXClient.h"
#include "Platform/Desktop/X11HotKeyGrab.h"
#include "Settings/SettingsBindings.h"
#include "Settings/SettingsWindowController.h"
#include "Settings/ShortcutRecorderField.h"
#include "Shell/HotKeys/GlobalHotKeys.h"
#include "Shell/Links/AppLinks.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace vorlen {
namespace {

using test::OtherXClient;

class HotKeyProblemsInSettingsTest : public test::XServerSuite<> {
protected:
    void SetUp() override
    {
        test::XServerSuite<>::SetUp();
        if (IsSkipped()) {
            return;
        }
        SettingsAlerts::setSuppressedForTesting(true);
        Result<std::unique_ptr<X11HotKeyGrab>> grab = X11HotKeyGrab::open(server().display());
        ASSERT_TRUE(grab.has_value());
        hotKeys_ = std::make_shared<GlobalHotKeys>(std::move(grab).value());
        settings_ = std::make_unique<SettingsWindowController>(
            shellSettingsHooks(hotKeys_, std::make_shared<AppLinks>(), [] {}));
        QObject::connect(hotKeys_.get(), &GlobalHotKeys::changed, settings_.get(),
                         &SettingsWindowController::hotKeysChanged);
    }
    void TearDown() override
    {
        settings_.reset();
        hotKeys_.reset();
        SettingsAlerts::setSuppressedForTesting(false);
    }
    QWidget* row(const QString& id) const
    {
        for (int turn = 0; turn < 3; ++turn) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
        return settings_->window()->findChild<QWidget*>(QStringLiteral("shortcut.") + id);
    }
    static QString problemText(QWidget* row)
    {
        auto* label = row != nullptr ? row->findChild<QLabel*>(QStringLiteral("hotKeyProblem")) : nullptr;
        return label != nullptr ? label->text() : QString();
    }

    ScopedPrefsFile prefs_;
    std::shared_ptr<GlobalHotKeys> hotKeys_;
    std::unique_ptr<SettingsWindowController> settings_;
};

TEST_F(HotKeyProblemsInSettingsTest, AHotKeyAnotherProgramHoldsShowsAndANewKeyClearsIt)
{
    OtherXClient other(server().display());
    // Another program holds Ctrl+Alt+Shift+5, pickerArea's default.
    ASSERT_TRUE(other.grab(0x35, X11HotKeyGrab::controlMask | X11HotKeyGrab::mod1Mask | X11HotKeyGrab::shiftMask));
    hotKeys_->reload();
    ASSERT_EQ(hotKeys_->failures().size(), 1U);

    settings_->show(QStringLiteral("keyboard.global"));
    QWidget* area = row(QStringLiteral("global.pickerArea"));
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(problemText(area), QStringLiteral("Ctrl+Alt+Shift+5: Held by another program"));
    EXPECT_TRUE(problemText(row(QStringLiteral("global.pickerDisplay"))).isEmpty());

    auto* field = area->findChild<ShortcutRecorderField*>();
    ASSERT_NE(field, nullptr);
    QTest::mouseClick(field, Qt::LeftButton);
    EXPECT_TRUE(hotKeys_->isSuspended()) << "our own grabs let go while the field records";
    ASSERT_EQ(row(QStringLiteral("global.pickerArea")), area) << "the pane keeps the field while it records";
    EXPECT_TRUE(field->recorder().isRecording());
    EXPECT_TRUE(hotKeys_->commands().empty());
    QTest::keyClick(field, Qt::Key_6, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_FALSE(hotKeys_->isSuspended());
    EXPECT_EQ(PrefsStore::standard().object(QStringLiteral("shortcut.global.pickerArea"))->stringValue(),
              QStringLiteral("opt+shift+cmd+6"));
    EXPECT_TRUE(hotKeys_->failures().empty()) << "the new key was grabbed";
    EXPECT_EQ(hotKeys_->commands().count(GlobalHotKeys::hotKeyID(GlobalCommand::pickerArea)), 1U);
    EXPECT_TRUE(problemText(row(QStringLiteral("global.pickerArea"))).isEmpty());
}

TEST_F(HotKeyProblemsInSettingsTest, TheLaunchNoticeOffersTheKeyboardSettingsOnce)
{
    OtherXClient other(server().display());
    ASSERT_TRUE(other.grab(0x35, X11HotKeyGrab::controlMask | X11HotKeyGrab::mod1Mask | X11HotKeyGrab::shiftMask));
    hotKeys_->reload();
    SettingsWindowController* settings = settings_.get();
    HotKeyProblemNotice notice([settings] { settings->show(QStringLiteral("keyboard.global")); });
    ASSERT_TRUE(notice.check(*hotKeys_));
    EXPECT_FALSE(notice.check(*hotKeys_)) << "once per process";

    QMessageBox* box = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QStringLiteral("HotKeyProblemNotice") && widget->isVisible()) {
            box = qobject_cast<QMessageBox*>(widget);
        }
    }
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(
        box->informativeText().contains(QStringLiteral("Record Area (Ctrl+Alt+Shift+5): Held by another program")));
    QPushButton* open = nullptr;
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == QStringLiteral("Open Keyboard Settings")) {
            open = qobject_cast<QPushButton*>(button);
        }
    }
    ASSERT_NE(open, nullptr);
    QTest::mouseClick(open, Qt::LeftButton);
    ASSERT_NE(settings_->window(), nullptr);
    EXPECT_TRUE(settings_->window()->isVisible());
    EXPECT_EQ(settings_->navigation().pane(), SettingsPane::keyboard);
    EXPECT_EQ(settings_->navigation().keyboardTab(), KeyboardTab::global);
}

} // namespace
} // namespace vorlen
