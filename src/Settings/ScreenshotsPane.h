#pragma once

#include "Design/Settings/SettingsPage.h"

#include <cstdint>

namespace vorlen {

// The Screenshots pane: what the screenshot tools capture and where they put the result.
// Thread: main thread only.
class ScreenshotsPane : public VForm {
    Q_OBJECT
public:
    explicit ScreenshotsPane(QWidget* parent = nullptr);

    // "20,000 px" in the user's locale.
    static QString heightText(std::int64_t pixels);
};

} // namespace vorlen
