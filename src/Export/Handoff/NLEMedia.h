#pragma once

#include "Core/Document/CameraScene.h"
#include "Export/Handoff/NLETime.h"

#include <QSizeF>
#include <QString>
#include <QUuid>

#include <map>
#include <optional>
#include <vector>

namespace vorlen {

// One file of the hand-off's "Media" folder as the timelines describe it.
struct NLEAsset {
    enum class Kind { video, still, audio };
    QString id;   // unique within one hand-off: "screen", "mic", "media-3f2a9c10"
    QString name; // shown in the editors' bins
    QString path; // absolute
    Kind kind = Kind::video;
    QSizeF size; // pixels; empty for audio
    NLETime duration;
    double frameRate = 0;
    bool hasAlpha = false;
    bool hasAudio = false;
    int audioChannels = 0;
    int sampleRate = 48000;
    QString colorSpace = QStringLiteral("1-1-1 (Rec. 709)");

    bool isAudio() const { return kind == Kind::audio; }
    bool operator==(const NLEAsset&) const = default;
};

// The media of one hand-off. Keys of the media maps are the project's media item ids.
// Thread: a plain value.
struct NLEMedia {
    QString folder;
    std::optional<NLEAsset> screen;
    std::map<QUuid, NLEAsset> mediaVideo; // copies of played videos and images
    std::map<QUuid, NLEAsset> mediaAudio; // stems of played media with sound
    std::optional<NLEAsset> mic;
    std::optional<NLEAsset> system;
    std::optional<NLEAsset> background;
    // Shadow and corners stills per screen layout in use; layouts that share a still hold equal assets.
    std::map<CameraScene::Layout, NLEAsset> shadow;
    std::map<CameraScene::Layout, NLEAsset> corners;
    double cursorMargin = 0; // pixels of the cursor layer around the recording's picture, on every side
    std::optional<NLEAsset> cursor;
    std::optional<NLEAsset> cursorRaw;
    std::optional<NLEAsset> cameraOriginal;
    QSizeF cameraBubble; // pixels of the bubble inside the camera layer, margin left out; empty without one
    std::optional<NLEAsset> camera;
    // Stills of the freeze segments by segment index, then by layer: "screen", "cursor", "camera".
    std::map<std::int64_t, std::map<QString, NLEAsset>> freeze;

    std::map<QUuid, NLEAsset> music; // stems of the files the extra audio tracks play

    // Every asset in the order the timelines stack them: background, shadow stills (per layout, in declared
    // order), screen, played media by name, corners stills, cursor layers, camera layer and copy, freeze stills,
    // mic, system, media stems by name, music stems by name. Nothing is merged: a still that several layouts share
    // is listed once for each, so callers that need one entry per file skip repeats themselves.
    std::vector<NLEAsset> all() const;
    // The music stems sorted by name (code points after composition; stable).
    std::vector<NLEAsset> musicByName() const;
    // The asset with this id, or none.
    const NLEAsset* asset(const QString& id) const;
};

} // namespace vorlen
