#pragma once

#include <QSet>
#include <QUuid>

namespace vorlen {

class EditorModel;

// The changes to the recording's clips: choosing them, cutting them and taking them out. Each change of the
// document is one unlabelled undo step; refusals are status messages.
// Thread: main thread only, like the model that owns it.
class ClipOperations final {
public:
    explicit ClipOperations(EditorModel& model) : model_(model) {}
    ClipOperations(const ClipOperations&) = delete;
    ClipOperations& operator=(const ClipOperations&) = delete;

    // Selects the clip (or, with `toggle`, adds it to or removes it from the selected clips) and moves the
    // playhead to `seconds` exactly.
    void clickClip(const QUuid& id, double seconds, bool toggle);
    // Deletes the clips, carrying the items over them when grouped editing is on. Refused for no ids or as many
    // ids as clips.
    void deleteClips(const QSet<QUuid>& ids);
    // Splits the clip under `seconds` (timeline) in two and says so. Refused on a clip's edge.
    void split(double seconds);
    // Selects every clip.
    void selectAll();
    // Ends a drag of the clip's leading or trailing edge that travelled `delta` timeline seconds: one unlabelled
    // edit trimming the clip as the document holds it then (Project::trimClipEdge up to the end of its recording
    // or media item; with grouped editing the items follow). A travel of 0.01 s or less, a freeze clip or a clip
    // that is gone changes nothing.
    void commitTrim(const QUuid& id, bool leading, double delta);
    // The blade at timeline `seconds`: splits the clip there as one edit. Where it cannot (no clip, or within
    // 0.02 s of an edge), nothing changes, and with `sayWhy` the status says "Too close to the clip's edge to
    // split". True when it split.
    bool bladeAt(double seconds, bool sayWhy);
    // The clip `id` plays at `speed`; the items over it stretch with it.
    void setSpeed(const QUuid& id, double speed);
    // Mutes the clip `id`, or unmutes it when it is muted.
    void toggleMuted(const QUuid& id);

private:
    EditorModel& model_;
};

} // namespace vorlen
