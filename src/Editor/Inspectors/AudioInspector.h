#pragma once

#include "Editor/Inspectors/InspectorForm.h"

namespace vorlen {

class AudioAddPanel;
class ChipPicker;

// The Audio tab: the Mix form (the recording's levels and mutes, enhancement, ducking, loudness note) and the Add
// form (music, sounds and voice-over). The sub-tab is view state; it starts at initialTab each time the form is
// made. Thread: main thread only.
class AudioInspector : public InspectorForm {
    Q_OBJECT
public:
    // The sub-tab new forms start at: 0 Mix, 1 Add. Process-wide; others set it before showing the tab.
    static inline int initialTab = 0;

    explicit AudioInspector(EditorModel& model, QWidget* parent = nullptr);

    int tab() const { return tab_; }
    void setTab(int tab);

private:
    int tab_;
    QWidget* mix_ = nullptr;
    QWidget* addHolder_ = nullptr;
    AudioAddPanel* add_ = nullptr;
    ChipPicker* tabs_ = nullptr;
};

} // namespace vorlen
