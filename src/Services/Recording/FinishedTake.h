#pragma once

#include "Base/JSONValue.h"
#include "Services/Recording/CaptureError.h"
#include "Services/Recording/CaptureTimeline.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace vorlen {

// What the writers of a take produced once finished: the files in the take's work folder and the facts saving
// needs. Every file ends at `duration` on the recording clock; the audio files start with the movie, the camera
// file `cameraOffset` seconds later.
// Thread: a plain value.
struct FinishedTake {
    // The screen movie; always present.
    QString screenFile;
    std::optional<QString> systemAudioFile;
    std::optional<QString> microphoneFile;
    std::optional<QString> cameraFile;
    // Recording second t shows the camera file's frame at t − cameraOffset.
    double cameraOffset = 0;
    // Seconds of the movie: the recorded duration.
    double duration = 0;
    std::int64_t pixelWidth = 0;
    std::int64_t pixelHeight = 0;
    // Video samples written, duplicates included; 0 when unknown.
    std::int64_t frameCount = 0;
    // Of those, the ones that repeat the picture before them because none came in time; absent when not counted
    // (a recovered take without its frame journal, or a movie that is not constant frame rate).
    std::optional<std::int64_t> repeatedFrames;
    // The take's timeline as the writers closed it.
    CaptureTimeline timeline;
    // The writers' statistics as the self-tests report them; null when unknown.
    JSONValue stats;
    // Problems met during the take that did not stop it (a camera or audio file that could not be completed),
    // in the order they happened.
    std::vector<CaptureError> captureErrors;

    bool operator==(const FinishedTake&) const = default;
};

} // namespace vorlen
