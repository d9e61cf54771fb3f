/*
 * Converts the look of the recorded picture to and from JSON, with both functions covering the
 * same eight keys. A field added to one has to be added to the other to survive saving and
 * reloading.
 */
#include "Core/Document/ScreenStyle.h"

namespace vorlen {

JSONValue ScreenStyle::toJSON() const
{
    EncodeObject object;
    object.set("cornerStyle", cornerStyle)
        .set("radius", radius)
        .set("shadow", shadow)
        .set("shadowOpacity", shadowOpacity)
        .set("deviceMockup", deviceMockup)
        .set("borderWidth", borderWidth)
        .set("borderHex", borderHex)
        .set("crop", crop);
    // done() is called on `object` as an rvalue, so set every key before this line and do not use
    // the object afterwards.
    return std::move(object).done();
}

ScreenStyle ScreenStyle::fromJSON(const DecodeNode& node)
{
    ScreenStyle style;
    style.cornerStyle = node.get<CornerStyle>("cornerStyle");
    style.radius = node.get<double>("radius");
    style.shadow = node.get<ShadowLevel>("shadow");
    style.shadowOpacity = node.get<double>("shadowOpacity");
    style.deviceMockup = node.get<bool>("deviceMockup");
    style.borderWidth = node.get<double>("borderWidth");
    style.borderHex = node.get<QString>("borderHex");
    style.crop = node.get<CGRectCodable>("crop");
    return style;
}

} // namespace vorlen
