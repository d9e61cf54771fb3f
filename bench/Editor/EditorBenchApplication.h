#pragma once

#include "Platform/Process/HeapArenas.h"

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

} // namespace vorlen
