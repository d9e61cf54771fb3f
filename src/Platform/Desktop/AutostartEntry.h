#pragma once

#include "Base/Result.h"

#include <QString>

namespace vorlen {

// The application's entry in the desktop session's autostart folder ($XDG_CONFIG_HOME/autostart), which starts it
// with "--background" at login. Counts as on while the file exists and is not marked hidden.
// Thread: any thread; the file system is the only state.
class AutostartEntry {
public:
    // The entry for `executable` (the program the session runs) at <config>/autostart/app.vorlen.Vorlen.desktop,
    // <config> being `configFolder` or, when empty, the user's configuration folder.
    explicit AutostartEntry(QString executable, QString configFolder = {});

    QString filePath() const;
    bool isEnabled() const;
    // Writes the entry (atomically) or removes it. Fails naming the file when the folder or file cannot be written;
    // the previous state stays then.
    [[nodiscard]] Result<void> setEnabled(bool isEnabled) const;
    // The file's text for `executable`: the Exec line quotes the path as desktop entries require.
    static QByteArray contents(const QString& executable);

private:
    QString executable_;
    QString configFolder_;
};

} // namespace vorlen
