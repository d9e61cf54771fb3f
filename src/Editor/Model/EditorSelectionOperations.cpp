/*
 * Carries out clicks, deletion and duplication on the timeline's selection. The operations branch
 * on the alternative held by selection_, look the item up by id in project_, and change the
 * project through edit(). Refusals return before edit(), so the project stays as it was. A delete
 * takes one of two routes: a ripple cut, which also takes the item's time range out of the video,
 * or a plain removal from the item's list. Afterwards the selection is cleared, or set to the new
 * copy.
 */
#include "Agent/Framework/AgentEdits.h"
#include "Editor/Model/EditorModel.h"

#include <algorithm>
#include <cmath>

namespace vorlen {

namespace {

// The pointer leads into the vector itself, so it holds only until that vector changes. Null means
// that no item has the id.
template <class Item> const Item* editorItemWithID(const std::vector<Item>& items, const QUuid& id)
{
    const auto found = std::find_if(items.begin(), items.end(), [&id](const Item& item) { return item.id == id; });
    return found == items.end() ? nullptr : &*found;
}

template <class Item> void removeEditorItems(std::vector<Item>& items, const QUuid& id)
{
    std::erase_if(items, [&id](const Item& item) { return item.id == id; });
}

// Removes every item with the selected id from the list the selection names.
void removeSelectedItem(Project& project, const EditorSelection& selection)
{
    // A clip selection or an empty one matches no branch and leaves the project as it is; clips go
    // through deleteClips, which has its own limits.
    if (const auto* zoom = std::get_if<ZoomSelection>(&selection)) {
        removeEditorItems(project.zooms, zoom->id);
    } else if (const auto* marker = std::get_if<MarkerSelection>(&selection)) {
        removeEditorItems(project.markers, marker->id);
    } else if (const auto* overlay = std::get_if<OverlaySelection>(&selection)) {
        removeEditorItems(project.overlays, overlay->id);
    } else if (const auto* caption = std::get_if<CaptionSelection>(&selection)) {
        removeEditorItems(project.captions.segments, caption->id);
    } else if (const auto* scene = std::get_if<SceneSelection>(&selection)) {
        removeEditorItems(project.scenes, scene->id);
    }
}

} // namespace

void EditorModel::clickClip(const QUuid& id, double seconds, bool toggle)
{
    const auto* clips = std::get_if<ClipsSelection>(&selection_);
    // Toggling needs an existing clip selection. With a zoom selected, for example, a toggling
    // click still replaces the selection with this one clip.
    if (toggle && clips) {
        QSet<QUuid> ids = clips->ids;
        // remove() tells whether the id was there: from {A, B}, a click on B gives {A} and a click
        // on C gives {A, B, C}. Toggling off the last clip leaves an empty ClipsSelection, not
        // std::monostate.
        if (!ids.remove(id)) {
            ids.insert(id);
        }
        setSelection(ClipsSelection{ids});
    } else {
        setSelection(ClipsSelection{{id}});
    }
    seek(seconds, true);
}

// Gives the time that a ripple delete cuts. There is none for clips, captions, a marker without a
// length, a redaction overlay or an id that is no longer in its list; deleteSelection then goes on
// to the plain removal.
std::optional<TimeRange> EditorModel::selectedRange() const
{
    if (const auto* zoom = std::get_if<ZoomSelection>(&selection_)) {
        if (const ZoomSegment* found = editorItemWithID(project_.zooms, zoom->id)) {
            return TimeRange{found->start, found->end};
        }
    } else if (const auto* marker = std::get_if<MarkerSelection>(&selection_)) {
        const auto found = std::find_if(project_.markers.begin(), project_.markers.end(),
                                        [&](const Marker& item) { return item.id == marker->id && item.duration > 0; });
        if (found != project_.markers.end()) {
            return TimeRange{found->time, found->time + found->duration};
        }
    } else if (const auto* overlay = std::get_if<OverlaySelection>(&selection_)) {
        const auto found = std::find_if(project_.overlays.begin(), project_.overlays.end(),
                                        [&](const Overlay& item) { return item.id == overlay->id && !item.redaction; });
        if (found != project_.overlays.end()) {
            return TimeRange{found->start, found->end};
        }
    } else if (const auto* scene = std::get_if<SceneSelection>(&selection_)) {
        if (const CameraScene* found = editorItemWithID(project_.scenes, scene->id)) {
            return TimeRange{found->start, found->end};
        }
    }
    return std::nullopt;
}

void EditorModel::deleteSelection(bool ripple)
{
    const std::optional<TimeRange> range = ripple ? selectedRange() : std::nullopt;
    // A range of 0.05 s or less is not cut: an item from 4.00 to 4.04 is just removed further
    // down.
    if (range && range->upper - range->lower > 0.05) {
        const double length = range->upper - range->lower;
        // In a 10 s video a cut of 9.95 s is refused and one of 9.8 s goes ahead.
        if (length >= duration_ - 0.1) {
            flash(QStringLiteral("Can't cut the whole video"));
            return;
        }
        // Copied so that the removal works from this selection whatever happens to selection_
        // during the edit.
        const EditorSelection selected = selection_;
        edit(std::nullopt, [&](Project& project) {
            // The item is removed before the cut, and both happen inside one edit() call, so they
            // form a single change to the project.
            removeSelectedItem(project, selected);
            (void)agentCut(project, range->lower, range->upper);
        });
        setSelection(std::monostate{});
        seek(range->lower, true);
        // The fraction is dropped and the seconds are padded to two digits: 75.9 s reads 1:15 and
        // 5.2 s reads 0:05.
        const auto seconds = static_cast<long long>(length);
        flash(
            QStringLiteral("Cut %1:%2 out of the video").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0')));
        return;
    }
    if (const auto* clips = std::get_if<ClipsSelection>(&selection_)) {
        deleteClips(clips->ids);
        return;
    }
    // With nothing selected, the clip under the playhead is the target, provided that at least one
    // other clip remains.
    if (std::holds_alternative<std::monostate>(selection_)) {
        const std::optional<PlacedClip> under = project_.placedClip(currentTime_);
        if (under && project_.clips.size() >= 2) {
            deleteClips({under->clip.id});
            return;
        }
        flash(QStringLiteral("Select a clip, zoom or text on the timeline to delete it"));
    } else {
        const EditorSelection selected = selection_;
        edit(std::nullopt, [&selected](Project& project) { removeSelectedItem(project, selected); });
    }
    setSelection(std::monostate{});
}

void EditorModel::deleteClips(const QSet<QUuid>& ids)
{
    // Only the counts are compared: of three clips, two can go but not three. An empty set is
    // turned away here too.
    if (ids.isEmpty() || static_cast<std::size_t>(ids.size()) >= project_.clips.size()) {
        flash(QStringLiteral("Can't delete every clip"));
        return;
    }
    const bool carry = groupedEditing_;
    edit(std::nullopt, [&ids, carry](Project& project) { project.deleteClips(ids, carry); });
    setSelection(std::monostate{});
}

void EditorModel::duplicateSelection()
{
    if (const auto* selected = std::get_if<ZoomSelection>(&selection_)) {
        const ZoomSegment* source = editorItemWithID(project_.zooms, selected->id);
        if (!source) {
            return;
        }
        ZoomSegment copy = *source;
        copy.id = QUuid::createUuid();
        // The copy counts as placed by hand, as do zooms that were added or nudged.
        copy.isAuto = false;
        copy.start = source->end + 0.2;
        // Becomes the earliest start among the zooms that begin after the source, or stays at the
        // end of the video.
        double limit = duration_;
        for (const ZoomSegment& other : project_.zooms) {
            if (other.id != source->id && other.start > source->start) {
                limit = std::min(limit, other.start);
            }
        }
        // With a source from 2 to 5 and the next zoom at 7, the copy starts at 5.2 and ends at
        // min(8.2, 6.95), so it lasts 1.75 s instead of 3. With the next zoom at 5.5 it would end
        // at 5.45, and 0.25 s is too short to keep.
        copy.end = std::min({copy.start + (source->end - source->start), limit - 0.05, duration_});
        if (copy.end - copy.start <= 0.3) {
            flash(QStringLiteral("No room after this zoom to duplicate it"));
            return;
        }
        edit(std::nullopt, [&copy](Project& project) {
            project.zooms.push_back(copy);
            // Keeps the zooms ordered by start, which addZoom needs to find the next one.
            std::stable_sort(project.zooms.begin(), project.zooms.end(),
                             [](const ZoomSegment& a, const ZoomSegment& b) { return a.start < b.start; });
        });
        setSelection(ZoomSelection{copy.id});
        return;
    }
    if (const auto* selected = std::get_if<OverlaySelection>(&selection_)) {
        const Overlay* source = editorItemWithID(project_.overlays, selected->id);
        if (!source) {
            return;
        }
        Overlay copy = *source;
        copy.id = QUuid::createUuid();
        copy.start = source->end;
        // Only the end of the video limits an overlay copy; other overlays may overlap it. In a 12
        // s video, a source from 8 to 11 gives a copy from 11 to 12.
        copy.end = std::min(source->end + (source->end - source->start), duration_);
        if (copy.end - copy.start <= 0.1) {
            flash(QStringLiteral("No room after it to duplicate"));
            return;
        }
        edit(std::nullopt, [&copy](Project& project) { project.overlays.push_back(copy); });
        setSelection(OverlaySelection{copy.id});
        return;
    }
    flash(QStringLiteral("Duplicate works on zooms and text — select one first"));
}

} // namespace vorlen
