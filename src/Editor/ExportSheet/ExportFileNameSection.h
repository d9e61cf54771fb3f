#pragma once

#include "Editor/ExportSheet/ExportFormSection.h"

class QLabel;
class QLineEdit;

namespace vorlen {

// The "File name" row ("Folder name" for a hand-off): the name the export is offered under, with its ending.
// Thread: main thread only.
class ExportFileNameSection final : public ExportFormSection {
    Q_OBJECT
public:
    explicit ExportFileNameSection(ExportSheetState& state);
    void refresh() override;

private:
    QWidget* row_ = nullptr;
    QLabel* title_ = nullptr;
    QLineEdit* field_ = nullptr;
    QLabel* suffix_ = nullptr;
};

} // namespace vorlen
