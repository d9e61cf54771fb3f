#pragma once

#include "Editor/ExportSheet/ExportFormSection.h"

class QCheckBox;
class QComboBox;

namespace vorlen {

class EditorModel;

// The "Watermark" row of movies and GIFs: the badge and its corner, kept as preferences rather than in the state
// (a change asks for the whole sheet to be refreshed; one that cannot be written is told and undone).
// Thread: main thread only.
class ExportWatermarkSection final : public ExportFormSection {
    Q_OBJECT
public:
    // `model` outlives the section; its dialogs tell of a preference that could not be written.
    ExportWatermarkSection(ExportSheetState& state, EditorModel& model);
    void refresh() override;

private:
    EditorModel& model_;
    QWidget* row_ = nullptr;
    QCheckBox* badge_ = nullptr;
    QComboBox* corner_ = nullptr;
};

} // namespace vorlen
