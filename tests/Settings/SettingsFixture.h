#pragma once

#include "Base/JSONValue.h"
#include "Core/ScopedPrefsFile.h"
#include "Core/Settings/PrefsStore.h"
#include "Settings/SettingsBindings.h"
#include "Settings/SettingsWindowController.h"

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace vorlen::test {

// A settings window over an empty preference file, with alerts recorded instead of shown.
class SettingsFixture : public testing::Test {
protected:
    SettingsFixture() { SettingsAlerts::setSuppressedForTesting(true); }
    ~SettingsFixture() override { SettingsAlerts::setSuppressedForTesting(false); }

    SettingsWindowController& controller(SettingsHooks hooks = {})
    {
        if (!controller_) {
            controller_ = std::make_unique<SettingsWindowController>(std::move(hooks));
        }
        return *controller_;
    }
    SettingsWindow& open(const QString& pane, SettingsHooks hooks = {})
    {
        controller(std::move(hooks)).show(pane);
        SettingsWindow* window = controller_->window();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        return *window;
    }
    // The preference file's entry, as another program would read it.
    static std::optional<JSONValue> storedInFile(const QString& key)
    {
        QFile file(PrefsStore::standard().filePath());
        if (!file.open(QIODevice::ReadOnly)) {
            return std::nullopt;
        }
        Result<JSONValue> parsed = JSONValue::parse(QString::fromUtf8(file.readAll()));
        if (!parsed) {
            return std::nullopt;
        }
        const JSONValue* value = parsed.value()[key];
        return value != nullptr ? std::optional<JSONValue>(*value) : std::nullopt;
    }
    // Picks the menu item titled `title` of the pop-up menu open now (a pop-up button's click returns with it open).
    static void pickFromOpenMenu(const QString& title)
    {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr) << "no menu open";
        for (QAction* action : menu->actions()) {
            if (action->text() == title) {
                menu->setActiveAction(action);
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
        }
        ADD_FAILURE() << "no menu item " << title.toStdString();
        menu->close();
    }
    // Lets queued rebuilds and deferred deletions run.
    static void settle()
    {
        for (int turn = 0; turn < 3; ++turn) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }

    ScopedPrefsFile prefs_;
    std::unique_ptr<SettingsWindowController> controller_;
};

} // namespace vorlen::test
