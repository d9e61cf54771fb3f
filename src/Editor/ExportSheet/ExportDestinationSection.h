#pragma once

#include "Editor/ExportSheet/ExportFormSection.h"

#include <functional>

class QComboBox;
class QLabel;

namespace vorlen {

// The "Export to" row of files: a file, the clipboard, the share menu or (with storage set up) an upload that
// hands out a link, what the choice does, and a way to set up the storage when it is missing.
// Thread: main thread only.
class ExportDestinationSection final : public ExportFormSection {
    Q_OBJECT
public:
    explicit ExportDestinationSection(ExportSheetState& state);
    void refresh() override;

    // What "Set Up Custom Storage…" calls with the settings pane "storage"; nothing happens while none is set.
    static void setSettingsOpener(std::function<void(const QString& pane)> opener);

private:
    QWidget* row_ = nullptr;
    QComboBox* destination_ = nullptr;
    QLabel* hint_ = nullptr;
    QWidget* storageNote_ = nullptr;
};

} // namespace vorlen
