#pragma once

#include "Core/Document/ZoomSegment.h"
#include "Editor/Inspectors/InspectorForm.h"

#include <QUuid>

namespace vorlen {

class ChipPicker;
class ZoomSegmentEditor;

// The Zoom tab: the automatic-zoom settings, the count of zooms with regenerate and remove-all, a button that adds
// a zoom at the playhead, and the form of the selected zoom segment while one is selected and exists.
// Thread: main thread only.
class ZoomInspector : public InspectorForm {
    Q_OBJECT
public:
    explicit ZoomInspector(EditorModel& model, QWidget* parent = nullptr);

    // The selected segment, when the selection is a zoom that is still in the project.
    std::optional<ZoomSegment> selected() const;
    ZoomSegmentEditor* segmentEditor() const { return segmentEditor_; }
    // The menu of the count row: "Regenerate from clicks", "Remove all zooms".
    void regenerate();
    void removeAll();

private:
    QWidget* segmentBlock_ = nullptr;
    ZoomSegmentEditor* segmentEditor_ = nullptr;
};

// The form of one zoom segment: scale, focus, ease in and out, and delete. Every change makes the segment a manual
// one; writes to a segment that is gone change nothing. Changes of one field less than 1 s apart are one undo step,
// even across segments. Thread: main thread only.
class ZoomSegmentEditor : public QWidget {
    Q_OBJECT
public:
    ZoomSegmentEditor(InspectorForm& form, ZoomSegment zoom, QWidget* parent = nullptr);

    const ZoomSegment& zoom() const { return zoom_; }
    // Takes the segment's newest copy (for the title and the focus hint).
    void setZoom(const ZoomSegment& zoom);
    // "Selected zoom  0:01.50 – 0:04.25".
    static QString title(const ZoomSegment& zoom);

private:
    InspectorForm& form_;
    ZoomSegment zoom_;
    QWidget* hint_;
    ChipPicker* focus_;
};

} // namespace vorlen
