#pragma once

#include "Editor/ExportSheet/ExportFormSection.h"

namespace vorlen {

// The hand-off's "Send to" row: the editors its folder opens in.
// Thread: main thread only.
class ExportSendToSection final : public ExportFormSection {
    Q_OBJECT
public:
    explicit ExportSendToSection(ExportSheetState& state);
    void refresh() override;

private:
    QWidget* row_ = nullptr;
};

} // namespace vorlen
