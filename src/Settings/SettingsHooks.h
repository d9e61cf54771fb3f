#pragma once

#include "Core/Input/GlobalCommand.h"
#include "Services/Templates/HyperFramesModel.h"

#include <QFuture>
#include <QObject>
#include <QString>

class QWidget;

#include <functional>
#include <optional>
#include <vector>

namespace vorlen {

// A global command whose hot key is not registered, as the keyboard settings show it.
struct HotKeyProblem {
    GlobalCommand command;
    QString comboText;  // "Ctrl+Alt+M"
    QString reasonText; // "Held by another program"

    bool operator==(const HotKeyProblem&) const = default;
};

// A window open on screen, as the excluded-windows list offers it.
struct OpenWindow {
    QString title;
    QString app; // the owning program's name; empty when unknown
    bool isOwn = false;
    int width = 0;
    int height = 0;
};

// What `vorlen` on the command line is linked as, and what linking it did.
struct CommandLineStatus {
    bool isInstalled = false;
    QString linkPath; // where the link is, or where it would go first
};
struct CommandLineReport {
    bool isInstalled = false;
    QString message;
    QString informative;
};

// What the settings window asks of the rest of the application; the shell fills it. Every member may be empty:
// the feature it serves then says it is unavailable.
struct SettingsHooks {
    // The global hot keys that could not be registered, in command order.
    std::function<std::vector<HotKeyProblem>()> hotKeyProblems;
    // Why global hot keys cannot work at all on this desktop (a Wayland session), or nothing.
    std::function<std::optional<QString>()> hotKeysUnavailable;
    // Lets go of the global hot keys while a shortcut field records (true) and takes them again (false).
    std::function<void(bool isSuspended)> suspendHotKeys;
    std::function<void()> checkForUpdates;
    QString privacyURL;
    QString updateFeedURL;
    std::function<CommandLineStatus()> commandLineStatus;
    // Links `vorlen` onto the PATH, off the main thread: asking for administrator rights waits for the person.
    std::function<QFuture<CommandLineReport>()> installCommandLine;
    // The program the command-line examples and the autostart entry run.
    QString executablePath;
    // Where the autostart entry goes; the user's configuration folder when empty.
    QString autostartConfigFolder;
    // The windows on screen, top first; nothing when they cannot be listed (the text says why).
    std::function<std::optional<std::vector<OpenWindow>>(QString* why)> listWindows;
    // Why no window can be left out of recordings and screenshots on this desktop, or nothing when they can (also
    // when empty).
    std::function<std::optional<QString>()> whyWindowsStay;
    // Whether the area selector can move other programs' windows into place; it can when empty.
    std::function<bool()> arrangesWindows;
    // Whether the desktop shows tray icons; Qt's answer when empty.
    std::function<bool()> isSystemTrayAvailable;
    // Whether the Stop Recording hot key is registered; none when empty.
    std::function<bool()> hasStopHotKey;
    // Where the template renderer's tool checks look; this process's PATH and the system folders when empty.
    std::optional<HFEnvironment> templateTools;
    // Makes the Account pane over the application's account; a note that accounts are off when empty.
    std::function<QWidget*()> accountPane;
};

// The hooks and the window-wide events every pane may listen to.
// Thread: main thread only.
class SettingsContext : public QObject {
    Q_OBJECT
public:
    explicit SettingsContext(SettingsHooks hooks, QObject* parent = nullptr) : QObject(parent), hooks_(std::move(hooks))
    {
    }

    const SettingsHooks& hooks() const { return hooks_; }
    // Whether the desktop shows tray icons now.
    bool isSystemTrayAvailable() const;
    // Whether a take can be stopped without its pill (a tray or the Stop Recording hot key): the recording
    // controls are hidden only then.
    bool canStopWithoutControls() const;

Q_SIGNALS:
    // The registered global hot keys or their problems changed.
    void hotKeysChanged();
    // The application came to the front: status rows read the system again.
    void applicationActivated();

private:
    SettingsHooks hooks_;
};

} // namespace vorlen
