#pragma once

#include <QString>

#include <vector>

namespace vorlen {

// A built-in mesh gradient: a two-colour linear gradient with soft colour spots laid over it.
// Thread: a plain value.
struct GradientPreset {
    // A colour spot: full strength at its centre, fading to transparent at its radius.
    struct Blob {
        QString hex;  // "#RRGGBB"
        double x = 0; // centre, fraction of the canvas width from the left
        double y = 0; // centre, fraction of the canvas height from the top
        double r = 0; // radius, fraction of the canvas's longer side

        bool operator==(const Blob&) const = default;
    };

    QString id;                // stable key stored in projects (BackgroundSettings::gradientID)
    QString name;              // display name
    std::vector<QString> base; // the two colours of the underlying linear gradient, first to second
    double angle = 0;          // direction of that gradient, degrees
    std::vector<Blob> blobs;   // in drawing order, later ones on top

    bool operator==(const GradientPreset&) const = default;
};

// The eighteen built-in gradient presets, in the order pickers show them; their ids are Core's kGradientIDs.
// Thread: any thread; the table is built once, on first use, and never changes.
class GradientLibrary {
public:
    GradientLibrary() = delete;

    // Never empty; the first preset ("bigsur") is the fallback background.
    static const std::vector<GradientPreset>& all();
    // The first preset whose id equals `id` exactly; the first preset when none does ("custom", "", unknown).
    static const GradientPreset& preset(const QString& id);
    // The name an earlier version showed for the preset `id`, which agents and scripts may still pass; empty for
    // presets never renamed.
    static QString formerName(const QString& id);
};

} // namespace vorlen
