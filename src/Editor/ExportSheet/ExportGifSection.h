#pragma once

#include "Editor/ExportSheet/ExportFormSection.h"

class QComboBox;

namespace vorlen {

// The GIF tab's "Width" and "Frame rate" rows.
// Thread: main thread only.
class ExportGifSection final : public ExportFormSection {
    Q_OBJECT
public:
    explicit ExportGifSection(ExportSheetState& state);
    void refresh() override;

private:
    QWidget* widthRow_ = nullptr;
    QComboBox* width_ = nullptr;
    QWidget* fpsRow_ = nullptr;
    QComboBox* fps_ = nullptr;
};

} // namespace vorlen
