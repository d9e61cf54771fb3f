/*
 * Converts the audio mix and its extra tracks to and from JSON. Both directions name the keys by
 * hand, so a new field must be added to both. Reading uses get() throughout, without fallback
 * values.
 */
#include "Core/Document/AudioSettings.h"

namespace vorlen {

JSONValue ExtraAudioTrack::toJSON() const
{
    EncodeObject object;
    object.set("id", id).set("mediaID", mediaID).set("start", start).set("volume", volume).set("loop", loop);
    return std::move(object).done();
}

ExtraAudioTrack ExtraAudioTrack::fromJSON(const DecodeNode& node)
{
    // Default construction draws a random id; the stored one replaces it at once, so a reloaded
    // track compares equal to the saved one.
    ExtraAudioTrack track;
    track.id = node.get<QUuid>("id");
    track.mediaID = node.get<QUuid>("mediaID");
    track.start = node.get<double>("start");
    track.volume = node.get<double>("volume");
    track.loop = node.get<bool>("loop");
    return track;
}

JSONValue AudioSettings::toJSON() const
{
    EncodeObject object;
    object.set("systemVolume", systemVolume)
        .set("micVolume", micVolume)
        .set("systemMuted", systemMuted)
        .set("micMuted", micMuted)
        .set("enhance", enhance)
        .set("enhancement", enhancement)
        .set("ducking", ducking)
        .set("duckDip", duckDip)
        .set("duckRelease", duckRelease)
        .set("extraTracks", extraTracks);
    return std::move(object).done();
}

AudioSettings AudioSettings::fromJSON(const DecodeNode& node)
{
    AudioSettings settings;
    settings.systemVolume = node.get<double>("systemVolume");
    settings.micVolume = node.get<double>("micVolume");
    settings.systemMuted = node.get<bool>("systemMuted");
    settings.micMuted = node.get<bool>("micMuted");
    settings.enhance = node.get<bool>("enhance");
    // Goes through the RawValues table, where studio is "Studio" and noiseReduction is "Noise
    // Reduction"; changing those texts affects documents already saved.
    settings.enhancement = node.get<AudioEnhancement>("enhancement");
    settings.ducking = node.get<bool>("ducking");
    settings.duckDip = node.get<double>("duckDip");
    settings.duckRelease = node.get<double>("duckRelease");
    settings.extraTracks = node.get<std::vector<ExtraAudioTrack>>("extraTracks");
    return settings;
}

} // namespace vorlen
