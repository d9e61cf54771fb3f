/*
 * Builds overlays and converts them to and from JSON. All fields are written whatever the kind, so
 * the text of a blur box, though unused, survives a save.
 */
#include "Core/Document/Overlay.h"

namespace vorlen {

Overlay::Overlay(Kind kind, double start, double end, const QRectF& rect)
    : kind(kind), start(start), end(end), rect(rect)
{
}

JSONValue Overlay::toJSON() const
{
    return EncodeObject()
        .set("id", id)
        .set("kind", kind)
        .set("start", start)
        .set("end", end)
        .set("rect", rect)
        .set("text", text)
        .set("fontSize", fontSize)
        .set("colorHex", colorHex)
        .setOptional("backgroundHex", backgroundHex)
        .set("blurRadius", blurRadius)
        .setOptional("imagePath", imagePath)
        .setOptional("redaction", redaction)
        .done();
}

Overlay Overlay::fromJSON(const DecodeNode& node)
{
    Overlay overlay;
    overlay.id = node.get<QUuid>("id");
    overlay.kind = node.get<Kind>("kind");
    overlay.start = node.get<double>("start");
    overlay.end = node.get<double>("end");
    overlay.rect = node.get<CGRectCodable>("rect");
    overlay.text = node.get<QString>("text");
    overlay.fontSize = node.get<double>("fontSize");
    overlay.colorHex = node.get<QString>("colorHex");
    // Assigned even when the key is absent: the default overlay has a "#000000AA" pill, which
    // would otherwise appear behind a text saved without one.
    overlay.backgroundHex = node.getOptional<QString>("backgroundHex");
    overlay.blurRadius = node.get<double>("blurRadius");
    overlay.imagePath = node.getOptional<QString>("imagePath");
    // Its presence alone turns the overlay into a mask, whatever its kind; its times can then be
    // rewritten by Project::syncRedactionTimes.
    overlay.redaction = node.getOptional<Redaction>("redaction");
    return overlay;
}

} // namespace vorlen
