#pragma once

#include "Design/Settings/SettingsPage.h"

namespace vorlen {

class SettingsContext;
class VToggle;

// The General pane: start at login (the session's autostart entry), the tray icon, how imported media is stored,
// the privacy statement and the version with the update check. Every control writes its preference at once.
// Thread: main thread only.
class GeneralPane : public VForm {
    Q_OBJECT
public:
    explicit GeneralPane(SettingsContext& context, QWidget* parent = nullptr);

    // Reads the autostart entry into "general.launchAtLogin" and the switch; skipped when headless.
    void syncLoginItem();

private:
    void setLaunchAtLogin(bool isOn);

    SettingsContext& context_;
    VToggle* launchAtLogin_;
};

// The Appearance pane: the editor's display switches.
// Thread: main thread only.
class AppearancePane : public VForm {
    Q_OBJECT
public:
    explicit AppearancePane(QWidget* parent = nullptr);
};

} // namespace vorlen
