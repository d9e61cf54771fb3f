#pragma once

#include "Editor/ExportSheet/ExportFormSection.h"

class QPushButton;

namespace vorlen {

// The "Range" row: the whole timeline or the part between the In and Out points, each with its length.
// Thread: main thread only.
class ExportRangeSection final : public ExportFormSection {
    Q_OBJECT
public:
    explicit ExportRangeSection(ExportSheetState& state);
    void refresh() override;

private:
    QWidget* row_ = nullptr;
    QPushButton* fullRange_ = nullptr;
    QPushButton* inOutRange_ = nullptr;
};

} // namespace vorlen
