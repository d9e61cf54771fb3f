#pragma once

#include "Base/Error.h"
#include "Core/Settings/Prefs.h"
#include "Design/Option.h"

#include <QString>

#include <functional>

class QWidget;

namespace vorlen {

class VPickerRow;
class VToggle;

// Alerts of the settings panes: application-modal message boxes, skipped in a "--snapshot" launch (and when a
// test suppresses them), where only the last one is remembered.
// Thread: main thread only.
class SettingsAlerts {
public:
    SettingsAlerts() = delete;

    struct Alert {
        QString message;
        QString informative;
    };

    static bool isHeadless();
    static void setSuppressedForTesting(bool isSuppressed);
    // A warning with an OK button.
    static void warning(QWidget* parent, const QString& message, const QString& informative);
    static void information(QWidget* parent, const QString& message, const QString& informative);
    // Asks with `confirm` and "Cancel"; true for confirm. Always true while suppressed.
    static bool confirm(QWidget* parent, const QString& message, const QString& informative, const QString& confirm);
    static const Alert& lastForTesting();
    // "Couldn't save the setting" with the error's message: a preference could not be written.
    static void writeFailed(QWidget* parent, const Error& error);
};

// Rows bound to one preference each: the row shows the stored value, every change is written at once, and
// `changed` runs afterwards (to update rows that depend on it). A failed write is reported and the row shows the
// stored value again.
VToggle* boundToggle(const QString& title, const Prefs::Key<bool>& key, bool indent = false,
                     std::function<void(bool)> changed = {});
VPickerRow* boundPicker(const QString& title, const Prefs::Key<QString>& key, Options options, bool indent = false,
                        std::function<void()> changed = {});
VPickerRow* boundPicker(const QString& title, const Prefs::Key<std::int64_t>& key, Options options, bool indent = false,
                        std::function<void()> changed = {});

// Writes `value`, reporting a failure; true when written.
template <class T> bool writePref(QWidget* parent, const Prefs::Key<T>& key, const std::type_identity_t<T>& value)
{
    if (Result<void> written = Prefs::set(key, value); !written) {
        SettingsAlerts::writeFailed(parent, written.error());
        return false;
    }
    return true;
}

// A one-line note in place of a control that has no meaning on this desktop.
QWidget* platformNote(const QString& text);

} // namespace vorlen
