#pragma once

#include "Editor/ExportSheet/ExportFormSection.h"

namespace vorlen {

// The audio tab's "Format" row: what the sound file holds.
// Thread: main thread only.
class ExportAudioSection final : public ExportFormSection {
    Q_OBJECT
public:
    explicit ExportAudioSection(ExportSheetState& state);
    void refresh() override;

private:
    QWidget* row_ = nullptr;
};

} // namespace vorlen
