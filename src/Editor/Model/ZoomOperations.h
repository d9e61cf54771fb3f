#pragma once

#include "Core/Document/Project.h"
#include "Editor/Model/EditorTypes.h"

#include <QUuid>

#include <optional>

namespace vorlen {

class EditorModel;

// The changes to the zoom lane. Each change of the document is one unlabelled undo step; refusals are status
// messages.
// Thread: main thread only, like the model that owns it.
class ZoomOperations final {
public:
    explicit ZoomOperations(EditorModel& model) : model_(model) {}
    ZoomOperations(const ZoomOperations&) = delete;
    ZoomOperations& operator=(const ZoomOperations&) = delete;

    // Adds a manual zoom starting at `at` (timeline seconds) of up to 3 s, ending 0.05 s before the next zoom, at
    // `scale` (else the project's auto-zoom intensity), selects it and shows the zoom tab. Refused where a zoom
    // already plays, where it would be 0.3 s or shorter, or 0.3 s or less before the end.
    void addZoom(double at, std::optional<double> scale);
    // Copies the zoom `id` to 0.2 s after itself, as long as the room before the next zoom allows, and selects
    // the copy. An unknown id changes nothing.
    void duplicate(const QUuid& id);
    // Ends a drag of the zoom `id` that travelled `delta` seconds: one unlabelled edit that places the zoom as
    // placed() does, from the zoom as the document holds it when the drag ends (so an edit that arrived during the
    // drag is built on, not undone), makes it manual and keeps the zooms in order of start. A travel of 0.005 s
    // or less, or a zoom that is gone, changes nothing.
    void commitDrag(const QUuid& id, LaneDrag mode, double delta);

    // Where a drag of `delta` seconds puts `zoom`: held between its neighbours, at least 0.3 s long, and with
    // `snapping` one edge pulled onto the playhead, an edit point, a marker or another zoom's edge less than
    // 0.15 s away (the first such in that order; a move snaps its start before its end).
    static TimeSpan placed(const ZoomSegment& zoom, const Project& project, LaneDrag mode, double delta, bool snapping,
                           double playhead);

private:
    EditorModel& model_;
};

} // namespace vorlen
