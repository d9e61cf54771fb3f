/*
 * Converts the cursor look to and from JSON, filling gaps in older files with the defaults of a
 * fresh CursorSettings. The extra "highlightUsesColor" key is no field of the struct: toJSON
 * writes it and fromJSON uses it to decide whether a stored highlight colour counts.
 */
#include "Core/Document/CursorSettings.h"

namespace vorlen {

bool CursorSettings::clickEffectUsesColor() const
{
    return clickEffect == ClickEffect::ripple || clickEffect == ClickEffect::highlight;
}

JSONValue CursorSettings::toJSON() const
{
    EncodeObject object;
    object.set("show", show)
        .set("size", size)
        .set("smoothing", smoothing)
        .set("clickEffect", clickEffect)
        .set("clickColorHex", clickColorHex)
        .set("kind", kind)
        .set("hideWhenIdle", hideWhenIdle)
        .set("idleDelay", idleDelay)
        .set("loopPosition", loopPosition)
        .set("highlightUsesColor", true);
    return std::move(object).done();
}

CursorSettings CursorSettings::fromJSON(const DecodeNode& node)
{
    const CursorSettings defaults;
    CursorSettings settings;
    settings.show = node.getOr("show", defaults.show);
    settings.size = node.getOr("size", defaults.size);
    settings.smoothing = node.getOr("smoothing", defaults.smoothing);
    settings.clickEffect = node.getOr("clickEffect", defaults.clickEffect);
    settings.clickColorHex = node.getOr("clickColorHex", defaults.clickColorHex);
    settings.kind = node.getOr("kind", defaults.kind);
    settings.hideWhenIdle = node.getOr("hideWhenIdle", defaults.hideWhenIdle);
    settings.idleDelay = node.getOr("idleDelay", defaults.idleDelay);
    settings.loopPosition = node.getOr("loopPosition", defaults.loopPosition);
    // Without the flag the file predates chosen highlight colours, and its highlight is drawn yellow.
    const bool highlightUsesColor = node.getOr("highlightUsesColor", false);
    // Only a highlight is recoloured: with "#FF0000" stored and no flag, a highlight becomes
    // "#FFD60A" while a ripple stays "#FF0000".
    if (settings.clickEffect == ClickEffect::highlight && !highlightUsesColor) {
        settings.clickColorHex = QString::fromLatin1(highlightYellow);
    }
    return settings;
}

} // namespace vorlen
