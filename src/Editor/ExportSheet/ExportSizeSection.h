#pragma once

#include "Editor/ExportSheet/ExportFormSection.h"

class QComboBox;
class QLabel;

namespace vorlen {

// A movie's "Resolution" row: the size picked, what it means for this recording and warnings about it.
// Thread: main thread only.
class ExportSizeSection final : public ExportFormSection {
    Q_OBJECT
public:
    explicit ExportSizeSection(ExportSheetState& state);
    void refresh() override;

private:
    QWidget* row_ = nullptr;
    QComboBox* resolution_ = nullptr;
    QLabel* description_ = nullptr;
    QWidget* warnings_ = nullptr;
};

} // namespace vorlen
