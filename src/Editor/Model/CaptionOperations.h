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

private:
    EditorModel& model_;
};

} // namespace vorlen
