#pragma once

#include "Base/Result.h"
#include "Core/Document/StylePreset.h"
#include "Core/Settings/Prefs.h"

#include <QString>

#include <map>

namespace vorlen {

// The user's own looks, kept in the preference "editor.userPresets" as one JSON object from each look's name to
// the look's JSON. Every read consults the preference store, so all windows and processes see one set.
//
// Nothing the user saved is lost to a bad entry: entries that do not decode (written by a later version, or
// damaged) are skipped when reading and written back unchanged with the next add(); a stored value that is not
// an object of looks at all is moved to kUnreadableKey before a new dictionary takes its place.
// Thread: any thread (the preference store is locked inside).
class UserPresets {
public:
    UserPresets() = delete;

    // The entry's value is the object of looks; a text holding that JSON is read as well.
    static inline const Prefs::Key<JSONValue> key{QStringLiteral("editor.userPresets"), JSONValue()};
    static inline const QString kUnreadableKey = QStringLiteral("editor.userPresets.unreadable");

    // The stored looks by name, in plain character order (capitals before small letters); none when nothing is
    // stored or what is stored is not an object. Each look carries the name it is stored under.
    static std::map<QString, StylePreset> all();

    enum class Outcome { added, replaced };
    // Stores `look` under its name, replacing a look of that name. Fails with encoding, the store untouched,
    // when the look holds a number that is not finite, and with the store's io errors when the preferences
    // cannot be written.
    [[nodiscard]] static Result<Outcome> add(const StylePreset& look);
};

} // namespace vorlen
