#include "Core/Settings/NewRecordingLook.h"

#include "Core/Document/Project.h"

namespace vorlen {

std::optional<StylePreset> NewRecordingLook::saved()
{
    JSONValue stored = Prefs::value(savedKey);
    if (const auto text = stored.stringValue()) {
        auto parsed = JSONValue::parse(*text);
        if (!parsed) {
            return std::nullopt;
        }
        stored = std::move(parsed).value();
    }
    if (stored.isNull()) {
        return std::nullopt;
    }
    auto look = decodeDocument<StylePreset>(stored);
    if (!look) {
        return std::nullopt;
    }
    return std::move(look).value();
}

Result<void> NewRecordingLook::setSaved(const std::optional<StylePreset>& look)
{
    if (look) {
        if (auto json = encodeDocument(*look)) {
            return Prefs::set(savedKey, *json);
        }
    }
    return Prefs::remove(savedKey.key);
}

bool NewRecordingLook::apply(Project& project)
{
    if (!Prefs::value(Prefs::rememberLook)) {
        return false;
    }
    const std::optional<StylePreset> look = saved();
    if (!look) {
        return false;
    }
    look->applyKeepingCanvas(project);
    return true;
}

} // namespace vorlen
