#pragma once

#include "Editor/ExportSheet/ExportFormSection.h"

class QComboBox;
class QLabel;

namespace vorlen {

class ChipPicker;

// A movie's "Format" row: the codec, and for the MP4 codecs whether the file is MP4 or MOV.
// Thread: main thread only.
class ExportFormatSection final : public ExportFormSection {
    Q_OBJECT
public:
    explicit ExportFormatSection(ExportSheetState& state);
    void refresh() override;

private:
    QWidget* row_ = nullptr;
    QComboBox* codec_ = nullptr;
    ChipPicker* container_ = nullptr;
    QLabel* movText_ = nullptr;
};

} // namespace vorlen
