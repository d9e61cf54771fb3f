#pragma once

#include "Base/Result.h"
#include "Core/Input/EditorCommand.h"
#include "Core/Input/GlobalCommand.h"
#include "Core/Input/KeyCombo.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>

namespace vorlen {

// Announces that the user's shortcuts changed; see ShortcutStore::notifier().
class ShortcutNotifier : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

Q_SIGNALS:
    // Emitted on the writing thread right after the store was written, so a receiver reads the new combinations.
    void didChange();
};

// The user's key combinations of the editor and global commands, kept in the standard PrefsStore: the entry
// "shortcut." + a store identifier holds a combination's text form, or the empty text for none. The store
// identifier of an editor command is its raw value (shortcut.split), of a global command "global." and its raw
// value (shortcut.global.flagMistake). An absent entry means the command's default combination; an empty or
// unparsable one means no combination. Any number of commands may share a combination.
// Every successful write, reset and import is followed by one didChange(); a failed one changes nothing and
// announces nothing.
// Thread: main thread only (the notifier's signal is emitted on it); holds no state of its own.
class ShortcutStore {
public:
    ShortcutStore() = delete;

    // The notice name other parts of the program use for didChange().
    static QString didChangeName() { return QStringLiteral("VorlenShortcutsDidChange"); }
    // The process-wide notifier whose didChange() follows every change.
    static ShortcutNotifier& notifier();
    // Emits didChange(); for writers of shortcut entries outside this class (the keyboard presets).
    static void postDidChange();

    // The store identifier of a command: the raw value, or "global." and the raw value.
    static QString storeID(EditorCommand command);
    static QString storeID(GlobalCommand command);

    // The combination under a store identifier: `defaultCombo` when there is no entry (or an entry that is not
    // text), else the entry parsed (nothing for the empty text and for text that does not parse).
    static std::optional<KeyCombo> combo(const QString& id, const std::optional<KeyCombo>& defaultCombo);
    static std::optional<KeyCombo> combo(EditorCommand command);
    static std::optional<KeyCombo> combo(GlobalCommand command);

    // Stores the combination's text form, or the empty text for none (stored, not removed), then announces.
    // Fails when the preferences cannot be written (the message names the file).
    [[nodiscard]] static Result<void> set(const std::optional<KeyCombo>& combo, const QString& id);
    [[nodiscard]] static Result<void> set(const std::optional<KeyCombo>& combo, EditorCommand command);
    [[nodiscard]] static Result<void> set(const std::optional<KeyCombo>& combo, GlobalCommand command);

    // Removes the entries of all 88 commands in one write, then announces once.
    [[nodiscard]] static Result<void> resetAll();

    // The current combination of every command as one pretty-printed JSON object with sorted keys: member names
    // are the store identifiers, values the text forms ("" for none), defaults included.
    static QByteArray exportJSON();
    // Writes exportJSON() to `path`, replacing the file atomically. Fails (naming the file) when it cannot.
    [[nodiscard]] static Result<void> exportToFile(const QString& path);

    // Stores every member of a JSON object of texts unchanged under "shortcut." + its name (names of no command
    // included), in one write, then announces once; members not in the data keep their entries. Data that is not
    // JSON, or not an object whose values are all text, fails with Error::Code::decoding and changes and announces
    // nothing.
    [[nodiscard]] static Result<void> importJSON(const QByteArray& data);
    // importJSON() of a file's bytes; failures name the file.
    [[nodiscard]] static Result<void> importFromFile(const QString& path);
};

} // namespace vorlen
