#pragma once

#include "Core/Document/AutoZoom.h"
#include "Core/Document/StylePreset.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace vorlen {

// What a new project starts with besides its recording: resolved once by the caller (from the preferences, at the
// command line or in an agent host) and handed down, so making a project reads no store.
// Thread: a plain value.
struct NewProjectDefaults {
    double autoZoomIntensity = 1.5;
    // The look remembered for new recordings, applied over everything but the canvas; none when not asked for.
    std::optional<StylePreset> look;
    // A random built-in gradient when no look applies.
    bool randomBackground = true;
    bool autoDuckSystemAudio = false;
    // "noiseReduction", "studio" or anything else for none; applies only where there is a microphone file.
    QString audioEnhancementMode = QStringLiteral("noiseReduction");
    bool captionBurnIn = true;
    QString captionLanguage = QStringLiteral("en-US");
    std::int64_t captionMaxWords = 6;
    // How the take's automatic zooms are made.
    AutoZoomPreferences autoZoom;
};

} // namespace vorlen
