#pragma once

#include "Core/Input/GlobalCommand.h"
#include "Core/Input/KeyCombo.h"
#include "Platform/Wayland/PortalGlobalShortcuts.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vorlen {

class X11HotKeyGrab;

// What the global hot keys call; the application points them at its recorder controller. An unset hook is
// skipped: its presses do nothing, and without isRecording flagMistake is never registered.
struct GlobalHotKeyHooks {
    // Shows the recording toolbar; the hot keys of openMainPanel and showRecordingToolbar call it.
    std::function<void()> showToolbar;
    // Carries out any other command.
    std::function<void(GlobalCommand)> perform;
    // Whether a take is running: flagMistake has a hot key only then.
    std::function<bool()> isRecording;
};

// A command that has a combination but no registered hot key, and why; for the keyboard settings.
struct GlobalHotKeyFailure {
    enum class Reason {
        usedByAnotherProgram, // another X client holds the combination
        usedByAnotherCommand, // an earlier command has the same combination; `otherCommand` names it
        noSuchKey,            // no key of the keyboard (or of the stored key tables) makes the key
        refused,              // the X server refused the grab for another reason
        notTakenByDesktop,    // the desktop's global shortcuts service did not bind it, or the person declined
    };

    GlobalCommand command;
    KeyCombo combo;
    Reason reason = Reason::usedByAnotherProgram;
    std::optional<GlobalCommand> otherCommand;

    // The combination as people read it: "Ctrl+Alt+M".
    QString comboText() const { return combo.display(); }
    // One short sentence: "Held by another program", "Also the hot key of Record Display", ...
    QString reasonText() const;

    bool operator==(const GlobalHotKeyFailure&) const = default;
};

// The application's system-wide hot keys: every global command with a combination is grabbed on the X server
// under a fixed id, its position in GlobalCommand::allCases() counted from 1 (toggleTeleprompter is always 21).
// On a Wayland desktop that offers the global shortcuts portal they are asked of the portal instead, under the
// command's raw value with the combination as the preferred trigger; the desktop answers later, so commands() and
// failures() change when changed() says so, and a press is heard only once the desktop has bound its shortcut.
// The combination comes from ShortcutStore (a stored empty or unreadable text means none, not the default);
// flagMistake is registered only while a take runs. A press runs its command on a later turn of the event loop,
// looked up then, so a press that a reload overtook does nothing.
//
// Lifecycle: nothing is registered before the first reload(); that call also starts following ShortcutStore's
// changes, each of which reloads. The recorder reloads when its take starts and ends. Registrations last until
// the next reload or the object's end. A combination another program holds is not lost silently: failures() lists
// it, changed() announces it, and each new failure is written once to standard error.
// Thread: main thread only.
class GlobalHotKeys : public QObject {
    Q_OBJECT

public:
    // `grab` may be null (a Wayland session, no X display): then nothing is ever registered or reported.
    explicit GlobalHotKeys(std::unique_ptr<X11HotKeyGrab> grab, GlobalHotKeyHooks hooks = {},
                           QObject* parent = nullptr);
    // The hot keys through the desktop's global shortcuts portal; `portal` is not null.
    explicit GlobalHotKeys(std::unique_ptr<PortalGlobalShortcuts> portal, GlobalHotKeyHooks hooks = {},
                           QObject* parent = nullptr);
    ~GlobalHotKeys() override;
    GlobalHotKeys(const GlobalHotKeys&) = delete;
    GlobalHotKeys& operator=(const GlobalHotKeys&) = delete;

    // The hot keys of the desktop this process runs on: in a Wayland session the desktop's global shortcuts
    // portal (on the session bus at `portalBusAddress`, empty: this session's), in an X11 session a grab on
    // $DISPLAY. When neither can be had (a Wayland desktop without the portal, no X server) they are off, and
    // unavailableReason() says why in one line, also written to standard error. Call once per process.
    static std::unique_ptr<GlobalHotKeys> forDesktop(GlobalHotKeyHooks hooks, const QString& portalBusAddress = {});
    // Whether keys are taken through X11 grabs for a process on Qt platform `platformName` in a session of type
    // `sessionType` (XDG_SESSION_TYPE) with `waylandDisplay` (WAYLAND_DISPLAY): false in a Wayland session, whose
    // keys only the portal can give.
    static bool grabsOnX11(const QString& platformName, const QString& sessionType, const QString& waylandDisplay);

    // The hot-key id of a command: its position in GlobalCommand::allCases() counted from 1.
    static std::uint32_t hotKeyID(GlobalCommand command);

    // Replaces every registration with the current combinations and recording state. Blocks for a round trip to
    // the X server per command with a combination.
    void reload();
    // While suspended nothing is grabbed, so the keys of the hot keys reach the application (a shortcut field that
    // records); failures() keeps what the last reload found. Resuming reloads.
    void setSuspended(bool isSuspended);
    bool isSuspended() const { return isSuspended_; }

    // Whether there is an X server to grab on or a portal to ask.
    bool isAvailable() const { return grab_ != nullptr || portal_ != nullptr; }
    // Why the hot keys are off, for the keyboard settings: one line; nothing while they are available.
    std::optional<QString> unavailableReason() const;
    // id -> command of every registered hot key.
    const std::map<std::uint32_t, GlobalCommand>& commands() const { return commands_; }
    // Whether `command` has a registered hot key.
    bool hasCommand(GlobalCommand command) const { return commands_.count(hotKeyID(command)) > 0; }
    // The commands with a combination but no hot key, in command order.
    const std::vector<GlobalHotKeyFailure>& failures() const { return failures_; }

    // A press of hot key `id` (what the grab reports): the command is looked up and run on a later turn of the
    // event loop; an id registered to nothing then is ignored.
    void hotKeyPressed(std::uint32_t id);

Q_SIGNALS:
    // After every reload and every grabbing again on a keyboard change: commands() and failures() may differ.
    void changed();

private:
    std::vector<std::pair<std::uint32_t, KeyCombo>> wantedCombos() const;
    void reloadPortal();
    void applyPortalAnswer(const std::vector<std::uint32_t>& boundIDs);
    void applyOutcomes();
    void dispatch(std::uint32_t id);
    void reportNewFailures(const std::vector<GlobalHotKeyFailure>& previous) const;

    std::unique_ptr<X11HotKeyGrab> grab_;
    std::unique_ptr<PortalGlobalShortcuts> portal_;
    GlobalHotKeyHooks hooks_;
    // Set by forDesktop() when neither a grab nor a portal could be had.
    std::optional<QString> unavailableReason_;
    // What the portal was last asked for (nothing: ask again at the next reload), and the ids it bound of it.
    std::optional<std::vector<PortalShortcut>> portalAsked_;
    std::vector<std::uint32_t> portalBoundIDs_;
    bool isAwaitingPortal_ = false;
    bool isObservingShortcuts_ = false;
    bool isSuspended_ = false;
    // The combination asked for under each id at the last reload.
    std::map<std::uint32_t, KeyCombo> combos_;
    // Combinations whose key has no X keysym; they never reach the grab.
    std::vector<GlobalHotKeyFailure> unmappable_;
    std::map<std::uint32_t, GlobalCommand> commands_;
    std::vector<GlobalHotKeyFailure> failures_;
};

} // namespace vorlen
