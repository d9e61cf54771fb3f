#pragma once

#include "Editor/ExportSheet/ExportFormSection.h"

class QLabel;
class QPushButton;

namespace vorlen {

// The form's footer: the summary of what will be made, Cancel, and the export button named for the destination,
// disabled (with the reason as its tool tip) while there is nothing to export.
// Thread: main thread only.
class ExportFooter final : public ExportFormSection {
    Q_OBJECT
public:
    explicit ExportFooter(ExportSheetState& state);
    void refresh() override;

    // Whether the export button can be pressed now.
    bool canExport() const;

signals:
    void exportClicked();
    void cancelClicked();

private:
    QLabel* summary_ = nullptr;
    QPushButton* exportButton_ = nullptr;
};

} // namespace vorlen
