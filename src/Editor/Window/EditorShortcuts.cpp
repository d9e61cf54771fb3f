/*
 * Turns a key press into at most one editor command. comboForEvent() reduces the Qt event to a key
 * name and four modifier bits, and resolve() compares that with the stored combination of every
 * command, then settles ties by the window's state. Nothing is cached between calls, so a changed
 * shortcut works from the next press.
 */
#include "Editor/Window/EditorShortcuts.h"

#include "Core/Input/KeyMapping.h"
#include "Core/Input/ShortcutStore.h"

#include <algorithm>
#include <vector>

namespace vorlen::EditorShortcuts {

namespace {

constexpr std::uint64_t kShortcutModifierMask =
    KeyCombo::command | KeyCombo::option | KeyCombo::control | KeyCombo::shift;

const QString kForwardDelete = QStringLiteral("forwardDelete");
const QString kBackspace = QStringLiteral("delete");

// Collects matches in the order of allCases(), which decides the last fallback in resolve().
// Commands without a combination are skipped.
std::vector<EditorCommand> commandsFor(const QString& key, std::uint64_t modifiers)
{
    std::vector<EditorCommand> matches;
    for (const EditorCommand command : EditorCommand::allCases()) {
        const std::optional<KeyCombo> combo = ShortcutStore::combo(command);
        if (combo && combo->key == key && (combo->modifiers & kShortcutModifierMask) == modifiers) {
            matches.push_back(command);
        }
    }
    return matches;
}

} // namespace

KeyCombo comboForEvent(const QKeyEvent& event)
{
    KeyCombo combo = KeyMapping::comboForKeyPress(event.nativeScanCode(), event.key(), event.modifiers(), event.text());
    // The keypad's Delete (Num Lock off) sits at the keypad decimal's position, which names no key of its own.
    if (event.key() == Qt::Key_Delete) {
        combo.key = kForwardDelete;
    }
    // commandsFor() masks the stored side only and compares for equality, so an extra bit left
    // here would stop every match.
    combo.modifiers &= kShortcutModifierMask;
    return combo;
}

std::optional<Dispatch> resolve(const KeyCombo& pressed, const DispatchState& state)
{
    std::vector<EditorCommand> matches = commandsFor(pressed.key, pressed.modifiers);
    if (matches.empty() && pressed.key == kForwardDelete) {
        matches = commandsFor(kBackspace, pressed.modifiers);
    }
    if (matches.empty()) {
        // On a US keyboard Ctrl and plus is typed with Shift held on the = key. This runs after
        // the lookup, so a command that the user gave this combination wins.
        if (pressed.key == QLatin1String("=") && pressed.modifiers == (KeyCombo::command | KeyCombo::shift)) {
            return Dispatch{EditorCommand::zoomIn};
        }
        return std::nullopt;
    }
    if (matches.size() == 1) {
        return Dispatch{matches.front()};
    }
    const auto has = [&matches](EditorCommand command) {
        return std::find(matches.begin(), matches.end(), command) != matches.end();
    };
    if (has(EditorCommand::cancelBlade) || has(EditorCommand::cancelMarker)) {
        if (state.markerPending) {
            return Dispatch{EditorCommand::cancelMarker};
        }
        return Dispatch{EditorCommand::cancelBlade, state.selectTool};
    }
    if (has(EditorCommand::deleteSelection)) {
        return Dispatch{EditorCommand::deleteSelection};
    }
    return Dispatch{matches.front()};
}

} // namespace vorlen::EditorShortcuts
