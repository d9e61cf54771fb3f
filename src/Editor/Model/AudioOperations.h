#pragma once

#include "Core/Document/Project.h"

#include <QUuid>

namespace vorlen {

class EditorModel;

// The changes to the sound lanes: the extra audio tracks laid under the recording. Each change of the document is
// one unlabelled undo step.
// Thread: main thread only, like the model that owns it.
class AudioOperations final {
public:
    explicit AudioOperations(EditorModel& model) : model_(model) {}
    AudioOperations(const AudioOperations&) = delete;
    AudioOperations& operator=(const AudioOperations&) = delete;

    // Adds `item` (already in the bundle) to the media and a track playing it from `start` (timeline seconds) at
    // `volume`, looped or not. Returns the new track's id.
    QUuid addTrack(const MediaItem& item, double start, double volume, bool loop);
    // Removes the track `trackID`; an unknown id changes nothing.
    void removeTrack(const QUuid& trackID);
    // Ends a drag of the track's block that travelled `delta` seconds: its start moves by `delta`, held to
    // [0, max(duration − 0.5, 0)] of the document as it is when the drag ends.
    void moveTrack(const QUuid& trackID, double delta);
    void setLoop(const QUuid& trackID, bool loop);
    void setVolume(const QUuid& trackID, double volume);
    // The track starts at the playhead (not held to the timeline).
    void startAtPlayhead(const QUuid& trackID);

private:
    EditorModel& model_;
};

} // namespace vorlen
