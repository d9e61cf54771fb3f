#include "Core/Settings/Prefs.h"
#include "Editor/Model/EditorModel.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace vorlen {

namespace {

// The latest time before the playhead (more than the edge tolerance away), or none.
std::optional<double> commandTimeBefore(const std::vector<double>& times, double playhead)
{
    for (auto it = times.rbegin(); it != times.rend(); ++it) {
        if (*it < playhead - EditorModel::kEdgeToleranceSeconds) {
            return *it;
        }
    }
    return std::nullopt;
}

std::optional<double> commandTimeAfter(const std::vector<double>& times, double playhead)
{
    for (const double time : times) {
        if (time > playhead + EditorModel::kEdgeToleranceSeconds) {
            return time;
        }
    }
    return std::nullopt;
}

std::vector<double> commandZoomEdges(const Project& project)
{
    std::vector<double> edges;
    for (const ZoomSegment& zoom : project.zooms) {
        edges.push_back(zoom.start);
        edges.push_back(zoom.end);
    }
    std::sort(edges.begin(), edges.end());
    return edges;
}

std::vector<double> commandMarkerBoundaries(const Project& project)
{
    std::vector<double> boundaries;
    for (const Marker& marker : project.markers) {
        boundaries.push_back(marker.time);
        boundaries.push_back(marker.time + marker.duration);
    }
    std::sort(boundaries.begin(), boundaries.end());
    return boundaries;
}

double clampedPixelsPerSecond(double pixels)
{
    return std::min(std::max(pixels, EditorModel::kMinPixelsPerSecond), EditorModel::kMaxPixelsPerSecond);
}

} // namespace

void EditorModel::perform(EditorCommand command)
{
    const double playhead = currentTime_;
    const auto seekOrSay = [this](std::optional<double> time, const QString& refusal) {
        if (time) {
            seek(*time, true);
        } else {
            flash(refusal);
        }
    };

    switch (command) {
    case EditorCommand::playPause:
        togglePlay();
        return;
    case EditorCommand::stepBack:
        step(-1);
        return;
    case EditorCommand::stepForward:
        step(1);
        return;
    case EditorCommand::jumpStart:
        player_->pause();
        seek(0, true);
        return;
    case EditorCommand::jumpEnd:
        player_->pause();
        seek(duration_, true);
        return;
    case EditorCommand::prevEdit:
        seekOrSay(commandTimeBefore(project_.editPoints(), playhead), QStringLiteral("No earlier edit point"));
        return;
    case EditorCommand::nextEdit:
        seekOrSay(commandTimeAfter(project_.editPoints(), playhead), QStringLiteral("No later edit point"));
        return;
    case EditorCommand::commandPalette:
        setShowCommandPalette(true);
        return;
    case EditorCommand::split:
        clips_.split(playhead);
        return;
    case EditorCommand::toggleBlade:
        setTool(tool_ == TimelineTool::blade ? TimelineTool::select : TimelineTool::blade);
        return;
    case EditorCommand::arrowTool:
        setTool(TimelineTool::select);
        return;
    case EditorCommand::cancelBlade:
    case EditorCommand::cancelMarker:
        setTool(TimelineTool::select);
        setPendingMarkerStart(std::nullopt);
        return;
    case EditorCommand::trimStart:
        edit(std::nullopt, [playhead](Project& project) { project.trimStart(playhead); });
        return;
    case EditorCommand::trimEnd:
        edit(std::nullopt, [playhead](Project& project) { project.trimEnd(playhead); });
        return;
    case EditorCommand::trimProject: {
        const std::optional<double> in = project_.inPoint;
        const std::optional<double> out = project_.outPoint;
        if (!in || !out) {
            flash(QStringLiteral("Set In and Out points first"));
            return;
        }
        edit(std::nullopt, [in, out](Project& project) { project.trimProject(*in, *out); });
        return;
    }
    case EditorCommand::nudgeLeft:
        selected_.nudge(-1);
        return;
    case EditorCommand::nudgeRight:
        selected_.nudge(1);
        return;
    case EditorCommand::freezeFrame:
        edit(std::nullopt, [playhead](Project& project) { project.insertFreezeFrame(playhead, kFreezeSeconds); });
        flash(QStringLiteral("Freeze frame added"));
        return;
    case EditorCommand::insertMedia:
    case EditorCommand::importToTimeline:
        importMediaToTimeline();
        return;
    case EditorCommand::prevKeyframe:
        seekOrSay(commandTimeBefore(commandZoomEdges(project_), playhead),
                  QStringLiteral("No zoom edge before the playhead"));
        return;
    case EditorCommand::nextKeyframe:
        seekOrSay(commandTimeAfter(commandZoomEdges(project_), playhead),
                  QStringLiteral("No zoom edge after the playhead"));
        return;
    case EditorCommand::addKeyframe:
        zooms_.addZoom(playhead, std::nullopt);
        return;
    case EditorCommand::toggleAnimationEditor:
        setInspectorTab(InspectorTab::zoom);
        if (!showInspector_ || layoutPreset_ == 3) {
            applyLayout(1);
            setShowInspector(true);
        }
        return;
    case EditorCommand::deleteKeyframe:
        if (std::holds_alternative<ZoomSelection>(selection_)) {
            selected_.remove(false);
        } else {
            flash(QStringLiteral("Select a zoom to delete it"));
        }
        return;
    case EditorCommand::deleteSelection:
        selected_.remove(false);
        return;
    case EditorCommand::rippleDelete:
        selected_.remove(true);
        return;
    case EditorCommand::selectAll:
        clips_.selectAll();
        return;
    case EditorCommand::deselectAll:
        setSelection(std::monostate{});
        return;
    case EditorCommand::duplicateOverlays:
        selected_.duplicate();
        return;
    case EditorCommand::toggleSnapping:
        setSnapping(!snapping_);
        flash(snapping_ ? QStringLiteral("Snapping on") : QStringLiteral("Snapping off"));
        return;
    case EditorCommand::toggleGrouped:
        setGroupedEditing(!groupedEditing_);
        flash(groupedEditing_ ? QStringLiteral("Grouped editing on — zooms, text and markers move with clip edits")
                              : QStringLiteral("Grouped editing off — zooms, text and markers stay where they are"));
        return;
    case EditorCommand::addText:
        overlays_.addOverlay(Overlay::Kind::text);
        return;
    case EditorCommand::addAnnotation:
        overlays_.addOverlay(Overlay::Kind::highlight);
        return;
    case EditorCommand::addBlur:
        overlays_.addOverlay(Overlay::Kind::blur);
        return;
    case EditorCommand::deleteMarker:
        if (std::holds_alternative<MarkerSelection>(selection_)) {
            selected_.remove(false);
        } else {
            flash(QStringLiteral("Select a marker to delete it"));
        }
        return;
    case EditorCommand::setIn:
        edit(std::nullopt, [playhead](Project& project) {
            project.inPoint = playhead;
            if (project.outPoint && *project.outPoint <= playhead) {
                project.outPoint.reset();
            }
        });
        return;
    case EditorCommand::setOut:
        edit(std::nullopt, [playhead](Project& project) {
            project.outPoint = playhead;
            if (project.inPoint && *project.inPoint >= playhead) {
                project.inPoint.reset();
            }
        });
        return;
    case EditorCommand::goToIn:
        seekOrSay(project_.inPoint, QStringLiteral("No In point — press I to set one"));
        return;
    case EditorCommand::goToOut:
        seekOrSay(project_.outPoint, QStringLiteral("No Out point — press O to set one"));
        return;
    case EditorCommand::clearInOut:
        edit(std::nullopt, [](Project& project) {
            project.inPoint.reset();
            project.outPoint.reset();
        });
        return;
    case EditorCommand::addMarker:
    case EditorCommand::startEndMarker:
        markers_.addMarker(playhead, std::nullopt);
        return;
    case EditorCommand::prevMarker:
        seekOrSay(commandTimeBefore(commandMarkerBoundaries(project_), playhead),
                  QStringLiteral("No marker before the playhead"));
        return;
    case EditorCommand::nextMarker:
        seekOrSay(commandTimeAfter(commandMarkerBoundaries(project_), playhead),
                  QStringLiteral("No marker after the playhead"));
        return;
    case EditorCommand::zoomIn:
    case EditorCommand::zoomTimelineIn:
        setPixelsPerSecond(clampedPixelsPerSecond(pixelsPerSecond_ * kTimelineZoomFactor));
        return;
    case EditorCommand::zoomOut:
    case EditorCommand::zoomTimelineOut:
        setPixelsPerSecond(clampedPixelsPerSecond(pixelsPerSecond_ / kTimelineZoomFactor));
        return;
    case EditorCommand::fitToView:
        requestFitTimeline();
        return;
    case EditorCommand::preview100:
        setPreviewZoom(1.0);
        return;
    case EditorCommand::zoomPreviewIn:
        setPreviewZoom(std::min(previewZoom_.value_or(previewFitScale_) * kPreviewZoomFactor, kMaxPreviewZoom));
        return;
    case EditorCommand::zoomPreviewOut:
        setPreviewZoom(std::max(previewZoom_.value_or(previewFitScale_) / kPreviewZoomFactor, kMinPreviewZoom));
        return;
    case EditorCommand::fitPreview:
        setPreviewZoom(std::nullopt);
        return;
    case EditorCommand::toggleResourcePanel:
        if (layoutPreset_ == 3) {
            applyLayout(1);
            setShowAssets(true);
        } else {
            setShowAssets(!showAssets_);
        }
        return;
    case EditorCommand::layout1:
    case EditorCommand::layout2:
    case EditorCommand::layout3:
    case EditorCommand::layout4:
    case EditorCommand::layout5:
        applyLayout(1 + static_cast<int>(EditorCommand::Case(command)) - static_cast<int>(EditorCommand::layout1));
        return;
    case EditorCommand::resetLayout:
        applyLayout(1);
        setShowInspector(true);
        return;
    case EditorCommand::maximizePanel:
        applyLayout(layoutPreset_ == 3 ? 1 : 3);
        return;
    case EditorCommand::export_:
        setExportToNLE(false);
        setShowExport(true);
        return;
    case EditorCommand::exportNLE:
        setExportToNLE(true);
        setShowExport(true);
        return;
    case EditorCommand::undo:
        undo();
        return;
    case EditorCommand::redo:
        redo();
        return;
    }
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
