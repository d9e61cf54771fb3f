#pragma once

#include "Core/Document/Project.h"

#include <QUuid>

namespace vorlen {

class EditorModel;

// The changes to the overlay lane: texts, highlights, blurs and the secret shield's masks. Each change of the
// document is one unlabelled undo step; refusals are status messages.
// Thread: main thread only, like the model that owns it.
class OverlayOperations final {
public:
    explicit OverlayOperations(EditorModel& model) : model_(model) {}
    OverlayOperations(const OverlayOperations&) = delete;
    OverlayOperations& operator=(const OverlayOperations&) = delete;

    // Adds an overlay of `kind` at the playhead for up to 3 s and selects it.
    void addOverlay(Overlay::Kind kind);
    // Adds a name-and-title text ("Your Name · Title") low on the left at the playhead for up to 4 s and selects
    // it.
    void addLowerThird();
    // Copies the overlay `id` to just after itself and selects the copy. Refused when 0.1 s or less is left
    // after it; an unknown id changes nothing.
    void duplicate(const QUuid& id);
    // Sets the review status of the mask `overlayID`; an unknown id or an overlay that is no mask changes nothing.
    void setRedactionStatus(const QUuid& overlayID, RedactionStatus status);
    // Sets every pending mask to `status`.
    void reviewAllPending(RedactionStatus status);
    // Adds an accepted blur mask of up to 3 s at the recording moment under the playhead and selects it. Refused
    // over imported media.
    void addManualMask();

private:
    EditorModel& model_;
};

} // namespace vorlen
