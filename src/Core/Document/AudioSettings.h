#pragma once

#include "Base/Coding.h"

#include <QUuid>

#include <array>
#include <utility>
#include <vector>

// The mix of the recorded audio, the microphone's enhancement, ducking and the extra audio beds.
// Thread: plain values; use on any thread.
namespace vorlen {

enum class AudioEnhancement { noiseReduction, studio };

template <> struct RawValues<AudioEnhancement> {
    static constexpr std::array<std::pair<AudioEnhancement, const char*>, 2> table{{
        {AudioEnhancement::noiseReduction, "Noise Reduction"},
        {AudioEnhancement::studio, "Studio"},
    }};
};

// One audio bed laid under the timeline, playing a media item of the project.
struct ExtraAudioTrack {
    QUuid id = QUuid::createUuid();
    QUuid mediaID;
    double start = 0;    // timeline seconds
    double volume = 0.4; // gain
    bool loop = true;    // repeat until the end of the timeline

    ExtraAudioTrack() = default;
    // A bed for `mediaID` with a fresh id and the defaults.
    explicit ExtraAudioTrack(const QUuid& mediaID) : mediaID(mediaID) {}

    bool operator==(const ExtraAudioTrack&) const = default;

    JSONValue toJSON() const;
    // Strict: every key required.
    static ExtraAudioTrack fromJSON(const DecodeNode& node);
};

struct AudioSettings {
    double systemVolume = 1; // gain
    double micVolume = 1;    // gain
    bool systemMuted = false;
    bool micMuted = false;
    bool enhance = false;
    AudioEnhancement enhancement = AudioEnhancement::noiseReduction;
    bool ducking = false;
    double duckDip = 0.7;      // 0.7 lowers to 30 percent while speaking
    double duckRelease = 0.45; // seconds to come back up
    std::vector<ExtraAudioTrack> extraTracks;

    bool operator==(const AudioSettings&) const = default;

    JSONValue toJSON() const;
    // Strict: every key required.
    static AudioSettings fromJSON(const DecodeNode& node);
};

} // namespace vorlen
