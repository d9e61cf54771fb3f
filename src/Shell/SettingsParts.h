#pragma once

#include "Settings/SettingsHooks.h"

#include <functional>
#include <memory>

namespace vorlen {

class AppLinks;
class GlobalHotKeys;
class SettingsWindowController;

// The settings window's hooks as the running application fills them: the global hot keys' problems and their
// suspension while a shortcut field records, the outside links and update check, the command-line link and the
// windows of the desktop.
// Thread: main thread; the hooks hold `hotKeys` and `links`.
SettingsHooks shellSettingsHooks(std::shared_ptr<GlobalHotKeys> hotKeys, std::shared_ptr<AppLinks> links,
                                 std::function<void()> checkForUpdates);

// The global hot keys' problems as the keyboard settings show them.
std::vector<HotKeyProblem> hotKeyProblems(const GlobalHotKeys& hotKeys);

// Tells the person once per process, after a reload of the hot keys, when some could not be registered, and offers
// to open the keyboard settings on the global tab (`openKeyboardSettings`). The notice does not block. Nothing in
// a "--snapshot" launch.
// Thread: main thread.
class HotKeyProblemNotice {
public:
    explicit HotKeyProblemNotice(std::function<void()> openKeyboardSettings);

    // After a reload: shows the notice unless it was shown before or nothing failed. True when it showed it.
    bool check(const GlobalHotKeys& hotKeys);
    // The notice's text for the problems.
    static QString text(const std::vector<HotKeyProblem>& problems);

private:
    std::function<void()> openKeyboardSettings_;
    bool wasShown_ = false;
};

} // namespace vorlen
