#pragma once

#include "Base/Result.h"
#include "Core/Input/EditorCommand.h"
#include "Core/Input/KeyCombo.h"

#include <QString>

#include <optional>
#include <vector>

namespace vorlen {

// A named set of editor shortcuts: overrides laid over each editor command's default combination. Applying one
// rewrites every editor shortcut at once; the global hot keys are never touched.
// Thread: main thread (writes the preferences and announces the change there).
class ShortcutPreset {
public:
    enum Case { vorlen, finalCut, premiere, resolve, compact };

    constexpr ShortcutPreset(Case value) : value_(value) {}
    constexpr operator Case() const { return value_; }

    static const std::vector<ShortcutPreset>& allCases();
    static std::optional<ShortcutPreset> fromRawValue(const QString& rawValue);
    // The preset applied last ("settings.shortcutPreset"); a text that names none reads as vorlen.
    static ShortcutPreset current();

    QString rawValue() const;
    QString title() const;
    // The command's combination under this preset; nothing when the preset leaves it unbound.
    std::optional<KeyCombo> combo(EditorCommand command) const;
    // Writes all 67 editor shortcuts (vorlen removes them, back to the defaults) and the preset's name in one
    // write, then announces one shortcut change. Fails, changing nothing, when the preferences cannot be written.
    [[nodiscard]] Result<void> apply() const;
    // Whether every editor command's current combination is the one this preset gives it.
    bool isPristine() const;

private:
    Case value_;
};

} // namespace vorlen
