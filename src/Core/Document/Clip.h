#pragma once

#include "Base/Coding.h"

#include <QHashFunctions>
#include <QUuid>

#include <optional>
#include <variant>

namespace vorlen {

// What a clip shows: the project's own take (its screen movie with camera and audio files) ...
struct RecordingSource {
    bool operator==(const RecordingSource&) const = default;
};
// ... or the media item of Project::media with this id (the item need not exist).
struct MediaSource {
    QUuid id;
    bool operator==(const MediaSource&) const = default;
};

// Coded as {"recording":{}} or {"media":{"_0":"<UUID>"}}.
using ClipSource = std::variant<RecordingSource, MediaSource>;

inline bool isRecording(const ClipSource& source)
{
    return std::holds_alternative<RecordingSource>(source);
}
// The media item's id, or nothing for the recording.
inline std::optional<QUuid> mediaID(const ClipSource& source)
{
    if (const auto* media = std::get_if<MediaSource>(&source)) {
        return media->id;
    }
    return std::nullopt;
}
size_t qHash(const ClipSource& source, size_t seed = 0) noexcept;

template <> struct Coder<ClipSource> {
    static JSONValue encode(const ClipSource& source);
    // Exactly one of the keys "recording" and "media" (others are ignored); the payload must be an object, and
    // "media" needs its "_0" UUID.
    static ClipSource decode(const DecodeNode& node);
};

// One piece of source media on the timeline. Nothing is enforced: the end may precede the start and the speed may
// be zero or negative; readers tolerate it.
// Thread: a plain value.
struct Clip {
    QUuid id = QUuid::createUuid();
    ClipSource source = RecordingSource{};
    double sourceStart = 0; // source seconds
    double sourceEnd = 0;   // source seconds
    double speed = 1.0;     // 2 shows two source seconds per timeline second
    // Present for a freeze frame: the frame at sourceStart held for this many timeline seconds.
    std::optional<double> freezeDuration;
    double volume = 1.0; // linear gain
    double fadeIn = 0;   // seconds
    double fadeOut = 0;  // seconds
    bool muted = false;
    bool hideCursor = false;
    bool disableSmoothCursor = false;

    Clip() = default;
    // A fresh id, speed 1, no freeze, volume 1, no fades, every flag off.
    Clip(double sourceStart, double sourceEnd, ClipSource source);

    // Seconds of source covered; 0 when the end lies before the start.
    double sourceDuration() const;
    // Length on the timeline: the freeze length when frozen (unchanged, even if 0), otherwise sourceDuration()
    // divided by the speed, a speed of 0.01 or less counting as 0.01.
    double timelineDuration() const;

    bool operator==(const Clip&) const = default;

    JSONValue toJSON() const;
    // "freezeDuration" may be missing or null; every other key is required.
    static Clip fromJSON(const DecodeNode& node);
};

} // namespace vorlen
