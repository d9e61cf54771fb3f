#pragma once

#include "Export/Handoff/NLEMedia.h"
#include "Export/Handoff/NLEPlan.h"

#include <QRectF>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace vorlen {

// One clip of the hand-off timelines, shared by every writer so that all of them place it alike.
// Times are frames of the plan's grid.
// Thread: a plain value.
struct NLEItem {
    // Lanes: video roles stack upward from 0, audio roles downward from -1.
    enum class Role {
        background = 0,
        shadow = 1,
        screen = 2,
        corners = 3,
        cursor = 4,
        camera = 5,
        title = 6,
        mic = -1,
        system = -2,
        clipAudio = -3,
        music = -4
    };

    Role role = Role::screen;
    QString name;
    std::optional<NLEAsset> asset;
    std::int64_t segment = 0; // index of the plan segment, -1 for none
    std::int64_t start = 0;   // timeline frame
    std::int64_t frames = 0;
    NLETime sourceStart; // source seconds at the item's first frame
    NLERatio speed;
    bool enabled = true;
    std::vector<NLEKeyframe> keyframes;
    std::optional<QRectF> crop; // fractions of the source, origin top-left
    double volume = 1.0;
    std::int64_t fadeIn = 0; // frames
    std::int64_t fadeOut = 0;
    std::vector<NLEGainPoint> gain; // ducking of system audio and music; empty when never ducked
    std::optional<NLETitle> title;
    std::int64_t track = 0; // music track

    std::int64_t end() const { return start + frames; }
    bool isStill() const { return asset && asset->kind == NLEAsset::Kind::still; }
    bool isAudio() const { return int(role) < 0; }
    bool isRetimed() const { return !speed.isOne() && !isStill(); }
    std::int64_t lane() const { return role == Role::music ? -4 - track : std::int64_t(role); }
    // Groups items into tracks: the role's case name, "music-<track>" for music.
    QString trackKey() const;
    // "Screen", "Microphone", "Music 2", ...
    QString trackName() const;
    // The audio role of the FCPXML: "dialogue.Microphone", "effects.System Audio", "dialogue.Clip Audio", ...
    QString audioRole() const;

    // Items of the plan in order: per segment screen, then mic, system and clip sound; then titles; then the music
    // pieces of the stems in `media`.
    static std::vector<NLEItem> items(const NLEPlan& plan, const NLEMedia& media);
    // The title items of `items` on as few tracks as they need: each on the first track that is free at its
    // start, so a caption and a text overlay that share frames never cut each other short.
    static std::vector<std::vector<const NLEItem*>> titleTracks(const std::vector<NLEItem>& items);
};

QString caseName(NLEItem::Role role);
QString roleName(NLEItem::Role role);

} // namespace vorlen
