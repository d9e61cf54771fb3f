/*
 * Writes and reads zoom segments and their focus as JSON. ZoomSegment hands its focus to
 * Coder<ZoomFocus>, which stores the variant as an object whose single key names the case and
 * whose value holds that case's data.
 */
#include "Core/Document/ZoomSegment.h"

#include "Base/PayloadCase.h"

namespace vorlen {

JSONValue Coder<ZoomFocus>::encode(const ZoomFocus& focus)
{
    JSONValue::Object object;
    // Anything that is not FixedFocus is written as followCursor, so a new alternative in the
    // variant needs its own branch here and in decode.
    if (const auto* fixed = std::get_if<FixedFocus>(&focus)) {
        object[QStringLiteral("fixed")] = EncodeObject().set("x", fixed->x).set("y", fixed->y).done();
    } else {
        object[QStringLiteral("followCursor")] = emptyPayload();
    }
    return JSONValue(std::move(object));
}

ZoomFocus Coder<ZoomFocus>::decode(const DecodeNode& node)
{
    const char* name = payloadCaseName(node, {"followCursor", "fixed"});
    const DecodeNode payload = node.required(name);
    // The result is unused; the call is there for its demand that the payload be an object, since
    // followCursor reads nothing further from it.
    payload.object();
    if (qstrcmp(name, "fixed") == 0) {
        FixedFocus fixed;
        fixed.x = payload.get<double>("x");
        fixed.y = payload.get<double>("y");
        return fixed;
    }
    return FollowCursorFocus{};
}

ZoomSegment::ZoomSegment(double start, double end, double scale, ZoomFocus focus)
    : start(start), end(end), scale(scale), focus(std::move(focus))
{
}

JSONValue ZoomSegment::toJSON() const
{
    return EncodeObject()
        .set("id", id)
        .set("start", start)
        .set("end", end)
        .set("scale", scale)
        .set("focus", focus)
        .set("easeIn", easeIn)
        .set("easeOut", easeOut)
        .set("isAuto", isAuto)
        .done();
}

ZoomSegment ZoomSegment::fromJSON(const DecodeNode& node)
{
    // The default constructor makes a fresh id, which the stored one then replaces, so a segment
    // keeps its identity across saving and loading.
    ZoomSegment segment;
    segment.id = node.get<QUuid>("id");
    segment.start = node.get<double>("start");
    segment.end = node.get<double>("end");
    segment.scale = node.get<double>("scale");
    segment.focus = node.get<ZoomFocus>("focus");
    segment.easeIn = node.get<double>("easeIn");
    segment.easeOut = node.get<double>("easeOut");
    segment.isAuto = node.get<bool>("isAuto");
    return segment;
}

} // namespace vorlen
