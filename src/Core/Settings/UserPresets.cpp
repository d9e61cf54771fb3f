/*
 * Reads and writes the saved looks through the shared preference store. Both public methods start
 * from one helper, which tells a missing value from one that is not an object. Reading decodes
 * entry by entry, while adding edits the raw object, so entries that do not decode pass through
 * untouched.
 */
#include "Core/Settings/UserPresets.h"

#include "Base/Coding.h"
#include "Core/Settings/PrefsStore.h"

#include <QDebug>

#include <optional>
#include <utility>
#include <vector>

namespace vorlen {

namespace {

// The stored object of looks, or nothing when the value is missing; `isUnreadable` when something is stored
// that is not an object.
std::optional<JSONValue::Object> storedUserPresets(bool* isUnreadable)
{
    *isUnreadable = false;
    const std::optional<JSONValue> stored = PrefsStore::standard().object(UserPresets::key.key);
    // A stored null counts as missing, so the flag stays false and add() has nothing to set aside.
    if (!stored || stored->isNull()) {
        return std::nullopt;
    }
    JSONValue value = *stored;
    if (const auto text = value.stringValue()) {
        auto parsed = JSONValue::parse(*text);
        if (!parsed) {
            *isUnreadable = true;
            return std::nullopt;
        }
        value = std::move(parsed).value();
    }
    if (const JSONValue::Object* object = value.objectValue()) {
        return *object;
    }
    *isUnreadable = true;
    return std::nullopt;
}

} // namespace

std::map<QString, StylePreset> UserPresets::all()
{
    std::map<QString, StylePreset> looks;
    bool isUnreadable = false;
    const auto stored = storedUserPresets(&isUnreadable);
    if (!stored) {
        return looks;
    }
    for (const auto& [name, json] : *stored) {
        auto look = decodeDocument<StylePreset>(json);
        if (!look) {
            qWarning().noquote() << "Skipping the saved look" << quotedForMessage(name) << ":" << look.error().message;
            continue;
        }
        // The key wins over the name inside the JSON, so a look keyed "A" whose JSON says "B"
        // comes back as "A".
        look->name = name;
        looks.emplace(name, std::move(look).value());
    }
    return looks;
}

Result<UserPresets::Outcome> UserPresets::add(const StylePreset& look)
{
    auto json = encodeDocument(look);
    if (!json) {
        return json.error();
    }
    bool isUnreadable = false;
    JSONValue::Object looks = storedUserPresets(&isUnreadable).value_or(JSONValue::Object());
    // Decided before the assignment below, which creates the entry. An entry that does not decode
    // still counts as replaced.
    const Outcome outcome = looks.contains(look.name) ? Outcome::replaced : Outcome::added;
    looks[look.name] = std::move(json).value();

    std::vector<PrefsStore::Change> changes;
    if (isUnreadable) {
        // The raw value goes into the same batch as the new object, so a failed write leaves the
        // old value in place.
        changes.emplace_back(kUnreadableKey, PrefsStore::standard().object(key.key));
    }
    changes.emplace_back(key.key, JSONValue(std::move(looks)));
    if (auto written = PrefsStore::standard().apply(changes); !written) {
        return written.error();
    }
    return outcome;
}

} // namespace vorlen
