/*
 * Describes each shortcut preset as a short list of differences from the commands' defaults.
 * combo() looks a command up in that list and falls back to the default; apply() hands a change
 * for each command to PrefsStore, and isPristine() compares the preset with what ShortcutStore
 * holds now. current() reads only the stored name and does not check the shortcuts themselves.
 */
#include "Settings/ShortcutPreset.h"

#include "Core/Input/ShortcutStore.h"
#include "Core/Settings/Prefs.h"
#include "Core/Settings/PrefsStore.h"

#include <utility>

namespace vorlen {

namespace {

using E = EditorCommand;
// A command with a combination text, or nullptr for unbound.
using Override = std::pair<EditorCommand, const char*>;

// A command has three possible states here: absent keeps its default, nullptr removes its
// shortcut, text replaces it. combo() takes the first entry that matches, so a command belongs in
// a list once.
std::vector<Override> overridesOf(ShortcutPreset::Case preset)
{
    switch (preset) {
    case ShortcutPreset::vorlen:
        return {};
    case ShortcutPreset::finalCut:
        return {{E::zoomIn, "cmd+="},          {E::zoomOut, "cmd+-"},     {E::zoomTimelineIn, nullptr},
                {E::zoomTimelineOut, nullptr}, {E::fitToView, "shift+z"}, {E::goToIn, "shift+i"},
                {E::goToOut, "shift+o"},       {E::nextMarker, "cmd+'"},  {E::prevMarker, "cmd+;"},
                {E::addMarker, "m"},           {E::toggleSnapping, "n"},  {E::freezeFrame, "opt+f"},
                {E::export_, "cmd+e"}};
    case ShortcutPreset::premiere:
        return {{E::split, "cmd+k"},
                {E::toggleBlade, "c"},
                {E::arrowTool, "v"},
                {E::trimStart, "q"},
                {E::trimEnd, "w"},
                {E::rippleDelete, "opt+delete"},
                {E::toggleSnapping, "s"},
                {E::zoomTimelineIn, "="},
                {E::zoomTimelineOut, "-"},
                {E::fitToView, "\\"},
                {E::nudgeLeft, "opt+left"},
                {E::nudgeRight, "opt+right"},
                {E::prevMarker, "shift+cmd+m"},
                {E::nextMarker, "shift+m"},
                {E::startEndMarker, nullptr},
                {E::export_, "cmd+m"}};
    case ShortcutPreset::resolve:
        // This preset gives "cmd+=" and "cmd+-" to the timeline zoom and unbinds zoomIn and
        // zoomOut; finalCut does the reverse. The text "cmd+\\" means cmd with a single backslash.
        return {{E::split, "cmd+\\"},         {E::toggleBlade, "b"},
                {E::arrowTool, "a"},          {E::rippleDelete, "forwardDelete"},
                {E::zoomTimelineIn, "cmd+="}, {E::zoomTimelineOut, "cmd+-"},
                {E::zoomIn, nullptr},         {E::zoomOut, nullptr},
                {E::fitToView, "shift+z"},    {E::freezeFrame, "shift+r"},
                {E::trimStart, "shift+["},    {E::trimEnd, "shift+]"},
                {E::export_, "shift+cmd+e"}};
    case ShortcutPreset::compact:
        return {{E::split, "s"},
                {E::toggleBlade, nullptr},
                {E::arrowTool, nullptr},
                {E::addText, nullptr},
                {E::addMarker, nullptr},
                {E::startEndMarker, nullptr},
                {E::zoomTimelineIn, "cmd+="},
                {E::zoomTimelineOut, "cmd+-"},
                {E::zoomIn, nullptr},
                {E::zoomOut, nullptr}};
    }
    return {};
}

bool sameCombo(const std::optional<KeyCombo>& a, const std::optional<KeyCombo>& b)
{
    if (a.has_value() != b.has_value()) {
        return false;
    }
    // Both are empty or both are set by now, so an empty first one means two unbound commands,
    // which count as equal.
    return !a || (a->key == b->key && a->modifiers == b->modifiers);
}

} // namespace

const std::vector<ShortcutPreset>& ShortcutPreset::allCases()
{
    static const std::vector<ShortcutPreset> cases = {vorlen, finalCut, premiere, resolve, compact};
    return cases;
}

std::optional<ShortcutPreset> ShortcutPreset::fromRawValue(const QString& rawValue)
{
    for (const ShortcutPreset preset : allCases()) {
        if (preset.rawValue() == rawValue) {
            return preset;
        }
    }
    return std::nullopt;
}

ShortcutPreset ShortcutPreset::current()
{
    // An unknown or empty stored name falls back to the default preset.
    return fromRawValue(Prefs::value(Prefs::shortcutPreset)).value_or(vorlen);
}

QString ShortcutPreset::rawValue() const
{
    // These names are stored in the preferences; a changed one would no longer be found by
    // fromRawValue(), and current() would report the default preset.
    switch (value_) {
    case vorlen:
        return QStringLiteral("vorlen");
    case finalCut:
        return QStringLiteral("finalCut");
    case premiere:
        return QStringLiteral("premiere");
    case resolve:
        return QStringLiteral("resolve");
    case compact:
        return QStringLiteral("compact");
    }
    return {};
}

QString ShortcutPreset::title() const
{
    switch (value_) {
    case vorlen:
        return QStringLiteral("Vorlen (Default)");
    case finalCut:
        return QStringLiteral("Final Cut Pro");
    case premiere:
        return QStringLiteral("Premiere Pro");
    case resolve:
        return QStringLiteral("DaVinci Resolve");
    case compact:
        return QStringLiteral("Compact");
    }
    return {};
}

std::optional<KeyCombo> ShortcutPreset::combo(EditorCommand command) const
{
    for (const auto& [overridden, text] : overridesOf(value_)) {
        if (overridden == command) {
            return text ? KeyCombo::fromStorage(QString::fromLatin1(text)) : std::nullopt;
        }
    }
    return command.defaultCombo();
}

Result<void> ShortcutPreset::apply() const
{
    std::vector<PrefsStore::Change> changes;
    // Each command gets an entry, not only the overridden ones, because any of them may still hold
    // a shortcut from an earlier choice.
    for (const EditorCommand command : EditorCommand::allCases()) {
        const QString key = QStringLiteral("shortcut.") + ShortcutStore::storeID(command);
        if (value_ == vorlen) {
            changes.emplace_back(key, std::nullopt);
        } else {
            const std::optional<KeyCombo> preset = combo(command);
            // An empty string stands for unbound: compact stores one for toggleBlade, which keeps
            // it apart from a command with no value.
            changes.emplace_back(key, JSONValue(preset ? preset->storage() : QString()));
        }
    }
    // The preset's name goes into the same batch as its shortcuts, so both are handed over in one
    // call.
    changes.emplace_back(Prefs::shortcutPreset.key, JSONValue(rawValue()));
    if (Result<void> written = PrefsStore::standard().apply(changes); !written) {
        return written;
    }
    // Runs only after a successful write, so listeners find the new values; on failure the error
    // goes back to the caller and nothing is announced.
    ShortcutStore::postDidChange();
    return {};
}

bool ShortcutPreset::isPristine() const
{
    // Asks about this preset, which need not be the current one; the first command that differs
    // settles it.
    for (const EditorCommand command : EditorCommand::allCases()) {
        if (!sameCombo(ShortcutStore::combo(command), combo(command))) {
            return false;
        }
    }
    return true;
}

} // namespace vorlen
