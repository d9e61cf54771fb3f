#pragma once

#include "Design/Settings/SettingsPage.h"

#include <QString>

class QTimer;

namespace vorlen {

class VPickerRow;

// The Export pane: the export dialog's starting format and encoder (kept compatible with each other), the output
// folder, the naming template with a live sample, the badge and ending screen, and what a finished recording does.
// Thread: main thread only.
class ExportPane : public VForm {
    Q_OBJECT
public:
    explicit ExportPane(QWidget* parent = nullptr);

    // The target name the sample uses: another program's name for the window in front.
    static QString sampleTarget();
    // "100%" for 1.0.
    static QString opacityText(double opacity);

private:
    VPickerRow* format_;
    VPickerRow* encoder_;
    QTimer* clock_;
};

} // namespace vorlen
