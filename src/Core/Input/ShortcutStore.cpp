#include "Core/Input/ShortcutStore.h"

#include "Base/JSONValue.h"
#include "Core/Settings/PrefsStore.h"
#include "Platform/Process/AtomicFile.h"

#include <QFile>

#include <vector>

namespace vorlen {

namespace {

QString entryKey(const QString& id)
{
    return QStringLiteral("shortcut.") + id;
}

// `subject` names the data in messages: "The shortcut data", or the quoted file.
Result<std::vector<PrefsStore::Change>> entriesOf(const QByteArray& data, const QString& subject)
{
    const auto refused = [&subject](const QString& reason, const QString& detail = {}) {
        return Error::make(Error::Code::decoding,
                           QStringLiteral("%1 cannot be imported as shortcuts: %2.").arg(subject, reason), detail);
    };
    const Result<JSONValue> parsed = JSONValue::parse(data);
    if (!parsed) {
        return refused(QStringLiteral("it is not valid JSON"), parsed.error().message);
    }
    const JSONValue::Object* members = parsed->objectValue();
    if (!members) {
        return refused(QStringLiteral("it must be one JSON object of texts, not %1").arg(parsed->kindPhrase()));
    }
    std::vector<PrefsStore::Change> changes;
    for (const auto& [name, value] : *members) {
        if (!value.stringValue()) {
            return refused(
                QStringLiteral("the member %1 is %2, not text").arg(quotedForMessage(name), value.kindPhrase()));
        }
        changes.emplace_back(entryKey(name), value);
    }
    return changes;
}

Result<void> announced(Result<void> written)
{
    if (written) {
        ShortcutStore::postDidChange();
    }
    return written;
}

} // namespace

ShortcutNotifier& ShortcutStore::notifier()
{
    static ShortcutNotifier instance;
    return instance;
}

void ShortcutStore::postDidChange()
{
    Q_EMIT notifier().didChange();
}

QString ShortcutStore::storeID(EditorCommand command)
{
    return command.rawValue();
}

QString ShortcutStore::storeID(GlobalCommand command)
{
    return QStringLiteral("global.") + command.rawValue();
}

std::optional<KeyCombo> ShortcutStore::combo(const QString& id, const std::optional<KeyCombo>& defaultCombo)
{
    const std::optional<JSONValue> stored = PrefsStore::standard().object(entryKey(id));
    const std::optional<QString> text = stored ? stored->stringValue() : std::nullopt;
    if (!text) {
        return defaultCombo;
    }
    return KeyCombo::fromStorage(*text);
}

std::optional<KeyCombo> ShortcutStore::combo(EditorCommand command)
{
    return combo(storeID(command), command.defaultCombo());
}

std::optional<KeyCombo> ShortcutStore::combo(GlobalCommand command)
{
    return combo(storeID(command), command.defaultCombo());
}

Result<void> ShortcutStore::set(const std::optional<KeyCombo>& combo, const QString& id)
{
    const QString text = combo ? combo->storage() : QString();
    return announced(PrefsStore::standard().set(entryKey(id), text));
}

Result<void> ShortcutStore::set(const std::optional<KeyCombo>& combo, EditorCommand command)
{
    return set(combo, storeID(command));
}

Result<void> ShortcutStore::set(const std::optional<KeyCombo>& combo, GlobalCommand command)
{
    return set(combo, storeID(command));
}

Result<void> ShortcutStore::resetAll()
{
    std::vector<PrefsStore::Change> removals;
    for (const EditorCommand command : EditorCommand::allCases()) {
        removals.emplace_back(entryKey(storeID(command)), std::nullopt);
    }
    for (const GlobalCommand command : GlobalCommand::allCases()) {
        removals.emplace_back(entryKey(storeID(command)), std::nullopt);
    }
    return announced(PrefsStore::standard().apply(removals));
}

QByteArray ShortcutStore::exportJSON()
{
    JSONValue::Object members;
    for (const EditorCommand command : EditorCommand::allCases()) {
        const auto current = combo(command);
        members[storeID(command)] = current ? current->storage() : QString();
    }
    for (const GlobalCommand command : GlobalCommand::allCases()) {
        const auto current = combo(command);
        members[storeID(command)] = current ? current->storage() : QString();
    }
    QByteArray bytes = JSONValue(std::move(members)).pretty();
    bytes.append('\n');
    return bytes;
}

Result<void> ShortcutStore::exportToFile(const QString& path)
{
    return AtomicFile::write(path, exportJSON());
}

Result<void> ShortcutStore::importJSON(const QByteArray& data)
{
    auto changes = entriesOf(data, QStringLiteral("The shortcut data"));
    if (!changes) {
        return changes.error();
    }
    return announced(PrefsStore::standard().apply(*changes));
}

Result<void> ShortcutStore::importFromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return Error::make(Error::Code::io,
                           QStringLiteral("Could not read the shortcut file %1.").arg(quotedForMessage(path)),
                           file.errorString());
    }
    auto changes = entriesOf(file.readAll(), quotedForMessage(path));
    if (!changes) {
        return changes.error();
    }
    return announced(PrefsStore::standard().apply(*changes));
}

} // namespace vorlen
