#pragma once

#include "Platform/Capture/XServer.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace vorlen::test {

// The environment the real program runs in for a person on `server`: its display over XCB, `home` made private
// and standing for the home, runtime and XDG folders, no agent socket from the outer session, and no leak report
// from the sanitizer of a program that is killed at the end.
inline QProcessEnvironment personEnvironment(const XServer& server, const QTemporaryDir& home)
{
    ::chmod(QFile::encodeName(home.path()).constData(), 0700);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), server.display());
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    environment.remove(QStringLiteral("VORLEN_AGENT_SOCKET"));
    return environment;
}

// xdotool on `server`, its output trimmed.
inline QString xdotool(const XServer& server, const QStringList& arguments)
{
    QString output;
    server.run(QStringLiteral("xdotool"), arguments, &output);
    return output.trimmed();
}

} // namespace vorlen::test
