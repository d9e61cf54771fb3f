/*
 * Adds zooms, markers, scenes and overlays to the timeline and nudges the selected item by frames.
 * New zooms and scenes are fitted into the room before the next item and the end of the video.
 * Zooms, markers and scenes are sorted again by time after an append, and the searches for the
 * next zoom or scene depend on that order; overlays are simply appended. addMarker keeps
 * pendingMarkerStart_ between calls, so that a second call can close the range the first one
 * opened.
 */
#include "Editor/Model/EditorModel.h"

#include <algorithm>
#include <cmath>

namespace vorlen {

namespace {

constexpr double kNewZoomSeconds = 3.0;
constexpr double kShortestNewZoomSeconds = 0.3;
// Gap kept between the end of a new zoom and the start of the next.
constexpr double kZoomClearanceSeconds = 0.05;
constexpr double kNewSceneSeconds = 3.0;
constexpr double kSceneAtPlayheadSeconds = 5.0;
constexpr double kShortestNewSceneSeconds = 0.3;
constexpr double kNewOverlaySeconds = 3.0;
// Marker times are doubles, so the pending marker is found by nearness instead of equality.
constexpr double kPendingMarkerMatchSeconds = 0.001;
const QString kNudgeLabel = QStringLiteral("nudge");

template <class Item> Item* timelineItemWithID(std::vector<Item>& items, const QUuid& id)
{
    const auto found = std::find_if(items.begin(), items.end(), [&id](const Item& item) { return item.id == id; });
    return found == items.end() ? nullptr : &*found;
}

// Moves [start, end] by `delta`, keeping it inside [0, duration] with its length.
template <class Item> void nudgeTimedItem(Item& item, double delta, double duration)
{
    // One shift serves both ends, which keeps the length. In a 10 s video, an item from 1 to 3
    // nudged by -2 moves by -1 to 0 to 2; nudged by 9 it moves by 7 to 8 to 10.
    const double shift = std::min(std::max(delta, -item.start), duration - item.end);
    item.start += shift;
    item.end += shift;
}

} // namespace

void EditorModel::addZoom(double at, std::optional<double> scale)
{
    const double room = duration_ - at;
    // Rather than a zoom that runs past the end of the video, none.
    if (room <= kShortestNewZoomSeconds) {
        flash(QStringLiteral("Too close to the end for a zoom"));
        return;
    }
    double end = at + std::min(room, kNewZoomSeconds);
    // The first match is the nearest later zoom only because the list is sorted by start.
    const auto next = std::find_if(project_.zooms.begin(), project_.zooms.end(),
                                   [at](const ZoomSegment& zoom) { return zoom.start > at; });
    if (next != project_.zooms.end()) {
        // Adding at 4 with the next zoom at 6 gives an end of 5.95 instead of 7. With the next
        // zoom at 4.3 the end is 4.25, and the length test below refuses it.
        end = std::min(end, next->start - kZoomClearanceSeconds);
    }
    // The end is exclusive: a zoom from 2 to 5 blocks 4.9 but not 5. Testing this before the
    // length gives the user the message that fits.
    const bool covered = std::any_of(project_.zooms.begin(), project_.zooms.end(),
                                     [at](const ZoomSegment& zoom) { return zoom.start <= at && at < zoom.end; });
    if (covered) {
        flash(QStringLiteral("There is already a zoom here"));
        return;
    }
    if (end - at <= kShortestNewZoomSeconds) {
        flash(QStringLiteral("No room for a zoom before the next one"));
        return;
    }
    ZoomSegment zoom(at, end, scale.value_or(project_.autoZoom.intensity), FollowCursorFocus{});
    zoom.easeIn = 0.6;
    zoom.easeOut = 0.6;
    zoom.isAuto = false;
    edit(std::nullopt, [&zoom](Project& project) {
        project.zooms.push_back(zoom);
        std::stable_sort(project.zooms.begin(), project.zooms.end(),
                         [](const ZoomSegment& a, const ZoomSegment& b) { return a.start < b.start; });
    });
    // The list holds a copy with the same id, so the local zoom still names the added item.
    setSelection(ZoomSelection{zoom.id});
    setInspectorTab(InspectorTab::zoom);
}

// Works in two steps: the first call adds a marker without length and remembers its time, and the
// next call sets that marker's duration instead of adding another.
void EditorModel::addMarker(double at, std::optional<QString> tag)
{
    const auto matchesPending = [](double start) {
        return [start](const Marker& marker) { return std::abs(marker.time - start) <= kPendingMarkerMatchSeconds; };
    };
    // The remembered marker may have been deleted or nudged since. If no marker lies within 1 ms
    // of the remembered time, the start is dropped and this call adds a new marker.
    if (pendingMarkerStart_ &&
        std::none_of(project_.markers.begin(), project_.markers.end(), matchesPending(*pendingMarkerStart_))) {
        setPendingMarkerStart(std::nullopt);
    }
    if (const std::optional<double> start = pendingMarkerStart_) {
        edit(std::nullopt, [&](Project& project) {
            // Searched from the back because the stable sort puts the newest of several markers at
            // the same time last.
            const auto found = std::find_if(project.markers.rbegin(), project.markers.rend(), matchesPending(*start));
            if (found != project.markers.rend()) {
                // With a start of 5, ending at 8 gives 3 s. Ending at 4 gives 0 instead of a
                // negative length.
                found->duration = std::max(at - *start, 0.0);
            }
        });
        setPendingMarkerStart(std::nullopt);
        flash(QStringLiteral("Marker range set"));
        return;
    }
    const Marker marker(at, 0, std::move(tag));
    edit(std::nullopt, [&marker](Project& project) {
        project.markers.push_back(marker);
        std::stable_sort(project.markers.begin(), project.markers.end(),
                         [](const Marker& a, const Marker& b) { return a.time < b.time; });
    });
    setPendingMarkerStart(at);
    setSelection(MarkerSelection{marker.id});
    flash(QStringLiteral("Marker added — press M again to end the range"));
}

void EditorModel::addScene(double at, CameraScene::Layout layout)
{
    // Pulls a late start back so that the shortest scene still fits: in a 10 s video, 9.9 becomes
    // 9.7. A video shorter than 0.3 s gives 0, and the length test below then refuses the scene.
    const double start = std::min(std::max(duration_ - kShortestNewSceneSeconds, 0.0), std::max(at, 0.0));
    const auto playing = std::find_if(project_.scenes.begin(), project_.scenes.end(),
                                      [start](const CameraScene& scene) { return scene.isActive(start); });
    // A scene that already covers this time is selected and keeps its layout; the layout passed in
    // is not applied.
    if (playing != project_.scenes.end()) {
        setSelection(SceneSelection{playing->id});
        setInspectorTab(InspectorTab::camera);
        return;
    }
    double next = duration_;
    // Goes through the whole list for the nearest later start, so this search does not rely on the
    // order.
    for (const CameraScene& scene : project_.scenes) {
        if (scene.start > start) {
            next = std::min(next, scene.start);
        }
    }
    const double end = std::min({start + kNewSceneSeconds, next, duration_});
    if (end - start < kShortestNewSceneSeconds) {
        flash(QStringLiteral("No room for a scene here"));
        return;
    }
    const CameraScene scene(start, end, layout);
    edit(std::nullopt, [&scene](Project& project) {
        project.scenes.push_back(scene);
        std::stable_sort(project.scenes.begin(), project.scenes.end(),
                         [](const CameraScene& a, const CameraScene& b) { return a.start < b.start; });
    });
    setSelection(SceneSelection{scene.id});
    setInspectorTab(InspectorTab::camera);
}

// Unlike addScene, this changes the layout of a scene already playing at the playhead, and it
// leaves the selection and the inspector tab alone.
void EditorModel::setSceneAtPlayhead(CameraScene::Layout layout)
{
    const double at = currentTime_;
    const auto playing = std::find_if(project_.scenes.begin(), project_.scenes.end(),
                                      [at](const CameraScene& scene) { return scene.isActive(at); });
    if (playing != project_.scenes.end()) {
        // The edit works on the Project it is handed, so the scene is passed by position and not
        // as an iterator into project_.
        const auto index = std::distance(project_.scenes.begin(), playing);
        edit(std::nullopt,
             [index, layout](Project& project) { project.scenes[static_cast<std::size_t>(index)].layout = layout; });
        return;
    }
    const auto next = std::find_if(project_.scenes.begin(), project_.scenes.end(),
                                   [at](const CameraScene& scene) { return scene.start > at; });
    // From 4 s, a next scene at 7 gives a scene from 4 to 7. With none after it in a 12 s video,
    // the scene runs from 4 to 9.
    const double limit = next == project_.scenes.end() ? duration_ : next->start;
    const CameraScene scene(at, std::min(at + kSceneAtPlayheadSeconds, limit), layout);
    edit(std::nullopt, [&scene](Project& project) {
        project.scenes.push_back(scene);
        std::stable_sort(project.scenes.begin(), project.scenes.end(),
                         [](const CameraScene& a, const CameraScene& b) { return a.start < b.start; });
    });
}

void EditorModel::addOverlay(Overlay::Kind kind)
{
    // The text box is centred on (0.5, 0.5), the box for other kinds on (0.5, 0.45).
    const QRectF rect = kind == Overlay::Kind::text ? QRectF(0.25, 0.42, 0.5, 0.16) : QRectF(0.3, 0.3, 0.4, 0.3);
    const Overlay overlay(kind, currentTime_, std::min(currentTime_ + kNewOverlaySeconds, duration_), rect);
    edit(std::nullopt, [&overlay](Project& project) { project.overlays.push_back(overlay); });
    setSelection(OverlaySelection{overlay.id});
}

// Negative frames move the item earlier. Limits shorten the step or reduce it to nothing; they do
// not refuse the nudge.
void EditorModel::nudge(int frames)
{
    const double delta = frames * kFrameSeconds;
    const double duration = duration_;
    if (const auto* clips = std::get_if<ClipsSelection>(&selection_)) {
        const QSet<QUuid> ids = clips->ids;
        const std::optional<double> recordingSeconds =
            project_.recording ? std::optional<double>(project_.recording->duration) : std::nullopt;
        edit(kNudgeLabel, [&](Project& project) {
            for (Clip& clip : project.clips) {
                if (!ids.contains(clip.id)) {
                    continue;
                }
                // A clip nudge slides the clip's source range and keeps that range's length. In a
                // 60 s recording, a source of 50 to 58 nudged by 5 moves by 2 to 52 to 60. Without
                // a recording the limit is the clip's own end, so it can only slide back.
                const double limit = recordingSeconds.value_or(clip.sourceEnd);
                const double shift = std::max(std::min(limit - clip.sourceEnd, delta), -clip.sourceStart);
                clip.sourceStart += shift;
                clip.sourceEnd += shift;
            }
        });
    } else if (const auto* zoom = std::get_if<ZoomSelection>(&selection_)) {
        edit(kNudgeLabel, [&](Project& project) {
            if (ZoomSegment* found = timelineItemWithID(project.zooms, zoom->id)) {
                nudgeTimedItem(*found, delta, duration);
                // A zoom moved by hand no longer counts as automatic.
                found->isAuto = false;
            }
        });
    } else if (const auto* overlay = std::get_if<OverlaySelection>(&selection_)) {
        edit(kNudgeLabel, [&](Project& project) {
            if (Overlay* found = timelineItemWithID(project.overlays, overlay->id)) {
                nudgeTimedItem(*found, delta, duration);
            }
        });
    } else if (const auto* scene = std::get_if<SceneSelection>(&selection_)) {
        edit(kNudgeLabel, [&](Project& project) {
            if (CameraScene* found = timelineItemWithID(project.scenes, scene->id)) {
                nudgeTimedItem(*found, delta, duration);
            }
        });
    } else if (const auto* marker = std::get_if<MarkerSelection>(&selection_)) {
        edit(kNudgeLabel, [&](Project& project) {
            if (Marker* found = timelineItemWithID(project.markers, marker->id)) {
                // The whole range has to stay inside the video: a 2 s marker in a 10 s video stops
                // at 8.
                found->time = std::min(std::max(found->time + delta, 0.0), duration - found->duration);
            }
        });
    } else {
        // Reached with a caption selected as well as with nothing selected.
        flash(QStringLiteral("Select a clip, zoom, text, scene or marker to nudge it"));
    }
}

} // namespace vorlen
