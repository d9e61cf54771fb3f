#pragma once

#include "Base/Result.h"
#include "Core/Document/StylePreset.h"
#include "Core/Settings/Prefs.h"

#include <optional>

namespace vorlen {

struct Project;

// The look new recordings start with, kept in the preferences under "project.defaults.look" as the look's JSON
// object. The preference "editor.rememberLook" switches it on and off.
// Thread: any thread (the preference store is locked inside).
class NewRecordingLook {
public:
    NewRecordingLook() = delete;

    // The entry's value is the look's JSON object; a text holding that JSON is read as well.
    static inline const Prefs::Key<JSONValue> savedKey{QStringLiteral("project.defaults.look"), JSONValue()};

    // The remembered look, or nothing when none is stored or what is stored does not decode.
    static std::optional<StylePreset> saved();
    // Stores `look`, or removes the entry for nothing or for a look that cannot be encoded (a NaN or infinity in
    // it). Fails when the preference store cannot be written.
    [[nodiscard]] static Result<void> setSaved(const std::optional<StylePreset>& look);

    // Puts the remembered look on `project`, keeping its canvas. False, with the project unchanged, when
    // "editor.rememberLook" is off or no look is remembered.
    static bool apply(Project& project);
};

} // namespace vorlen
