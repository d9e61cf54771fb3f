#pragma once

#include "Services/Recorder/RecorderAlerts.h"

namespace vorlen {

// The recorder's alerts as message boxes kept above every other window.
// Thread: main thread only; needs a QApplication.
class DesktopRecorderAlerts final : public RecorderAlerts {
public:
    bool confirm(const RecorderQuestion& question) override;
    void warn(const QString& title, const QString& text) override;
};

} // namespace vorlen
