/*
 * Converts the keystroke label settings to and from JSON under the same nine keys, with no
 * fallback values on reading.
 */
#include "Core/Document/KeystrokeSettings.h"

namespace vorlen {

JSONValue KeystrokeSettings::toJSON() const
{
    EncodeObject object;
    object.set("show", show)
        .set("style", style)
        .set("mode", mode)
        .set("duration", duration)
        .set("size", size)
        .set("padding", padding)
        .set("opacity", opacity)
        .set("position", position)
        .set("align", align);
    return std::move(object).done();
}

KeystrokeSettings KeystrokeSettings::fromJSON(const DecodeNode& node)
{
    KeystrokeSettings settings;
    // Unlike CursorSettings, the struct's defaults never fill a gap here, so a new field read this
    // way would make existing files fail to load.
    settings.show = node.get<bool>("show");
    settings.style = node.get<KeystrokeStyle>("style");
    // Enums travel as the text in their RawValues table, so allKeys is stored as "All Keys";
    // changing that text breaks saved files.
    settings.mode = node.get<KeystrokeMode>("mode");
    settings.duration = node.get<double>("duration");
    settings.size = node.get<double>("size");
    settings.padding = node.get<double>("padding");
    settings.opacity = node.get<double>("opacity");
    settings.position = node.get<VerticalPosition>("position");
    settings.align = node.get<HorizontalAlign>("align");
    return settings;
}

} // namespace vorlen
