#pragma once

#include "Editor/Inspectors/InspectorForm.h"

namespace vorlen {

// The Screen tab: corners, shadow, device mockup and border of the recording, and the switch of the preview's
// crop editing. The reset leaves the crop alone. Thread: main thread only.
class ScreenInspector : public InspectorForm {
    Q_OBJECT
public:
    explicit ScreenInspector(EditorModel& model, QWidget* parent = nullptr);
};

} // namespace vorlen
