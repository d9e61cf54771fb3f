#pragma once

#include "Editor/ExportSheet/ExportFormSection.h"

class QCheckBox;
class QComboBox;
class QPushButton;

namespace vorlen {

class EditorModel;

// "More options", folded at first: showing the export in the file manager afterwards (a preference), burning the
// captions in (or showing them, for a hand-off) and the audio bitrate where the file has sound. Unfolding, or a
// change to the preference, asks for the whole sheet to be refreshed.
// Thread: main thread only.
class ExportMoreOptionsSection final : public ExportFormSection {
    Q_OBJECT
public:
    // `model` outlives the section; its dialogs tell of a preference that could not be written.
    ExportMoreOptionsSection(ExportSheetState& state, EditorModel& model);
    void refresh() override;

private:
    EditorModel& model_;
    QPushButton* more_ = nullptr;
    QWidget* box_ = nullptr;
    QCheckBox* revealToggle_ = nullptr;
    QCheckBox* captions_ = nullptr;
    QWidget* bitrateBox_ = nullptr;
    QComboBox* bitrate_ = nullptr;
};

} // namespace vorlen
