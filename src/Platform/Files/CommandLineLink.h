#pragma once

#include "Base/Result.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vorlen {

// Puts `vorlen` on the user's PATH as a symbolic link to this program: first `~/.local/bin/vorlen` without
// privileges (Debian's ~/.profile puts that folder on the PATH), else `/usr/local/bin/vorlen` through pkexec
// running `ln` with an argument list (no shell). Only a symbolic link is ever replaced: a file or folder already
// at the link's place is left alone and named in the report. Every shell command shown to the user quotes paths
// with POSIX single quotes.
// Thread: any thread; install() blocks until the authorisation dialog is answered, so the windows run it off the
// main thread.
class CommandLineLink {
public:
    static inline const QString kName = QStringLiteral("vorlen");

    // Runs `argv` (program first) with administrator rights; true when it ran and exited 0. A refused or
    // cancelled authorisation is false.
    using RunElevated = std::function<bool(const QStringList& argv)>;
    struct Places {
        QString userBin;   // linked without privileges, made when missing
        QString systemBin; // linked through runElevated
    };

    CommandLineLink(QString executable, Places places, RunElevated runElevated);
    // The launcher `vorlen` beside the running engine (the engine itself when no launcher is there),
    // ~/.local/bin and /usr/local/bin, and pkexec.
    static CommandLineLink standard();

    enum class Outcome { installed, refused, failed };
    // What install() did, with the alert's texts in the user's words.
    struct Report {
        Outcome outcome = Outcome::failed;
        QString linkPath; // the link made, or the path refused
        QString message;
        QString informative;
        bool isOnPath = true; // installed: the link's folder is on this process's PATH
        QString reason;       // failed: why the link could not be made, one sentence without a full stop
    };
    // Links into the user folder, else into the system folder with privileges. None when the program's own path
    // is unknown.
    std::optional<Report> install() const;

    // Makes `folder`/vorlen a symbolic link to the executable without privileges, making `folder` when missing,
    // and returns the link's path. An existing symbolic link is replaced at once (a new link renamed over it);
    // a file or folder there fails with Code::alreadyExists naming it, untouched; any other failure is Code::io.
    [[nodiscard]] Result<QString> linkInto(const QString& folder) const;

    // The first link place, the user folder's then the system folder's, where a file is found when links are
    // followed, whatever it points at; a dangling link counts as none. Reads the file system each time.
    std::optional<QString> installedLink() const;

    // `text` as one word for a POSIX shell: in single quotes, each ' written '\''.
    static QString shellQuoted(const QString& text);
    // The command a person can run in a terminal to make the system link themselves.
    QString manualCommand() const;
    const QString& executable() const { return executable_; }

private:
    Report installedReport(const QString& link) const;
    Report refusedReport(const QString& path) const;
    Report failedReport(const QString& reason) const;

    QString executable_;
    Places places_;
    RunElevated runElevated_;
};

} // namespace vorlen
