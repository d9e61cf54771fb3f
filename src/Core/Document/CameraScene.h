#pragma once

#include "Base/Coding.h"

#include <QUuid>

#include <array>
#include <utility>
#include <vector>

namespace vorlen {

// A stretch of the timeline with its own layout of screen and camera. Times are timeline seconds.
// Thread: a plain value.
struct CameraScene {
    enum class Layout { pictureInPicture, cameraOnly, screenOnly, sideBySide };

    QUuid id = QUuid::createUuid();
    double start = 0;
    double end = 0;
    Layout layout = Layout::pictureInPicture;

    CameraScene() = default;
    CameraScene(double start, double end, Layout layout);

    // start ≤ time < end.
    bool isActive(double time) const { return start <= time && time < end; }
    // The layout of the first scene active at `time`; picture in picture when none is.
    static Layout layoutInForce(const std::vector<CameraScene>& scenes, double time);

    bool operator==(const CameraScene&) const = default;

    JSONValue toJSON() const;
    // Every key is required; "layout" must be one of the display words exactly.
    static CameraScene fromJSON(const DecodeNode& node);
};

template <> struct RawValues<CameraScene::Layout> {
    static constexpr std::array<std::pair<CameraScene::Layout, const char*>, 4> table{{
        {CameraScene::Layout::pictureInPicture, "Picture in picture"},
        {CameraScene::Layout::cameraOnly, "Camera only"},
        {CameraScene::Layout::screenOnly, "Screen only"},
        {CameraScene::Layout::sideBySide, "Side by side"},
    }};
};

} // namespace vorlen
