#pragma once

#include "Export/ExportOptions.h"

#include <QString>

namespace vorlen {

// The preferences and the environment an export depends on, read in one place by whoever starts an export (the
// export verb, the agent's export tool, the editor's export sheet), before it starts. The exporter itself never
// reads them.
// Thread: any thread (the preferences store locks itself).
class ExportPreferences {
public:
    ExportPreferences() = delete;

    // Sets options.endingScreen ("settings.export.endingScreen"), options.brandWatermark
    // ("settings.export.watermark") and options.watermarkStyle ("settings.export.watermarkCorner" and
    // "settings.export.watermarkOpacity", read by WatermarkStyle::fromStored) from the current preferences, and
    // options.pitchAlgorithm from VORLEN_PITCH_ALGO (pitchAlgorithmNamed).
    static void apply(ExportOptions& options);
    // The preference "export.naming", for ExportNaming::name.
    static QString namingTemplate();
    // Whether a finished export is shown in the file manager: "export.reveal" when the person set it, else whether
    // a file manager answers on this desktop (elsewhere every reveal would fail). Main thread: the first call may
    // wait a few seconds for the desktop's answer.
    static bool revealsAfterExport();
};

} // namespace vorlen
