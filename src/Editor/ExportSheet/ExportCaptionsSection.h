#pragma once

#include "Editor/ExportSheet/ExportFormSection.h"

class QComboBox;
class QLabel;

namespace vorlen {

// The captions tab's "Format" row (SubRip, WebVTT or plain text), and a note when there are no captions yet.
// Thread: main thread only.
class ExportCaptionsSection final : public ExportFormSection {
    Q_OBJECT
public:
    explicit ExportCaptionsSection(ExportSheetState& state);
    void refresh() override;

private:
    QWidget* row_ = nullptr;
    QComboBox* format_ = nullptr;
    QLabel* noCaptions_ = nullptr;
};

} // namespace vorlen
