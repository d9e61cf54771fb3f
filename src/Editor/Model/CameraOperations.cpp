#include "Editor/Model/CameraOperations.h"

#include "Editor/Model/EditorModel.h"

#include <algorithm>
#include <cmath>

namespace vorlen {

namespace {

constexpr double kNewSceneSeconds = 3.0;
constexpr double kSceneAtPlayheadSeconds = 5.0;
constexpr double kShortestNewSceneSeconds = 0.3;

void insertSceneByStart(Project& project, const CameraScene& scene)
{
    project.scenes.push_back(scene);
    std::stable_sort(project.scenes.begin(), project.scenes.end(),
                     [](const CameraScene& a, const CameraScene& b) { return a.start < b.start; });
}

constexpr double kShortestSceneSeconds = 0.3;
constexpr double kSceneNeighbourTolerance = 0.001;
constexpr double kSceneSnapSeconds = 0.15;
constexpr double kSceneStillSeconds = 0.005;
constexpr double kSceneSnapHit = 0.001;

} // namespace

TimeSpan CameraOperations::moved(const CameraScene& scene, const Project& project, double duration, LaneDrag mode,
                                 double delta)
{
    const double s = scene.start;
    const double e = scene.end;
    double lo = 0;
    double hi = duration;
    bool hasLower = false;
    bool hasUpper = false;
    for (const CameraScene& other : project.scenes) {
        if (other.id == scene.id) {
            continue;
        }
        if (other.end <= s + kSceneNeighbourTolerance && (!hasLower || other.end > lo)) {
            lo = other.end;
            hasLower = true;
        }
        if (other.start >= e - kSceneNeighbourTolerance && (!hasUpper || other.start < hi)) {
            hi = other.start;
            hasUpper = true;
        }
    }
    switch (mode) {
    case LaneDrag::move: {
        const double shift = std::min(std::max(delta, lo - s), hi - e);
        return {s + shift, e + shift};
    }
    case LaneDrag::resizeStart:
        return {std::min(std::max(s + delta, lo), e - kShortestSceneSeconds), e};
    case LaneDrag::resizeEnd:
        break;
    }
    return {s, std::max(std::min(e + delta, hi), s + kShortestSceneSeconds)};
}

void CameraOperations::commitDrag(const QUuid& id, LaneDrag mode, double delta)
{
    if (!(std::abs(delta) > kSceneStillSeconds)) {
        return;
    }
    const bool snapping = model_.snapping();
    const double playhead = model_.currentTime();
    model_.edit(std::nullopt, [&](Project& project) {
        const auto found = std::find_if(project.scenes.begin(), project.scenes.end(),
                                        [&id](const CameraScene& scene) { return scene.id == id; });
        if (found == project.scenes.end()) {
            return;
        }
        const double duration = project.duration();
        TimeSpan span = moved(*found, project, duration, mode, delta);
        if (snapping) {
            CameraScene probe = *found;
            probe.start = span.start;
            probe.end = span.end;
            if (std::abs(span.start - playhead) < kSceneSnapSeconds && mode != LaneDrag::resizeEnd) {
                const TimeSpan snapped = moved(probe, project, duration, mode, playhead - span.start);
                if (std::abs(snapped.start - playhead) < kSceneSnapHit) {
                    span = snapped;
                }
            } else if (std::abs(span.end - playhead) < kSceneSnapSeconds && mode != LaneDrag::resizeStart) {
                const TimeSpan snapped = moved(probe, project, duration, mode, playhead - span.end);
                if (std::abs(snapped.end - playhead) < kSceneSnapHit) {
                    span = snapped;
                }
            }
        }
        found->start = std::max(span.start, 0.0);
        found->end = std::min(span.end, duration);
        std::stable_sort(project.scenes.begin(), project.scenes.end(),
                         [](const CameraScene& a, const CameraScene& b) { return a.start < b.start; });
    });
}

void CameraOperations::addScene(double at, CameraScene::Layout layout)
{
    const Project& current = model_.project();
    const double duration = model_.duration();
    const double start = std::min(std::max(duration - kShortestNewSceneSeconds, 0.0), std::max(at, 0.0));
    const auto playing = std::find_if(current.scenes.begin(), current.scenes.end(),
                                      [start](const CameraScene& scene) { return scene.isActive(start); });
    if (playing != current.scenes.end()) {
        model_.setSelection(SceneSelection{playing->id});
        model_.setInspectorTab(InspectorTab::camera);
        return;
    }
    double next = duration;
    for (const CameraScene& scene : current.scenes) {
        if (scene.start > start) {
            next = std::min(next, scene.start);
        }
    }
    const double end = std::min({start + kNewSceneSeconds, next, duration});
    if (end - start < kShortestNewSceneSeconds) {
        model_.flash(QStringLiteral("No room for a scene here"));
        return;
    }
    const CameraScene scene(start, end, layout);
    model_.edit(std::nullopt, [&scene](Project& project) { insertSceneByStart(project, scene); });
    model_.setSelection(SceneSelection{scene.id});
    model_.setInspectorTab(InspectorTab::camera);
}

void CameraOperations::setSceneAtPlayhead(CameraScene::Layout layout)
{
    const Project& current = model_.project();
    const double at = model_.currentTime();
    const auto playing = std::find_if(current.scenes.begin(), current.scenes.end(),
                                      [at](const CameraScene& scene) { return scene.isActive(at); });
    if (playing != current.scenes.end()) {
        const auto index = std::distance(current.scenes.begin(), playing);
        model_.edit(std::nullopt, [index, layout](Project& project) {
            project.scenes[static_cast<std::size_t>(index)].layout = layout;
        });
        return;
    }
    const auto next = std::find_if(current.scenes.begin(), current.scenes.end(),
                                   [at](const CameraScene& scene) { return scene.start > at; });
    const double limit = next == current.scenes.end() ? model_.duration() : next->start;
    const CameraScene scene(at, std::min(at + kSceneAtPlayheadSeconds, limit), layout);
    model_.edit(std::nullopt, [&scene](Project& project) { insertSceneByStart(project, scene); });
}

} // namespace vorlen
