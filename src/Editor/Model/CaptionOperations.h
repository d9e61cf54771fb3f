#pragma once

#include <QUuid>

namespace vorlen {

class EditorModel;

// The changes to the caption lane's segments. Each change of the document is one unlabelled undo step.
// Thread: main thread only, like the model that owns it.
class CaptionOperations final {
public:
    explicit CaptionOperations(EditorModel& model) : model_(model) {}
    CaptionOperations(const CaptionOperations&) = delete;
    CaptionOperations& operator=(const CaptionOperations&) = delete;

    // Removes the segment `id` and clears a selection of it; an unknown id changes nothing.
    void remove(const QUuid& id);
    // Cuts the segment `id` in two at the recording second the playhead shows: the words before it stay with the
    // segment, the rest go to a new one after it. False, and nothing changes, where the playhead shows no recording,
    // falls outside the segment or would leave either part without a word.
    bool splitAtPlayhead(const QUuid& id);
    // Joins the segment `id` with the one that starts next after it: one segment over both spans, its words and
    // text in order. False, and nothing changes, when no segment follows.
    bool mergeWithNext(const QUuid& id);

private:
    EditorModel& model_;
};

} // namespace vorlen
