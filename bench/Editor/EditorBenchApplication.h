#pragma once

#include "Platform/Process/HeapArenas.h"

#include <QByteArray>
#include <QFile>
#include <QGuiApplication>

namespace vorlen {

// The one application object of the editor benchmarks (offscreen, so fonts and painting work without a display).
inline QGuiApplication& editorBenchApplication()
{
    static int argc = 1;
    static char name[] = "vorlen_editor_bench";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* application = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // As the editor starts.
        HeapArenas::limit(HeapArenas::kEditorMost);
        return new QGuiApplication(argc, argv);
    }();
    return *application;
}

// The process's resident memory in bytes (VmRSS), 0 when it cannot be read.
inline qint64 residentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
        }
    }
    return 0;
}

} // namespace vorlen
