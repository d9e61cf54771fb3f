/*
 * Supplies the display texts of the zoom motions and the JSON form of the automatic zoom options.
 * Writing puts out all six keys, while reading starts from the struct's defaults and replaces what
 * the document holds.
 */
#include "Core/Document/AutoZoomSettings.h"

namespace vorlen {

QString title(ZoomMotion motion)
{
    switch (motion) {
    case ZoomMotion::stable:
        return QStringLiteral("Stable");
    case ZoomMotion::fluid:
        return QStringLiteral("Fluid");
    case ZoomMotion::bouncy:
        return QStringLiteral("Bouncy");
    }
    // Reached only by a value outside the enum. With no default label, compilers can warn when a
    // new motion lacks a case.
    return {};
}

QString summary(ZoomMotion motion)
{
    switch (motion) {
    case ZoomMotion::stable:
        return QStringLiteral("Animation stabilizes quickly and small cursor moves don't pan, making it easier to "
                              "follow and read content.");
    case ZoomMotion::fluid:
        return QStringLiteral("Animation is more fluid. Great for creative content not focused on reading.");
    case ZoomMotion::bouncy:
        return QStringLiteral("Animation has a quick bounce. Use for energetic demos where overshoot adds character.");
    }
    return {};
}

JSONValue AutoZoomSettings::toJSON() const
{
    EncodeObject object;
    object.set("enabled", enabled)
        .set("intensity", intensity)
        .set("cameraScale", cameraScale)
        .set("keepZoomedIn", keepZoomedIn)
        .set("motion", motion)
        .set("snapToEdge", snapToEdge);
    return std::move(object).done();
}

AutoZoomSettings AutoZoomSettings::fromJSON(const DecodeNode& node)
{
    // Takes fallbacks from the member initializers, so a default changed in the header applies
    // here too: without "intensity", the result is 1.5.
    const AutoZoomSettings defaults;
    AutoZoomSettings settings;
    settings.enabled = node.getOr("enabled", defaults.enabled);
    settings.intensity = node.getOr("intensity", defaults.intensity);
    settings.cameraScale = node.getOr("cameraScale", defaults.cameraScale);
    settings.keepZoomedIn = node.getOr("keepZoomedIn", defaults.keepZoomedIn);
    // A motion this build does not know (from a newer version, say) falls back instead of failing the document.
    if (const auto motionNode = node.optional("motion")) {
        // Two fallbacks meet here: a number such as 3 yields no text, and an unlisted word such as
        // "wobbly" yields no motion; both end as stable. A skipped block leaves the member's
        // initial value, also stable.
        const auto text = motionNode->value().stringValue();
        settings.motion = text ? fromRawValue<ZoomMotion>(*text).value_or(ZoomMotion::stable) : ZoomMotion::stable;
    }
    settings.snapToEdge = node.getOr("snapToEdge", defaults.snapToEdge);
    return settings;
}

} // namespace vorlen
