/*
 * Writes a rectangle as a JSON object of four numbers and reads it back; decoding fails if one is
 * missing.
 */
#include "Base/CGRectCodable.h"

namespace vorlen {

JSONValue CGRectCodable::toJSON() const
{
    return EncodeObject().set("x", x).set("y", y).set("width", width).set("height", height).done();
}

CGRectCodable CGRectCodable::fromJSON(const DecodeNode& node)
{
    return CGRectCodable(node.get<double>("x"), node.get<double>("y"), node.get<double>("width"),
                         node.get<double>("height"));
}

} // namespace vorlen
