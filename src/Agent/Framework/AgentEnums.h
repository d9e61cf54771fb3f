#pragma once

#include "Agent/Framework/AgentError.h"
#include "Agent/Framework/AgentTool.h"
#include "Base/Coding.h"
#include "Core/Document/CameraScene.h"
#include "Core/Document/CanvasSettings.h"
#include "Core/Document/CaptionTrack.h"
#include "Core/Document/GridPosition.h"
#include "Core/Document/MotionSettings.h"

#include <QString>

#include <optional>

namespace vorlen {

// Words agents use for layouts, grid cells, aspect ratios, shadows, caption looks and render qualities, read into
// the model's enumerations, and the colour check. Words are compared after AgentTool::normalize (case, spaces,
// underscores and hyphens do not matter), so whatever argument validation accepts is understood here.
// Thread: pure functions; any thread.
namespace AgentEnums {

// Printed names: "pip", "camera_only", "screen_only", "side_by_side".
QString sceneName(CameraScene::Layout layout);
// Printed names: "top-left", "top", "top-right", "left", "center", "right", "bottom-left", "bottom", "bottom-right".
QString gridName(GridPosition position);

// The case of `E` whose stored word matches `word` after AgentTool::normalize: the comparison argument
// validation makes against a schema's "enum", so every word it lets through is understood ("st-retch" is
// "stretch", "Wall_paper" is "wallpaper"). Nothing when no case matches.
template <class E>
requires HasRawValues<E> std::optional<E> stored(const QString& word)
{
    const QString wanted = AgentTool::normalize(word);
    for (const auto& [value, raw] : RawValues<E>::table) {
        if (AgentTool::normalize(QString::fromUtf8(raw)) == wanted) {
            return value;
        }
    }
    return std::nullopt;
}

// Each gives nothing when no entry matches; the calling tool reports that with its own message.
// Also "picture in picture" and the stored names ("Side by side").
std::optional<CameraScene::Layout> scene(const QString& word);
// Also "middle" and "centre".
std::optional<GridPosition> grid(const QString& word);
// The stored names ("16:9", "auto", ...; case and spaces aside) or an alias ("youtube", "vertical", "square", ...).
std::optional<AspectPreset> aspect(const QString& word);
// "none"/"off", "soft"/"light", "medium", "strong"/"heavy".
std::optional<ShadowLevel> shadow(const QString& word);
// "boxed"/"box", "highlight"/"highlight pill"/"pill", "karaoke", "plain"/"none".
std::optional<CaptionStyle> captionStyle(const QString& word);
// "fast", "balanced", "best".
std::optional<RenderQuality> quality(const QString& word);

// The colour `value` (spaces and tabs around it, "#" optional, three-digit shorthand allowed) as "#RRGGBB" or
// "#RRGGBBAA" in upper case. Fails with an invalid-argument AgentError naming `field` and quoting `value` as
// received.
AgentResult<QString> hex(const QString& value, const QString& field);

} // namespace AgentEnums

} // namespace vorlen
