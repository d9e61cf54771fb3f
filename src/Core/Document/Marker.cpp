/*
 * Builds timeline markers, recognises mistake flags by their tag and converts markers to and from
 * JSON.
 */
#include "Core/Document/Marker.h"

namespace vorlen {

Marker::Marker(double time, double duration, std::optional<QString> tag)
    : time(time), duration(duration), tag(std::move(tag))
{
}

bool Marker::isMistake() const
{
    // An absent tag is ruled out before it is dereferenced; "mistake" in lower case does not
    // match.
    return tag && *tag == mistakeTag;
}

JSONValue Marker::toJSON() const
{
    return EncodeObject()
        .set("id", id)
        .set("time", time)
        .set("duration", duration)
        .setOptional("tag", tag)
        .set("note", note)
        .set("colorHex", colorHex)
        .done();
}

Marker Marker::fromJSON(const DecodeNode& node)
{
    Marker marker;
    // Replaces the random id the default constructor made, so a marker keeps its identity across
    // loads.
    marker.id = node.get<QUuid>("id");
    marker.time = node.get<double>("time");
    marker.duration = node.get<double>("duration");
    marker.tag = node.getOptional<QString>("tag");
    marker.note = node.get<QString>("note");
    marker.colorHex = node.get<QString>("colorHex");
    return marker;
}

} // namespace vorlen
