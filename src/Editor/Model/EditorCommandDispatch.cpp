#include "Editor/Model/EditorCommandDispatch.h"

#include "Core/Input/CommandTable.h"
#include "Core/Settings/Prefs.h"
#include "Editor/Model/EditorModel.h"

#include <algorithm>
#include <array>
#include <optional>
#include <variant>
#include <vector>

namespace vorlen {

namespace {

// A time within this of the playhead is not "before" or "after" it.
constexpr double kEdgeToleranceSeconds = 0.01;
constexpr double kFreezeSeconds = 5.0;
constexpr double kTimelineZoomFactor = 1.4;
constexpr double kPreviewZoomFactor = 1.25;
constexpr double kMaxPreviewZoom = 4.0;
constexpr double kMinPreviewZoom = 0.1;

// The latest time before the playhead (more than the edge tolerance away), or none.
std::optional<double> timeBefore(const std::vector<double>& times, double playhead)
{
    for (auto it = times.rbegin(); it != times.rend(); ++it) {
        if (*it < playhead - kEdgeToleranceSeconds) {
            return *it;
        }
    }
    return std::nullopt;
}

std::optional<double> timeAfter(const std::vector<double>& times, double playhead)
{
    for (const double time : times) {
        if (time > playhead + kEdgeToleranceSeconds) {
            return time;
        }
    }
    return std::nullopt;
}

std::vector<double> zoomEdges(const Project& project)
{
    std::vector<double> edges;
    for (const ZoomSegment& zoom : project.zooms) {
        edges.push_back(zoom.start);
        edges.push_back(zoom.end);
    }
    std::sort(edges.begin(), edges.end());
    return edges;
}

std::vector<double> markerBoundaries(const Project& project)
{
    std::vector<double> boundaries;
    for (const Marker& marker : project.markers) {
        boundaries.push_back(marker.time);
        boundaries.push_back(marker.time + marker.duration);
    }
    std::sort(boundaries.begin(), boundaries.end());
    return boundaries;
}

void seekOrSay(EditorModel& model, std::optional<double> time, const QString& refusal)
{
    if (time) {
        model.seek(*time, true);
    } else {
        model.flash(refusal);
    }
}

void jumpTo(EditorModel& model, double seconds)
{
    model.player().pause();
    model.seek(seconds, true);
}

void leaveToolAndMarker(EditorModel& model)
{
    model.setTool(TimelineTool::select);
    model.setPendingMarkerStart(std::nullopt);
}

void trimProjectToInOut(EditorModel& model)
{
    const std::optional<double> in = model.project().inPoint;
    const std::optional<double> out = model.project().outPoint;
    if (!in || !out) {
        model.flash(QStringLiteral("Set In and Out points first"));
        return;
    }
    model.edit(std::nullopt, [in, out](Project& project) { project.trimProject(*in, *out); });
}

void freezeFrameAtPlayhead(EditorModel& model)
{
    const double playhead = model.currentTime();
    model.edit(std::nullopt, [playhead](Project& project) { project.insertFreezeFrame(playhead, kFreezeSeconds); });
    model.flash(QStringLiteral("Freeze frame added"));
}

void showZoomSettings(EditorModel& model)
{
    model.setInspectorTab(InspectorTab::zoom);
    if (!model.showInspector() || model.layoutPreset() == 3) {
        model.applyLayout(1);
        model.setShowInspector(true);
    }
}

// Deletes the selection when it is of the kind `Selected`, else says `refusal`.
template <class Selected> void removeSelected(EditorModel& model, const QString& refusal)
{
    if (std::holds_alternative<Selected>(model.selection())) {
        model.selected().remove(false);
    } else {
        model.flash(refusal);
    }
}

void toggleSnapping(EditorModel& model)
{
    model.setSnapping(!model.snapping());
    model.flash(model.snapping() ? QStringLiteral("Snapping on") : QStringLiteral("Snapping off"));
}

void toggleGrouped(EditorModel& model)
{
    model.setGroupedEditing(!model.groupedEditing());
    model.flash(model.groupedEditing()
                    ? QStringLiteral("Grouped editing on — zooms, text and markers move with clip edits")
                    : QStringLiteral("Grouped editing off — zooms, text and markers stay where they are"));
}

void setInPoint(EditorModel& model)
{
    const double playhead = model.currentTime();
    model.edit(std::nullopt, [playhead](Project& project) {
        project.inPoint = playhead;
        if (project.outPoint && *project.outPoint <= playhead) {
            project.outPoint.reset();
        }
    });
}

void setOutPoint(EditorModel& model)
{
    const double playhead = model.currentTime();
    model.edit(std::nullopt, [playhead](Project& project) {
        project.outPoint = playhead;
        if (project.inPoint && *project.inPoint >= playhead) {
            project.inPoint.reset();
        }
    });
}

void clearInOut(EditorModel& model)
{
    model.edit(std::nullopt, [](Project& project) {
        project.inPoint.reset();
        project.outPoint.reset();
    });
}

double clampedPixelsPerSecond(double pixels)
{
    return std::min(std::max(pixels, EditorModel::kMinPixelsPerSecond), EditorModel::kMaxPixelsPerSecond);
}

void zoomTimelineIn(EditorModel& model)
{
    model.setPixelsPerSecond(clampedPixelsPerSecond(model.pixelsPerSecond() * kTimelineZoomFactor));
}

void zoomTimelineOut(EditorModel& model)
{
    model.setPixelsPerSecond(clampedPixelsPerSecond(model.pixelsPerSecond() / kTimelineZoomFactor));
}

void zoomPreviewIn(EditorModel& model)
{
    model.setPreviewZoom(
        std::min(model.previewZoom().value_or(model.previewFitScale()) * kPreviewZoomFactor, kMaxPreviewZoom));
}

void zoomPreviewOut(EditorModel& model)
{
    model.setPreviewZoom(
        std::max(model.previewZoom().value_or(model.previewFitScale()) / kPreviewZoomFactor, kMinPreviewZoom));
}

void toggleResourcePanel(EditorModel& model)
{
    if (model.layoutPreset() == 3) {
        model.applyLayout(1);
        model.setShowAssets(true);
    } else {
        model.setShowAssets(!model.showAssets());
    }
}

void resetLayout(EditorModel& model)
{
    model.applyLayout(1);
    model.setShowInspector(true);
}

void showExport(EditorModel& model, bool toNLE)
{
    model.setExportToNLE(toNLE);
    model.setShowExport(true);
}

using C = EditorCommand;
using Row = EditorCommandDispatch::Row;

// Rows read the playhead when they run, so a command acts on the moment it is performed.
constexpr std::array kRows = std::to_array<Row>({
    {C::playPause, [](EditorModel& model) { model.togglePlay(); }},
    {C::stepBack, [](EditorModel& model) { model.step(-1); }},
    {C::stepForward, [](EditorModel& model) { model.step(1); }},
    {C::jumpStart, [](EditorModel& model) { jumpTo(model, 0); }},
    {C::jumpEnd, [](EditorModel& model) { jumpTo(model, model.duration()); }},
    {C::prevEdit,
     [](EditorModel& model) {
         seekOrSay(model, timeBefore(model.project().editPoints(), model.currentTime()),
                   QStringLiteral("No earlier edit point"));
     }},
    {C::nextEdit,
     [](EditorModel& model) {
         seekOrSay(model, timeAfter(model.project().editPoints(), model.currentTime()),
                   QStringLiteral("No later edit point"));
     }},
    {C::commandPalette, [](EditorModel& model) { model.setShowCommandPalette(true); }},

    {C::split, [](EditorModel& model) { model.clips().split(model.currentTime()); }},
    {C::toggleBlade,
     [](EditorModel& model) {
         model.setTool(model.tool() == TimelineTool::blade ? TimelineTool::select : TimelineTool::blade);
     }},
    {C::arrowTool, [](EditorModel& model) { model.setTool(TimelineTool::select); }},
    {C::cancelBlade, &leaveToolAndMarker},
    {C::trimStart,
     [](EditorModel& model) {
         const double playhead = model.currentTime();
         model.edit(std::nullopt, [playhead](Project& project) { project.trimStart(playhead); });
     }},
    {C::trimEnd,
     [](EditorModel& model) {
         const double playhead = model.currentTime();
         model.edit(std::nullopt, [playhead](Project& project) { project.trimEnd(playhead); });
     }},
    {C::trimProject, &trimProjectToInOut},
    {C::nudgeLeft, [](EditorModel& model) { model.selected().nudge(-1); }},
    {C::nudgeRight, [](EditorModel& model) { model.selected().nudge(1); }},
    {C::freezeFrame, &freezeFrameAtPlayhead},
    {C::insertMedia, [](EditorModel& model) { model.media().importToTimeline(); }},
    {C::prevKeyframe,
     [](EditorModel& model) {
         seekOrSay(model, timeBefore(zoomEdges(model.project()), model.currentTime()),
                   QStringLiteral("No zoom edge before the playhead"));
     }},
    {C::nextKeyframe,
     [](EditorModel& model) {
         seekOrSay(model, timeAfter(zoomEdges(model.project()), model.currentTime()),
                   QStringLiteral("No zoom edge after the playhead"));
     }},
    {C::addKeyframe, [](EditorModel& model) { model.zooms().addZoom(model.currentTime(), std::nullopt); }},
    {C::toggleAnimationEditor, &showZoomSettings},
    {C::deleteKeyframe,
     [](EditorModel& model) { removeSelected<ZoomSelection>(model, QStringLiteral("Select a zoom to delete it")); }},

    {C::deleteSelection, [](EditorModel& model) { model.selected().remove(false); }},
    {C::rippleDelete, [](EditorModel& model) { model.selected().remove(true); }},
    {C::selectAll, [](EditorModel& model) { model.clips().selectAll(); }},
    {C::deselectAll, [](EditorModel& model) { model.setSelection(std::monostate{}); }},
    {C::duplicateOverlays, [](EditorModel& model) { model.selected().duplicate(); }},

    {C::toggleSnapping, &toggleSnapping},
    {C::toggleGrouped, &toggleGrouped},

    {C::addText, [](EditorModel& model) { model.overlays().addOverlay(Overlay::Kind::text); }},
    {C::addAnnotation, [](EditorModel& model) { model.overlays().addOverlay(Overlay::Kind::highlight); }},
    {C::addBlur, [](EditorModel& model) { model.overlays().addOverlay(Overlay::Kind::blur); }},

    {C::cancelMarker, &leaveToolAndMarker},
    {C::deleteMarker,
     [](EditorModel& model) {
         removeSelected<MarkerSelection>(model, QStringLiteral("Select a marker to delete it"));
     }},
    {C::setIn, &setInPoint},
    {C::setOut, &setOutPoint},
    {C::goToIn,
     [](EditorModel& model) {
         seekOrSay(model, model.project().inPoint, QStringLiteral("No In point — press I to set one"));
     }},
    {C::goToOut,
     [](EditorModel& model) {
         seekOrSay(model, model.project().outPoint, QStringLiteral("No Out point — press O to set one"));
     }},
    {C::clearInOut, &clearInOut},
    {C::addMarker, [](EditorModel& model) { model.markers().addMarker(model.currentTime(), std::nullopt); }},
    {C::startEndMarker, [](EditorModel& model) { model.markers().addMarker(model.currentTime(), std::nullopt); }},
    {C::prevMarker,
     [](EditorModel& model) {
         seekOrSay(model, timeBefore(markerBoundaries(model.project()), model.currentTime()),
                   QStringLiteral("No marker before the playhead"));
     }},
    {C::nextMarker,
     [](EditorModel& model) {
         seekOrSay(model, timeAfter(markerBoundaries(model.project()), model.currentTime()),
                   QStringLiteral("No marker after the playhead"));
     }},

    {C::zoomIn, &zoomTimelineIn},
    {C::zoomOut, &zoomTimelineOut},
    {C::fitToView, [](EditorModel& model) { model.requestFitTimeline(); }},
    {C::zoomTimelineIn, &zoomTimelineIn},
    {C::zoomTimelineOut, &zoomTimelineOut},
    {C::preview100, [](EditorModel& model) { model.setPreviewZoom(1.0); }},
    {C::zoomPreviewIn, &zoomPreviewIn},
    {C::zoomPreviewOut, &zoomPreviewOut},
    {C::fitPreview, [](EditorModel& model) { model.setPreviewZoom(std::nullopt); }},
    {C::toggleResourcePanel, &toggleResourcePanel},
    {C::layout1, [](EditorModel& model) { model.applyLayout(1); }},
    {C::layout2, [](EditorModel& model) { model.applyLayout(2); }},
    {C::layout3, [](EditorModel& model) { model.applyLayout(3); }},
    {C::layout4, [](EditorModel& model) { model.applyLayout(4); }},
    {C::layout5, [](EditorModel& model) { model.applyLayout(5); }},
    {C::resetLayout, &resetLayout},
    {C::maximizePanel, [](EditorModel& model) { model.applyLayout(model.layoutPreset() == 3 ? 1 : 3); }},

    {C::importToTimeline, [](EditorModel& model) { model.media().importToTimeline(); }},
    {C::export_, [](EditorModel& model) { showExport(model, false); }},
    {C::exportNLE, [](EditorModel& model) { showExport(model, true); }},

    {C::undo, [](EditorModel& model) { model.undo(); }},
    {C::redo, [](EditorModel& model) { model.redo(); }},
});

static_assert(kRows.size() == C::redo + 1, "one row per editor command");
static_assert(CommandTable::rowsFollowEnumeration(kRows), "rows in the commands' order");

} // namespace

std::span<const EditorCommandDispatch::Row> EditorCommandDispatch::rows()
{
    return kRows;
}

void EditorModel::perform(EditorCommand command)
{
    CommandTable::rowOf(kRows, command).perform(*this);
}

void EditorModel::applyLayout(int preset)
{
    setLayoutPreset(preset);
    switch (preset) {
    case 2:
    case 3:
    case 5:
        setShowAssets(false);
        setShowAIAgent(false);
        break;
    case 4:
        setShowAssets(false);
        setShowInspector(true);
        break;
    default:
        setShowAssets(true);
        setShowInspector(true);
        break;
    }
    // A preference that cannot be written only means the next window opens on the default layout.
    (void)Prefs::set(Prefs::layoutPreset, preset);
}

} // namespace vorlen
