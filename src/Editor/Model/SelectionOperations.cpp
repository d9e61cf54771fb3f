/*
 * Deletes, duplicates or nudges whatever the model has selected. Each operation reads the
 * selection variant from the model, lets its type pick the project list, and finds the item there
 * by id. Changes to the document go through the model's edit() or are handed to its clip, zoom and
 * overlay operations. range() also tells remove() whether a ripple delete has a stretch of video
 * to cut.
 */
#include "Editor/Model/SelectionOperations.h"

#include "Agent/Framework/AgentEdits.h"
#include "Editor/Model/EditorModel.h"

#include <algorithm>
#include <cmath>

namespace vorlen {

namespace {

// Passed with the edits of nudge(); the edits in remove() pass std::nullopt instead.
const QString kNudgeLabel = QStringLiteral("nudge");

// Gives the first match, or nullptr when the id is no longer in the list. The pointer goes into
// the vector, so it holds only until items are added, removed or reordered.
template <class Item> const Item* selectedItemWithID(const std::vector<Item>& items, const QUuid& id)
{
    const auto found = std::find_if(items.begin(), items.end(), [&id](const Item& item) { return item.id == id; });
    return found == items.end() ? nullptr : &*found;
}

// Mutable twin of the overload above, chosen when nudge() looks an item up in the project that
// edit() hands it.
template <class Item> Item* selectedItemWithID(std::vector<Item>& items, const QUuid& id)
{
    const auto found = std::find_if(items.begin(), items.end(), [&id](const Item& item) { return item.id == id; });
    return found == items.end() ? nullptr : &*found;
}

template <class Item> void removeSelectedItems(std::vector<Item>& items, const QUuid& id)
{
    std::erase_if(items, [&id](const Item& item) { return item.id == id; });
}

// Removes every item with the selected id from the list the selection names.
void removeSelectedItem(Project& project, const EditorSelection& selection)
{
    // A clip selection or an empty one matches no branch and leaves the project as it is; remove()
    // handles those two itself.
    if (const auto* zoom = std::get_if<ZoomSelection>(&selection)) {
        removeSelectedItems(project.zooms, zoom->id);
    } else if (const auto* marker = std::get_if<MarkerSelection>(&selection)) {
        removeSelectedItems(project.markers, marker->id);
    } else if (const auto* overlay = std::get_if<OverlaySelection>(&selection)) {
        removeSelectedItems(project.overlays, overlay->id);
    } else if (const auto* caption = std::get_if<CaptionSelection>(&selection)) {
        project.captions.segments.removeIf([&caption](const CaptionSegment& line) { return line.id == caption->id; });
    } else if (const auto* scene = std::get_if<SceneSelection>(&selection)) {
        removeSelectedItems(project.scenes, scene->id);
    }
}

// Moves [start, end] by `delta`, keeping it inside [0, duration] with its length.
template <class Item> void nudgeTimedItem(Item& item, double delta, double duration)
{
    // The shift is limited before it is applied, so both edges move by the same amount. With an
    // item at 1 to 4 and a delta of -2, the shift becomes -1 and the item lands on 0 to 3; at 6.5
    // to 9.5 in a 10 s video, a delta of 1 becomes 0.5.
    const double shift = std::min(std::max(delta, -item.start), duration - item.end);
    item.start += shift;
    item.end += shift;
}

} // namespace

// Captions, clips and an empty selection have no branch here and give std::nullopt, as does an id
// that is not found. A ripple delete of a caption therefore removes only the caption line.
std::optional<TimeRange> SelectionOperations::range() const
{
    const Project& project = model_.project();
    const EditorSelection& selection = model_.selection();
    if (const auto* zoom = std::get_if<ZoomSelection>(&selection)) {
        if (const ZoomSegment* found = selectedItemWithID(project.zooms, zoom->id)) {
            return TimeRange{found->start, found->end};
        }
    } else if (const auto* marker = std::get_if<MarkerSelection>(&selection)) {
        // A marker without a duration is a point with nothing to cut, so it counts as not found.
        const auto found = std::find_if(project.markers.begin(), project.markers.end(),
                                        [&](const Marker& item) { return item.id == marker->id && item.duration > 0; });
        if (found != project.markers.end()) {
            return TimeRange{found->time, found->time + found->duration};
        }
    } else if (const auto* overlay = std::get_if<OverlaySelection>(&selection)) {
        // Masks are left out, so a ripple delete of one removes the mask and keeps the video
        // beneath it.
        const auto found = std::find_if(project.overlays.begin(), project.overlays.end(),
                                        [&](const Overlay& item) { return item.id == overlay->id && !item.redaction; });
        if (found != project.overlays.end()) {
            return TimeRange{found->start, found->end};
        }
    } else if (const auto* scene = std::get_if<SceneSelection>(&selection)) {
        if (const CameraScene* found = selectedItemWithID(project.scenes, scene->id)) {
            return TimeRange{found->start, found->end};
        }
    }
    return std::nullopt;
}

void SelectionOperations::remove(bool ripple)
{
    // Without a cut, or with one of 0.05 s or less, the code goes on to the plain delete below.
    const std::optional<TimeRange> cut = ripple ? range() : std::nullopt;
    if (cut && cut->upper - cut->lower > 0.05) {
        const double length = cut->upper - cut->lower;
        // Refused before any edit, so the item and the selection both stay. In a 10 s video a
        // stretch of 9.9 s or more counts as the whole.
        if (length >= model_.duration() - 0.1) {
            model_.flash(QStringLiteral("Can't cut the whole video"));
            return;
        }
        // A copy, because the edit changes the model that the selection belongs to.
        const EditorSelection selected = model_.selection();
        // Removing the item and cutting its stretch share one edit, so a single undo brings both
        // back. The item goes first, while its times still match the project, and the cut then
        // uses the bounds taken beforehand.
        model_.edit(std::nullopt, [&](Project& project) {
            removeSelectedItem(project, selected);
            (void)agentCut(project, cut->lower, cut->upper);
        });
        model_.setSelection(std::monostate{});
        model_.seek(cut->lower, true);
        // The fraction is dropped: 75.9 s becomes 75 and is shown as 1:15, with the seconds padded
        // to two digits.
        const auto seconds = static_cast<long long>(length);
        model_.flash(
            QStringLiteral("Cut %1:%2 out of the video").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0')));
        return;
    }
    const EditorSelection& selection = model_.selection();
    if (const auto* clips = std::get_if<ClipsSelection>(&selection)) {
        // Copied so that deleteClips() does not work from a set inside the selection it may
        // affect.
        const QSet<QUuid> ids = clips->ids;
        model_.clips().deleteClips(ids);
        return;
    }
    if (std::holds_alternative<std::monostate>(selection)) {
        const Project& project = model_.project();
        const std::optional<PlacedClip> under = project.placedClip(model_.currentTime());
        // With a single clip the message below is shown instead, so this shortcut cannot empty the
        // timeline.
        if (under && project.clips.size() >= 2) {
            model_.clips().deleteClips({under->clip.id});
            return;
        }
        model_.flash(QStringLiteral("Select a clip, zoom or text on the timeline to delete it"));
    } else {
        const EditorSelection selected = selection;
        model_.edit(std::nullopt, [&selected](Project& project) { removeSelectedItem(project, selected); });
    }
    model_.setSelection(std::monostate{});
}

void SelectionOperations::duplicate()
{
    // Zooms and overlays have their own duplicate(), which gets only the id; other selections end
    // in the message.
    const EditorSelection& selection = model_.selection();
    if (const auto* zoom = std::get_if<ZoomSelection>(&selection)) {
        model_.zooms().duplicate(zoom->id);
        return;
    }
    if (const auto* overlay = std::get_if<OverlaySelection>(&selection)) {
        model_.overlays().duplicate(overlay->id);
        return;
    }
    model_.flash(QStringLiteral("Duplicate works on zooms and text — select one first"));
}

void SelectionOperations::nudge(int frames)
{
    // Negative frames move towards the start.
    const double delta = frames * EditorModel::kFrameSeconds;
    const double duration = model_.duration();
    const EditorSelection& selection = model_.selection();
    if (const auto* clips = std::get_if<ClipsSelection>(&selection)) {
        const QSet<QUuid> ids = clips->ids;
        const std::optional<RecordingInfo>& recording = model_.project().recording;
        // Taken out as a plain value before the edit, so the lambda does not read the recording
        // through a reference into the project being changed.
        const std::optional<double> recordingSeconds =
            recording ? std::optional<double>(recording->duration) : std::nullopt;
        model_.edit(kNudgeLabel, [&](Project& project) {
            for (Clip& clip : project.clips) {
                if (!ids.contains(clip.id)) {
                    continue;
                }
                // Without a recording the clip's own end is the limit, which leaves no room
                // forwards; such a clip can only slip back towards 0.
                const double limit = recordingSeconds.value_or(clip.sourceEnd);
                // Start and end shift together, so the clip keeps its length and only shows other
                // content. With a source of 2 to 5 in a 5.5 s recording, a delta of 1 is held to
                // 0.5 and one of -3 to -2.
                const double shift = std::max(std::min(limit - clip.sourceEnd, delta), -clip.sourceStart);
                clip.sourceStart += shift;
                clip.sourceEnd += shift;
            }
        });
    } else if (const auto* zoom = std::get_if<ZoomSelection>(&selection)) {
        const QUuid id = zoom->id;
        model_.edit(kNudgeLabel, [&](Project& project) {
            if (ZoomSegment* found = selectedItemWithID(project.zooms, id)) {
                nudgeTimedItem(*found, delta, duration);
                // A zoom moved by hand counts as manual from here on, as after a drag.
                found->isAuto = false;
            }
        });
    } else if (const auto* overlay = std::get_if<OverlaySelection>(&selection)) {
        const QUuid id = overlay->id;
        model_.edit(kNudgeLabel, [&](Project& project) {
            if (Overlay* found = selectedItemWithID(project.overlays, id)) {
                nudgeTimedItem(*found, delta, duration);
            }
        });
    } else if (const auto* scene = std::get_if<SceneSelection>(&selection)) {
        const QUuid id = scene->id;
        model_.edit(kNudgeLabel, [&](Project& project) {
            if (CameraScene* found = selectedItemWithID(project.scenes, id)) {
                nudgeTimedItem(*found, delta, duration);
            }
        });
    } else if (const auto* marker = std::get_if<MarkerSelection>(&selection)) {
        const QUuid id = marker->id;
        model_.edit(kNudgeLabel, [&](Project& project) {
            if (Marker* found = selectedItemWithID(project.markers, id)) {
                // The upper limit leaves room for the marker's own duration: a 5 s marker in a 60
                // s video stops at 55.
                found->time = std::min(std::max(found->time + delta, 0.0), duration - found->duration);
            }
        });
    } else {
        // Reached with nothing selected and also with a caption, which has no nudge.
        model_.flash(QStringLiteral("Select a clip, zoom, text, scene or marker to nudge it"));
    }
}

} // namespace vorlen
