#pragma once

#include "Core/Document/Project.h"

#include <optional>

namespace vorlen {

class EditorModel;

// What the editor does to whatever is selected on the timeline, of any lane. Each change of the document is one
// unlabelled undo step, nudges excepted; refusals are status messages.
// Thread: main thread only, like the model that owns it.
class SelectionOperations final {
public:
    explicit SelectionOperations(EditorModel& model) : model_(model) {}
    SelectionOperations(const SelectionOperations&) = delete;
    SelectionOperations& operator=(const SelectionOperations&) = delete;

    // The timeline stretch of the selected zoom, ranged marker, non-mask overlay or scene; none otherwise.
    std::optional<TimeRange> range() const;
    // Deletes the selection; with `ripple` a selected stretch longer than 0.05 s is also cut out of the video.
    // Nothing selected deletes the clip under the playhead when there are several.
    void remove(bool ripple);
    // Copies the selected zoom or overlay to just after itself and selects the copy.
    void duplicate();
    // Moves the selection by `frames` thirtieths of a second, staying inside the video (clips slip their content
    // inside the recording instead). Labelled "nudge", so nudges less than 1 s apart are one undo step.
    void nudge(int frames);

private:
    EditorModel& model_;
};

} // namespace vorlen
