/*
 * Gives clips and their sources a hash, a JSON form and their lengths in seconds. A source is
 * coded as an object with one key naming its case, and Clip::toJSON and Clip::fromJSON nest that
 * form under "source". timelineDuration builds on sourceDuration unless the clip is frozen.
 */
#include "Core/Document/Clip.h"

#include "Base/PayloadCase.h"

#include <algorithm>

namespace vorlen {

size_t qHash(const ClipSource& source, size_t seed) noexcept
{
    // The leading 1 or 0 keeps the two cases apart, and the id is mixed in only for media, so
    // equal sources hash alike.
    if (const auto id = mediaID(source)) {
        return qHashMulti(seed, 1, *id);
    }
    return qHashMulti(seed, 0);
}

JSONValue Coder<ClipSource>::encode(const ClipSource& source)
{
    JSONValue::Object object;
    if (const auto id = mediaID(source)) {
        object[QStringLiteral("media")] = EncodeObject().set("_0", *id).done();
    } else {
        // The recording has no data of its own, yet its payload is still written because decode
        // insists on an object under the key.
        object[QStringLiteral("recording")] = emptyPayload();
    }
    return JSONValue(std::move(object));
}

ClipSource Coder<ClipSource>::decode(const DecodeNode& node)
{
    const char* name = payloadCaseName(node, {"recording", "media"});
    const DecodeNode payload = node.required(name);
    // Called only for its check that the payload is an object; the recording case reads nothing
    // else from it, so without this line a wrong kind would pass there.
    payload.object();
    if (qstrcmp(name, "media") == 0) {
        return MediaSource{payload.get<QUuid>("_0")};
    }
    return RecordingSource{};
}

Clip::Clip(double sourceStart, double sourceEnd, ClipSource source)
    : source(std::move(source)), sourceStart(sourceStart), sourceEnd(sourceEnd)
{
}

double Clip::sourceDuration() const
{
    return std::max(sourceEnd - sourceStart, 0.0);
}

double Clip::timelineDuration() const
{
    // A freeze wins over both speed and source range, even when its length is 0.
    if (freezeDuration) {
        return *freezeDuration;
    }
    // The floor keeps the division finite and positive: source 10 to 16 lasts 3 seconds at speed
    // 2, and 600 seconds at speed 0.
    const double rate = speed <= 0.01 ? 0.01 : speed;
    return sourceDuration() / rate;
}

JSONValue Clip::toJSON() const
{
    return EncodeObject()
        .set("id", id)
        .set("source", source)
        .set("sourceStart", sourceStart)
        .set("sourceEnd", sourceEnd)
        .set("speed", speed)
        .setOptional("freezeDuration", freezeDuration)
        .set("volume", volume)
        .set("fadeIn", fadeIn)
        .set("fadeOut", fadeOut)
        .set("muted", muted)
        .set("hideCursor", hideCursor)
        .set("disableSmoothCursor", disableSmoothCursor)
        .done();
}

Clip Clip::fromJSON(const DecodeNode& node)
{
    Clip clip;
    clip.id = node.get<QUuid>("id");
    clip.source = node.get<ClipSource>("source");
    clip.sourceStart = node.get<double>("sourceStart");
    clip.sourceEnd = node.get<double>("sourceEnd");
    clip.speed = node.get<double>("speed");
    clip.freezeDuration = node.getOptional<double>("freezeDuration");
    clip.volume = node.get<double>("volume");
    clip.fadeIn = node.get<double>("fadeIn");
    clip.fadeOut = node.get<double>("fadeOut");
    clip.muted = node.get<bool>("muted");
    clip.hideCursor = node.get<bool>("hideCursor");
    clip.disableSmoothCursor = node.get<bool>("disableSmoothCursor");
    return clip;
}

} // namespace vorlen
