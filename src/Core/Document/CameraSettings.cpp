/*
 * Works out where the camera bubble sits and how wide it is for its height, and converts its
 * settings to and from JSON. Two fields place the bubble, a grid cell and an optional free point,
 * and effectiveAnchor() settles which one counts. The free point has no direct JSON form here, so
 * a pair of local helpers writes and reads it as an array.
 */
#include "Core/Document/CameraSettings.h"

namespace vorlen {

namespace {

JSONValue encodePoint(const QPointF& point)
{
    return JSONValue::array({point.x(), point.y()});
}

QPointF decodePoint(const DecodeNode& node)
{
    const auto elements = node.elements();
    // Both elements are read by index below, so the length has to be checked first.
    if (elements.size() != 2) {
        node.fail(QStringLiteral("expected an array of two numbers"));
    }
    return QPointF(elements[0].as<double>(), elements[1].as<double>());
}

} // namespace

QPointF CameraSettings::effectiveAnchor() const
{
    // The member named anchor hides the free function of the same name, hence the vorlen::
    // qualifier.
    return anchor ? *anchor : vorlen::anchor(position);
}

// With size 0.11 on a canvas 1920 wide the bubble is 211.2 wide; for the wide shape, dividing by
// 16/9 gives a height of 118.8.
double CameraSettings::aspect() const
{
    switch (shape) {
    case CameraShape::wide:
        return 16.0 / 9.0;
    case CameraShape::rect:
        return 4.0 / 3.0;
    case CameraShape::tall:
        return 0.75;
    case CameraShape::square:
    case CameraShape::circle:
    case CameraShape::custom:
        break;
    }
    return 1;
}

JSONValue CameraSettings::toJSON() const
{
    EncodeObject object;
    object.set("show", show)
        .set("position", position)
        .set("size", size)
        .set("shape", shape)
        .set("roundness", roundness)
        .set("opacity", opacity)
        .setOptional("borderHex", borderHex)
        .set("borderWidth", borderWidth)
        .set("shadow", shadow)
        .set("shadowRadius", shadowRadius)
        .set("shadowOpacity", shadowOpacity)
        .set("mirror", mirror)
        .set("removeBackground", removeBackground)
        .set("centerOnFace", centerOnFace)
        .set("skinSmoothing", skinSmoothing)
        .set("margin", margin);
    // Without a free point the key is left out altogether, and fromJSON() then leaves anchor
    // empty, so position stays in charge after a reload.
    if (anchor) {
        object.set("anchor", encodePoint(*anchor));
    }
    return std::move(object).done();
}

CameraSettings CameraSettings::fromJSON(const DecodeNode& node)
{
    CameraSettings settings;
    settings.show = node.get<bool>("show");
    settings.position = node.get<GridPosition>("position");
    settings.size = node.get<double>("size");
    settings.shape = node.get<CameraShape>("shape");
    settings.roundness = node.get<double>("roundness");
    settings.opacity = node.get<double>("opacity");
    settings.borderHex = node.getOptional<QString>("borderHex");
    settings.borderWidth = node.get<double>("borderWidth");
    settings.shadow = node.get<ShadowLevel>("shadow");
    settings.shadowRadius = node.get<double>("shadowRadius");
    settings.shadowOpacity = node.get<double>("shadowOpacity");
    settings.mirror = node.get<bool>("mirror");
    settings.removeBackground = node.get<bool>("removeBackground");
    settings.centerOnFace = node.get<bool>("centerOnFace");
    settings.skinSmoothing = node.get<bool>("skinSmoothing");
    settings.margin = node.get<double>("margin");
    if (const auto anchorNode = node.optional("anchor")) {
        settings.anchor = decodePoint(*anchorNode);
    }
    return settings;
}

} // namespace vorlen
