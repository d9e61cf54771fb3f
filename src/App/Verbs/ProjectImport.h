#pragma once

#include "Base/Result.h"
#include "Core/Document/CaptionTrack.h"
#include "Core/Document/RecordingInfo.h"
#include "Platform/Media/MediaProbe.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace vorlen {

// Makes a project bundle from an existing screen movie, the file of its recorded events (which may also carry
// captions with word timings) and optionally a camera movie, without recording anything.
// Stateless. Thread: any; create() blocks on disk and never needs the main thread.
class ProjectImport {
public:
    ProjectImport() = delete;

    // The captions an events file may carry beside the events, under the key "captions": a list of segments
    // {"start", "end", "text", "words"?}, each word {"start", "end", "text"}, times in seconds.
    struct Narration {
        struct Word {
            double start = 0;
            double end = 0;
            QString text;
            bool operator==(const Word&) const = default;
        };
        struct Segment {
            double start = 0;
            double end = 0;
            QString text;
            std::vector<Word> words;
            bool operator==(const Segment&) const = default;
        };
        std::vector<Segment> captions;

        bool operator==(const Narration&) const = default;

        // The narration in the bytes of an events file. Lenient as a whole: bytes that are no JSON object, a
        // missing "captions" key, or any segment or word that lacks a key or has one of the wrong kind give no
        // captions at all. Other keys are ignored. Never fails.
        static Narration decode(const QByteArray& utf8);
    };

    // The segments as caption lines of a movie `durationSeconds` long, each with a fresh id: a segment or word
    // starting before 0, not ending after its start, or not finite is dropped; ends are cut to the duration and
    // what then starts at or after it is dropped; segments are sorted by start, words within a segment too (both
    // stably).
    static std::vector<CaptionSegment> captionSegments(const Narration& narration, double durationSeconds);

    // The recording description of a screen movie copied as "screen.mov": its first video track's displayed size
    // (truncated to whole pixels) at scale 2, the capture rectangle half of it at the origin, the movie's
    // duration, the track's nominal frame rate (else its average rate, else 30), source kind "window", the movie's
    // sound as system audio (movieSystemAudioFile()), no microphone, the events in "events.json", `cameraFile` as
    // given, and `targetName`. Needs a video track.
    static RecordingInfo recordingInfo(const MediaInfo& screen, const std::optional<QString>& cameraFile,
                                       const QString& targetName);

    // Builds the bundle named `name` (or the next free numbered name) in `outputFolder`, made with its parents
    // when missing: a copy of the screen movie as "screen.mov", of the camera movie as "camera." + its own
    // extension, the events re-encoded as "events.json" (without the captions) and project.json with the captions
    // of captionSegments() and, with `autoZoom`, zooms generated from the events at the project's own intensity.
    // Events after the end of the movie are dropped. Returns the bundle's path.
    // Fails, leaving nothing in `outputFolder` but the folder itself, when the screen movie cannot be read or has
    // no video track ("<file name> has no video track", Error::Code::media), the events file cannot be read or
    // does not decode, or a copy or a file of the bundle cannot be written; the folder is not even made when the
    // inputs are unreadable. Slow: blocks while it copies the movies.
    [[nodiscard]] static Result<QString> create(const QString& screen, const QString& events,
                                                const std::optional<QString>& camera, const QString& outputFolder,
                                                const QString& name, bool autoZoom);
};

} // namespace vorlen
