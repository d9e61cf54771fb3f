#pragma once

#include "Settings/SettingsHooks.h"
#include "Settings/SettingsPane.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

class QLabel;
class QTimer;
class QVBoxLayout;

namespace vorlen {

class SettingsSidebar;

// The settings window: a header with the pane's title, the grouped sidebar and the selected pane, built anew each
// time a pane is selected. Closing hides it; its place and size are kept in the preference "VorlenSettingsWindow".
// Thread: main thread only.
class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    SettingsWindow(SettingsNavigation& navigation, SettingsContext& context, QWidget* parent = nullptr);

    QWidget* paneView() const { return pane_; }
    SettingsSidebar* sidebar() const { return sidebar_; }
    QLabel* header() const { return header_; }
    // Whether a saved place was put back when the window was made.
    bool hasRestoredFrame() const { return hasRestoredFrame_; }

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void showPane(const QString& copiedCommand = {});
    QWidget* makePane(SettingsPane pane, const QString& copiedCommand);
    void saveFrame();

    SettingsNavigation& navigation_;
    SettingsContext& context_;
    QLabel* header_;
    SettingsSidebar* sidebar_;
    QVBoxLayout* paneColumn_;
    QWidget* pane_ = nullptr;
    QTimer* saveTimer_;
    bool hasRestoredFrame_ = false;
};

// Opens the one settings window of the application on a pane: show() with a listed pane's raw value selects it,
// "keyboard.global" the Keyboard pane's global tab; anything else keeps the pane shown last. The window is made on
// the first show() and lives as long as the controller; it is centred once when no saved place was restored, and each
// show() moves it out from under our always-on-top windows (the recording toolbar).
// Thread: main thread only.
class SettingsWindowController : public QObject {
    Q_OBJECT
public:
    explicit SettingsWindowController(SettingsHooks hooks, QObject* parent = nullptr);
    ~SettingsWindowController() override;

    void show(const QString& pane = {});
    // The window; null before the first show().
    SettingsWindow* window() const { return window_; }
    SettingsNavigation& navigation() { return navigation_; }
    SettingsContext& context() { return context_; }
    // The global hot keys' registrations changed: the Keyboard pane shows their problems again.
    void hotKeysChanged();

private:
    // Moves and, when needed, shortens the window so that none of our always-on-top windows covers it.
    void keepClearOfFloatingWindows();

    SettingsNavigation navigation_;
    SettingsContext context_;
    QPointer<SettingsWindow> window_;
    bool needsCentering_ = true;
};

} // namespace vorlen
