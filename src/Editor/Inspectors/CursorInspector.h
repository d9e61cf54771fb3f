#pragma once

#include "Editor/Inspectors/InspectorForm.h"

namespace vorlen {

// The Cursor tab: whether the recorded cursor shows, its size, smoothing and style, the click effect with its
// colour, and the fade when idle. Sections below the first show only while the cursor does; hidden controls
// keep their values. Thread: main thread only.
class CursorInspector : public InspectorForm {
    Q_OBJECT
public:
    explicit CursorInspector(EditorModel& model, QWidget* parent = nullptr);
};

} // namespace vorlen
