/*
 * Guards the built-in shortcuts against clashes, both with the Linux desktops and among the
 * editor's own commands. The first test collects the defaults of editor and global commands into
 * one map and compares each with a list of reserved combinations, made of a fixed table and
 * generated function keys. The second groups the editor defaults by their stored text and expects
 * one owner for each, apart from two shared keys. A new default has to pass both tests, and the
 * expected total has to be raised with it.
 */
#include "Core/Input/EditorCommand.h"
#include "Core/Input/GlobalCommand.h"
#include "Core/ModifierBits.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace vorlen {
namespace {

// Combinations the Linux desktops keep for themselves out of the box, in the stored form (cmd is Ctrl, opt is
// Alt, ctrl is Super). Every Super combination is theirs too, and is checked on its own.
struct Reserved {
    // Text that KeyCombo::fromStorage can read, with the modifier words in any order.
    std::string storage;
    // Used only in the failure message, to tell who holds the combination.
    std::string takenBy;
};

// The table is built on the first call and handed out by reference, so a caller that wants to add
// rows must copy it first.
const std::vector<Reserved>& reservedByDesktops()
{
    static const std::vector<Reserved> rows{
        {"opt+cmd+t", "GNOME, KDE, Xfce: terminal"},
        {"opt+cmd+forwardDelete", "GNOME, KDE, Xfce: log out"},
        {"opt+cmd+delete", "X server: kill the session"},
        {"opt+cmd+left", "GNOME, Xfce: workspace left"},
        {"opt+cmd+right", "GNOME, Xfce: workspace right"},
        {"opt+cmd+up", "GNOME, Xfce: workspace up"},
        {"opt+cmd+down", "GNOME, Xfce: workspace down"},
        {"shift+opt+cmd+left", "GNOME, Xfce: move window a workspace left"},
        {"shift+opt+cmd+right", "GNOME, Xfce: move window a workspace right"},
        {"shift+opt+cmd+up", "GNOME, Xfce: move window a workspace up"},
        {"shift+opt+cmd+down", "GNOME: move window a workspace down"},
        {"opt+cmd+home", "Xfce: move window to the previous workspace"},
        {"opt+cmd+end", "Xfce: move window to the next workspace"},
        {"opt+cmd+l", "KDE, Xfce: lock the screen"},
        {"opt+cmd+d", "Xfce: show the desktop"},
        {"opt+cmd+f", "Xfce: file manager"},
        {"opt+cmd+escape", "GNOME: system controls; KDE: kill a window; Xfce: xkill"},
        {"opt+cmd+tab", "GNOME: switch system controls"},
        {"shift+opt+cmd+r", "GNOME: screencast"},
        {"opt+tab", "GNOME, KDE, Xfce: switch windows"},
        {"shift+opt+tab", "GNOME, KDE, Xfce: switch windows backwards"},
        {"opt+`", "GNOME, KDE: switch windows of the application"},
        {"opt+escape", "GNOME: cycle windows"},
        {"opt+space", "GNOME, Xfce: window menu; KDE: search"},
        {"opt+forwardDelete", "Xfce: remove a workspace"},
        {"cmd+escape", "KDE: system activity; Xfce: desktop menu"},
        {"shift+cmd+escape", "Xfce: task manager"},
        {"shift+opt+cmd+tab", "GNOME: switch system controls backwards"},
        {"shift+opt+cmd+escape", "GNOME: system controls backwards"},
        {"shift+opt+cmd+forwardDelete", "KDE: log out without asking"},
        {"opt+cmd+v", "KDE: clipboard menu"},
        {"opt+cmd+r", "KDE: clipboard actions"},
        {"opt+cmd+x", "KDE: clipboard actions on or off"},
        {"opt+cmd+k", "KDE: next keyboard layout"},
    };
    return rows;
}

// Alt+F1 … Alt+F12 (GNOME, KDE, Xfce: launchers, window moves and sizes), Ctrl+F1 … Ctrl+F12 (Xfce and KDE:
// workspaces) and Ctrl+Alt+F1 … Ctrl+Alt+F12 (the virtual terminals).
std::vector<Reserved> reservedFunctionKeys()
{
    // Twelve keys with three modifier sets give 36 rows, from "opt+f1" to "opt+cmd+f12".
    std::vector<Reserved> rows;
    for (int n = 1; n <= 12; ++n) {
        for (const char* modifiers : {"opt+", "cmd+", "opt+cmd+"}) {
            rows.push_back({std::string(modifiers) + "f" + std::to_string(n), "GNOME, KDE, Xfce: function keys"});
        }
    }
    return rows;
}

// Every command that has a default, by its name, editor and global.
std::map<std::string, KeyCombo> allDefaults()
{
    // The "global." prefix keeps a global command apart from an editor command of the same raw
    // name. Without it emplace would silently keep the first of the two, and one default would go
    // unchecked.
    std::map<std::string, KeyCombo> defaults;
    for (const EditorCommand command : EditorCommand::allCases()) {
        if (const auto combo = command.defaultCombo()) {
            defaults.emplace(command.rawValue().toStdString(), *combo);
        }
    }
    for (const GlobalCommand command : GlobalCommand::allCases()) {
        if (const auto combo = command.defaultCombo()) {
            defaults.emplace("global." + command.rawValue().toStdString(), *combo);
        }
    }
    return defaults;
}

TEST(DesktopShortcutsTest, NoDefaultUsesSuperOrAnotherCombinationTheDesktopsTake)
{
    std::vector<Reserved> reserved = reservedByDesktops();
    const std::vector<Reserved> functionKeys = reservedFunctionKeys();
    reserved.insert(reserved.end(), functionKeys.begin(), functionKeys.end());
    const std::map<std::string, KeyCombo> defaults = allDefaults();
    // 58 editor defaults are the 67 commands less the nine without one, and six more are global.
    // The fixed total also keeps the loops below from passing on a map that is empty or short.
    ASSERT_EQ(defaults.size(), 58U + 6U);
    for (const auto& [name, combo] : defaults) {
        // kControl stands for Super here, so this single test covers all Super combinations and
        // the table needs no rows for them.
        EXPECT_EQ(combo.modifiers & kControl, 0U) << name << " uses Super: " << combo.display().toStdString();
        for (const Reserved& row : reserved) {
            // Rows are parsed and compared as combinations, so the order of modifier words does
            // not matter. Parsing does not look the key up in the key tables, so a misspelt key
            // name would pass the assertion and simply never match.
            const std::optional<KeyCombo> taken = KeyCombo::fromStorage(QString::fromStdString(row.storage));
            ASSERT_TRUE(taken.has_value()) << row.storage;
            EXPECT_NE(combo, *taken) << name << " is " << combo.display().toStdString() << ", taken by " << row.takenBy;
        }
    }
}

TEST(DesktopShortcutsTest, TheMovedDefaultsAreNewToTheEditor)
{
    // Only Escape and Backspace are shared on purpose; a moved default landing on another command's keys would
    // take them over.
    std::map<QString, std::vector<std::string>> owners;
    // The stored text is the map key: split, for example, is filed under "cmd+b". Two commands
    // with the same combination end up in one list.
    for (const EditorCommand command : EditorCommand::allCases()) {
        if (const auto combo = command.defaultCombo()) {
            owners[combo->storage()].push_back(command.rawValue().toStdString());
        }
    }
    for (const auto& [storage, commands] : owners) {
        // Only the bare keys are exempt. "shift+delete" is a different text and must still have a
        // single owner.
        if (storage == QLatin1String("escape") || storage == QLatin1String("delete")) {
            continue;
        }
        // The message names the first and last owner, so with three owners the middle one is not
        // shown.
        EXPECT_EQ(commands.size(), 1U) << storage.toStdString() << " is the default of " << commands.front() << " and "
                                       << commands.back();
    }
    EXPECT_EQ(EditorCommand(EditorCommand::layout1).defaultCombo(), (KeyCombo{"1", kCommand}));
    EXPECT_EQ(EditorCommand(EditorCommand::resetLayout).defaultCombo(), (KeyCombo{"0", kShift | kCommand}));
    EXPECT_EQ(EditorCommand(EditorCommand::toggleAnimationEditor).defaultCombo(), (KeyCombo{"v", kOption}));
}

} // namespace
} // namespace vorlen
