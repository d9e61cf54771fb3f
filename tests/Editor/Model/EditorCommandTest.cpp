#include "Core/Settings/Prefs.h"
#include "Editor/Model/EditorCommandDispatch.h"
#include "Editor/Model/EditorFixtures.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace vorlen {
namespace {

using editor_fixtures::EditorHarness;
using editor_fixtures::recordedProject;

// Clips at timeline 0–4, 4–8 and 8–10; zooms 2–3 and 6–7; a point marker at 1 and a marker over 5–6.
// Edit points 0, 4, 8, 10; zoom edges 2, 3, 6, 7; marker boundaries 1, 1, 5, 6.
Project commandProject()
{
    Project project = recordedProject(10);
    project.clips = {Clip(0, 4, RecordingSource{}), Clip(4, 8, RecordingSource{}), Clip(8, 10, RecordingSource{})};
    project.zooms = {ZoomSegment(2, 3, 1.5, FollowCursorFocus{}), ZoomSegment(6, 7, 1.5, FollowCursorFocus{})};
    project.markers = {Marker(1, 0, std::nullopt), Marker(5, 1, std::nullopt)};
    return project;
}

using CommandStep = std::function<void(EditorModel&, EditorHarness&)>;

struct CommandCase {
    const char* name;
    EditorCommand command;
    // Runs after the playhead was put at 5 s.
    CommandStep arrange;
    CommandStep expect;
};

void commandSeek(EditorModel& model, double seconds)
{
    model.seek(seconds, true);
}

CommandStep commandPlayheadAt(double seconds)
{
    return [seconds](EditorModel& model, EditorHarness&) { commandSeek(model, seconds); };
}

CommandStep commandExpectTime(double seconds)
{
    return [seconds](EditorModel& model, EditorHarness&) {
        EXPECT_NEAR(model.currentTime(), seconds, 1e-9);
        EXPECT_FALSE(model.canUndo());
    };
}

// A refusal: the message, and nothing changed.
CommandStep commandExpectRefusal(const char* message)
{
    return [message](EditorModel& model, EditorHarness&) {
        EXPECT_EQ(model.statusMessage(), QString::fromUtf8(message));
        EXPECT_EQ(model.project(), *model.projectWhenOpened());
        EXPECT_FALSE(model.canUndo());
    };
}

CommandStep commandExpectLayout(int preset, bool assets, std::optional<bool> inspector, std::optional<bool> agent)
{
    return [=](EditorModel& model, EditorHarness&) {
        EXPECT_EQ(model.layoutPreset(), preset);
        EXPECT_EQ(model.showAssets(), assets);
        if (inspector) {
            EXPECT_EQ(model.showInspector(), *inspector);
        }
        if (agent) {
            EXPECT_EQ(model.showAIAgent(), *agent);
        }
        EXPECT_EQ(Prefs::value(Prefs::layoutPreset), preset);
    };
}

CommandStep commandSelectZoom(int index)
{
    return [index](EditorModel& model, EditorHarness&) {
        model.setSelection(ZoomSelection{model.project().zooms.at(static_cast<std::size_t>(index)).id});
    };
}

CommandStep commandSelectMarker(int index)
{
    return [index](EditorModel& model, EditorHarness&) {
        model.setSelection(MarkerSelection{model.project().markers.at(static_cast<std::size_t>(index)).id});
    };
}

CommandStep commandBladeWithPendingMarker()
{
    return [](EditorModel& model, EditorHarness&) {
        model.setTool(TimelineTool::blade);
        model.setPendingMarkerStart(3);
    };
}

CommandStep commandExpectSelectTool()
{
    return [](EditorModel& model, EditorHarness&) {
        EXPECT_EQ(model.tool(), TimelineTool::select);
        EXPECT_FALSE(model.pendingMarkerStart());
    };
}

CommandStep commandChoosePicture()
{
    return [](EditorModel&, EditorHarness& harness) {
        const QString picture = harness.folder.filePath(QStringLiteral("Chart.png"));
        QImage(4, 4, QImage::Format_RGB32).save(picture);
        harness.dialogs->files = QStringList{picture};
    };
}

CommandStep commandExpectPicture()
{
    return [](EditorModel& model, EditorHarness&) {
        ASSERT_EQ(model.project().overlays.size(), 1u);
        EXPECT_EQ(model.project().overlays[0].kind, Overlay::Kind::image);
        EXPECT_EQ(model.project().media.size(), 1u);
    };
}

CommandStep commandExpectOverlay(Overlay::Kind kind, QRectF rect)
{
    return [kind, rect](EditorModel& model, EditorHarness&) {
        ASSERT_EQ(model.project().overlays.size(), 1u);
        const Overlay& overlay = model.project().overlays[0];
        EXPECT_EQ(overlay.kind, kind);
        EXPECT_DOUBLE_EQ(overlay.start, 5);
        EXPECT_DOUBLE_EQ(overlay.end, 8);
        EXPECT_EQ(overlay.rect.rect(), rect);
        EXPECT_EQ(model.selection(), EditorSelection(OverlaySelection{overlay.id}));
    };
}

CommandStep commandSetInOut(double in, double out)
{
    return [in, out](EditorModel& model, EditorHarness&) {
        commandSeek(model, in);
        model.perform(EditorCommand::setIn);
        commandSeek(model, out);
        model.perform(EditorCommand::setOut);
        commandSeek(model, 5);
    };
}

CommandStep commandExpectPixels(double pixels)
{
    return [pixels](EditorModel& model, EditorHarness&) { EXPECT_NEAR(model.pixelsPerSecond(), pixels, 1e-9); };
}

CommandStep commandPixels(double pixels)
{
    return [pixels](EditorModel& model, EditorHarness&) { model.setPixelsPerSecond(pixels); };
}

CommandStep commandExpectPreviewZoom(std::optional<double> zoom)
{
    return [zoom](EditorModel& model, EditorHarness&) {
        ASSERT_EQ(model.previewZoom().has_value(), zoom.has_value());
        if (zoom) {
            EXPECT_NEAR(*model.previewZoom(), *zoom, 1e-9);
        }
    };
}

CommandStep commandLayout(int preset)
{
    return [preset](EditorModel& model, EditorHarness&) { model.applyLayout(preset); };
}

QUuid commandTokenBefore;

const CommandCase kCommandCases[] = {
    {"playPause", EditorCommand::playPause, nullptr,
     [](EditorModel& model, EditorHarness& harness) {
         EXPECT_EQ(harness.player->playRates.size(), 1u);
         EXPECT_TRUE(model.isPlaying());
     }},
    {"stepBack", EditorCommand::stepBack, nullptr, commandExpectTime(5 - 1.0 / 30)},
    {"stepForward", EditorCommand::stepForward, nullptr, commandExpectTime(5 + 1.0 / 30)},
    {"jumpStart", EditorCommand::jumpStart, nullptr, commandExpectTime(0)},
    // The seek keeps the playhead a millisecond inside the video.
    {"jumpEnd", EditorCommand::jumpEnd, nullptr, commandExpectTime(9.999)},
    {"prevEdit", EditorCommand::prevEdit, nullptr, commandExpectTime(4)},
    // 4 lies within 0.01 s of 4.005, so the point before it is taken.
    {"prevEdit_skipsPointWithinTolerance", EditorCommand::prevEdit, commandPlayheadAt(4.005), commandExpectTime(0)},
    {"prevEdit_noneBefore", EditorCommand::prevEdit, commandPlayheadAt(0), commandExpectRefusal("No earlier edit point")},
    {"nextEdit", EditorCommand::nextEdit, nullptr, commandExpectTime(8)},
    {"nextEdit_noneAfter", EditorCommand::nextEdit, commandPlayheadAt(9.995), commandExpectRefusal("No later edit point")},
    {"commandPalette", EditorCommand::commandPalette, nullptr,
     [](EditorModel& model, EditorHarness&) { EXPECT_TRUE(model.showCommandPalette()); }},
    {"split", EditorCommand::split, commandPlayheadAt(5.5),
     [](EditorModel& model, EditorHarness&) {
         EXPECT_EQ(model.project().clips.size(), 4u);
         EXPECT_EQ(model.statusMessage(), QStringLiteral("Split at 0:05.50"));
         EXPECT_EQ(model.history().undoCount(), 1u);
     }},
    {"split_atClipEdge", EditorCommand::split, commandPlayheadAt(4.01),
     commandExpectRefusal("Can't split here — move the playhead off the clip's edge")},
    {"toggleBlade", EditorCommand::toggleBlade, nullptr,
     [](EditorModel& model, EditorHarness&) { EXPECT_EQ(model.tool(), TimelineTool::blade); }},
    {"toggleBlade_back", EditorCommand::toggleBlade,
     [](EditorModel& model, EditorHarness&) { model.setTool(TimelineTool::blade); },
     [](EditorModel& model, EditorHarness&) { EXPECT_EQ(model.tool(), TimelineTool::select); }},
    {"arrowTool", EditorCommand::arrowTool, [](EditorModel& model, EditorHarness&) { model.setTool(TimelineTool::blade); },
     [](EditorModel& model, EditorHarness&) { EXPECT_EQ(model.tool(), TimelineTool::select); }},
    {"cancelBlade", EditorCommand::cancelBlade, commandBladeWithPendingMarker(), commandExpectSelectTool()},
    // Clip 4–8 trimmed to start at 5: one second goes and what follows moves back by it.
    {"trimStart", EditorCommand::trimStart, nullptr,
     [](EditorModel& model, EditorHarness&) {
         EXPECT_DOUBLE_EQ(model.project().clips[1].sourceStart, 5);
         EXPECT_DOUBLE_EQ(model.duration(), 9);
         EXPECT_DOUBLE_EQ(model.project().zooms[1].start, 5);
         EXPECT_EQ(model.history().undoCount(), 1u);
     }},
    {"trimEnd", EditorCommand::trimEnd, nullptr,
     [](EditorModel& model, EditorHarness&) {
         EXPECT_DOUBLE_EQ(model.project().clips[1].sourceEnd, 5);
         EXPECT_DOUBLE_EQ(model.duration(), 7);
         EXPECT_EQ(model.project().zooms.size(), 1u); // 6–7 lay in the cut stretch
     }},
    {"trimEnd_atClipEdge", EditorCommand::trimEnd, commandPlayheadAt(7.995),
     [](EditorModel& model, EditorHarness&) { EXPECT_FALSE(model.canUndo()); }},
    {"trimProject_withoutPoints", EditorCommand::trimProject, nullptr, commandExpectRefusal("Set In and Out points first")},
    {"trimProject", EditorCommand::trimProject, commandSetInOut(2, 6),
     [](EditorModel& model, EditorHarness&) {
         EXPECT_DOUBLE_EQ(model.duration(), 4);
         EXPECT_FALSE(model.project().inPoint);
         EXPECT_FALSE(model.project().outPoint);
     }},
    {"nudgeLeft", EditorCommand::nudgeLeft, commandSelectZoom(1),
     [](EditorModel& model, EditorHarness&) { EXPECT_NEAR(model.project().zooms[1].start, 6 - 1.0 / 30, 1e-9); }},
    {"nudgeRight", EditorCommand::nudgeRight, commandSelectMarker(1),
     [](EditorModel& model, EditorHarness&) { EXPECT_NEAR(model.project().markers[1].time, 5 + 1.0 / 30, 1e-9); }},
    {"freezeFrame", EditorCommand::freezeFrame, nullptr,
     [](EditorModel& model, EditorHarness&) {
         EXPECT_DOUBLE_EQ(model.duration(), 15);
         EXPECT_EQ(model.statusMessage(), QStringLiteral("Freeze frame added"));
     }},
    {"insertMedia", EditorCommand::insertMedia, commandChoosePicture(), commandExpectPicture()},
    {"importToTimeline", EditorCommand::importToTimeline, commandChoosePicture(), commandExpectPicture()},
    {"prevKeyframe", EditorCommand::prevKeyframe, nullptr, commandExpectTime(3)},
    {"prevKeyframe_none", EditorCommand::prevKeyframe, commandPlayheadAt(1),
     commandExpectRefusal("No zoom edge before the playhead")},
    {"nextKeyframe", EditorCommand::nextKeyframe, nullptr, commandExpectTime(6)},
    {"nextKeyframe_none", EditorCommand::nextKeyframe, commandPlayheadAt(7),
     commandExpectRefusal("No zoom edge after the playhead")},
    // The next zoom starts at 6, so the new one ends 0.05 s before it.
    {"addKeyframe", EditorCommand::addKeyframe, nullptr,
     [](EditorModel& model, EditorHarness&) {
         ASSERT_EQ(model.project().zooms.size(), 3u);
         EXPECT_DOUBLE_EQ(model.project().zooms[1].start, 5);
         EXPECT_DOUBLE_EQ(model.project().zooms[1].end, 5.95);
         EXPECT_EQ(model.selection(), EditorSelection(ZoomSelection{model.project().zooms[1].id}));
         EXPECT_EQ(model.inspectorTab(), InspectorTab::zoom);
     }},
    {"toggleAnimationEditor", EditorCommand::toggleAnimationEditor,
     [](EditorModel& model, EditorHarness&) {
         model.applyLayout(2);
         model.setShowInspector(false);
     },
     [](EditorModel& model, EditorHarness&) {
         EXPECT_EQ(model.inspectorTab(), InspectorTab::zoom);
         EXPECT_EQ(model.layoutPreset(), 1);
         EXPECT_TRUE(model.showInspector());
     }},
    {"toggleAnimationEditor_inspectorShown", EditorCommand::toggleAnimationEditor, commandLayout(2),
     [](EditorModel& model, EditorHarness&) {
         EXPECT_EQ(model.inspectorTab(), InspectorTab::zoom);
         EXPECT_EQ(model.layoutPreset(), 2);
     }},
    {"deleteKeyframe_nothingSelected", EditorCommand::deleteKeyframe, nullptr,
     commandExpectRefusal("Select a zoom to delete it")},
    {"deleteKeyframe", EditorCommand::deleteKeyframe, commandSelectZoom(0),
     [](EditorModel& model, EditorHarness&) { EXPECT_EQ(model.project().zooms.size(), 1u); }},
    {"deleteSelection", EditorCommand::deleteSelection, commandSelectMarker(0),
     [](EditorModel& model, EditorHarness&) {
         EXPECT_EQ(model.project().markers.size(), 1u);
         EXPECT_DOUBLE_EQ(model.duration(), 10);
     }},
    {"rippleDelete", EditorCommand::rippleDelete, commandSelectZoom(1),
     [](EditorModel& model, EditorHarness&) { EXPECT_NEAR(model.duration(), 9, 1e-9); }},
    {"selectAll", EditorCommand::selectAll, nullptr,
     [](EditorModel& model, EditorHarness&) {
         const auto* clips = std::get_if<ClipsSelection>(&model.selection());
         ASSERT_TRUE(clips);
         EXPECT_EQ(clips->ids.size(), 3);
     }},
    {"deselectAll", EditorCommand::deselectAll, commandSelectZoom(0),
     [](EditorModel& model, EditorHarness&) {
         EXPECT_TRUE(std::holds_alternative<std::monostate>(model.selection()));
     }},
    // The copy of 2–3 starts 0.2 s after it and keeps its length.
    {"duplicateOverlays", EditorCommand::duplicateOverlays, commandSelectZoom(0),
     [](EditorModel& model, EditorHarness&) {
         ASSERT_EQ(model.project().zooms.size(), 3u);
         EXPECT_DOUBLE_EQ(model.project().zooms[1].start, 3.2);
         EXPECT_DOUBLE_EQ(model.project().zooms[1].end, 4.2);
     }},
    {"toggleSnapping", EditorCommand::toggleSnapping, nullptr,
     [](EditorModel& model, EditorHarness&) {
         EXPECT_FALSE(model.snapping());
         EXPECT_EQ(model.statusMessage(), QStringLiteral("Snapping off"));
     }},
    {"toggleGrouped", EditorCommand::toggleGrouped, nullptr,
     [](EditorModel& model, EditorHarness&) {
         EXPECT_FALSE(model.groupedEditing());
         EXPECT_EQ(model.statusMessage(),
                   QStringLiteral("Grouped editing off — zooms, text and markers stay where they are"));
     }},
    {"addText", EditorCommand::addText, nullptr, commandExpectOverlay(Overlay::Kind::text, QRectF(0.25, 0.42, 0.5, 0.16))},
    {"addAnnotation", EditorCommand::addAnnotation, nullptr,
     commandExpectOverlay(Overlay::Kind::highlight, QRectF(0.3, 0.3, 0.4, 0.3))},
    {"addBlur", EditorCommand::addBlur, nullptr, commandExpectOverlay(Overlay::Kind::blur, QRectF(0.3, 0.3, 0.4, 0.3))},
    {"cancelMarker", EditorCommand::cancelMarker, commandBladeWithPendingMarker(), commandExpectSelectTool()},
    {"deleteMarker_nothingSelected", EditorCommand::deleteMarker, commandSelectZoom(0),
     commandExpectRefusal("Select a marker to delete it")},
    {"deleteMarker", EditorCommand::deleteMarker, commandSelectMarker(1),
     [](EditorModel& model, EditorHarness&) { EXPECT_EQ(model.project().markers.size(), 1u); }},
    // An Out point at the playhead goes.
    {"setIn", EditorCommand::setIn,
     [](EditorModel& model, EditorHarness&) { model.perform(EditorCommand::setOut); },
     [](EditorModel& model, EditorHarness&) {
         EXPECT_EQ(model.project().inPoint, 5.0);
         EXPECT_FALSE(model.project().outPoint);
     }},
    {"setOut", EditorCommand::setOut, [](EditorModel& model, EditorHarness&) { model.perform(EditorCommand::setIn); },
     [](EditorModel& model, EditorHarness&) {
         EXPECT_EQ(model.project().outPoint, 5.0);
         EXPECT_FALSE(model.project().inPoint);
     }},
    {"setOut_keepsEarlierIn", EditorCommand::setOut, commandSetInOut(2, 8),
     [](EditorModel& model, EditorHarness&) {
         EXPECT_EQ(model.project().inPoint, 2.0);
         EXPECT_EQ(model.project().outPoint, 5.0);
     }},
    {"goToIn_none", EditorCommand::goToIn, nullptr, commandExpectRefusal("No In point — press I to set one")},
    {"goToIn", EditorCommand::goToIn, commandSetInOut(2, 8),
     [](EditorModel& model, EditorHarness&) { EXPECT_DOUBLE_EQ(model.currentTime(), 2); }},
    {"goToOut_none", EditorCommand::goToOut, nullptr, commandExpectRefusal("No Out point — press O to set one")},
    {"goToOut", EditorCommand::goToOut, commandSetInOut(2, 8),
     [](EditorModel& model, EditorHarness&) { EXPECT_DOUBLE_EQ(model.currentTime(), 8); }},
    {"clearInOut", EditorCommand::clearInOut, commandSetInOut(2, 8),
     [](EditorModel& model, EditorHarness&) {
         EXPECT_FALSE(model.project().inPoint);
         EXPECT_FALSE(model.project().outPoint);
         EXPECT_EQ(model.history().undoCount(), 3u);
     }},
    {"addMarker", EditorCommand::addMarker, commandPlayheadAt(4.5),
     [](EditorModel& model, EditorHarness&) {
         ASSERT_EQ(model.project().markers.size(), 3u);
         EXPECT_DOUBLE_EQ(model.project().markers[1].time, 4.5);
         EXPECT_EQ(model.pendingMarkerStart(), 4.5);
         EXPECT_EQ(model.statusMessage(), QStringLiteral("Marker added — press M again to end the range"));
     }},
    {"startEndMarker_endsTheRange", EditorCommand::startEndMarker,
     [](EditorModel& model, EditorHarness&) {
         model.markers().addMarker(4.5, std::nullopt);
         commandSeek(model, 7);
     },
     [](EditorModel& model, EditorHarness&) {
         EXPECT_DOUBLE_EQ(model.project().markers[1].duration, 2.5);
         EXPECT_FALSE(model.pendingMarkerStart());
         EXPECT_EQ(model.statusMessage(), QStringLiteral("Marker range set"));
     }},
    {"prevMarker", EditorCommand::prevMarker, nullptr, commandExpectTime(1)},
    {"prevMarker_none", EditorCommand::prevMarker, commandPlayheadAt(1), commandExpectRefusal("No marker before the playhead")},
    {"nextMarker", EditorCommand::nextMarker, nullptr, commandExpectTime(6)},
    {"nextMarker_none", EditorCommand::nextMarker, commandPlayheadAt(6), commandExpectRefusal("No marker after the playhead")},
    {"zoomIn", EditorCommand::zoomIn, nullptr, commandExpectPixels(12 * 1.4)},
    {"zoomIn_atMost800", EditorCommand::zoomIn, commandPixels(800), commandExpectPixels(800)},
    {"zoomIn_atLeast1", EditorCommand::zoomIn, commandPixels(0.5), commandExpectPixels(1)},
    {"zoomOut", EditorCommand::zoomOut, nullptr, commandExpectPixels(12 / 1.4)},
    {"zoomOut_atLeast1", EditorCommand::zoomOut, commandPixels(1), commandExpectPixels(1)},
    {"fitToView", EditorCommand::fitToView,
     [](EditorModel& model, EditorHarness&) { commandTokenBefore = model.fitTimelineToken(); },
     [](EditorModel& model, EditorHarness&) { EXPECT_NE(model.fitTimelineToken(), commandTokenBefore); }},
    {"zoomTimelineIn", EditorCommand::zoomTimelineIn, nullptr, commandExpectPixels(12 * 1.4)},
    {"zoomTimelineOut", EditorCommand::zoomTimelineOut, nullptr, commandExpectPixels(12 / 1.4)},
    {"preview100", EditorCommand::preview100, nullptr, commandExpectPreviewZoom(1.0)},
    // From the fit scale 0.5: 0.5 × 1.25.
    {"zoomPreviewIn", EditorCommand::zoomPreviewIn, nullptr, commandExpectPreviewZoom(0.625)},
    {"zoomPreviewIn_noLowerBound", EditorCommand::zoomPreviewIn,
     [](EditorModel& model, EditorHarness&) { model.setPreviewZoom(0.05); }, commandExpectPreviewZoom(0.0625)},
    {"zoomPreviewIn_atMost4", EditorCommand::zoomPreviewIn,
     [](EditorModel& model, EditorHarness&) { model.setPreviewZoom(3.5); }, commandExpectPreviewZoom(4)},
    {"zoomPreviewOut_noUpperBound", EditorCommand::zoomPreviewOut,
     [](EditorModel& model, EditorHarness&) { model.setPreviewZoom(10); }, commandExpectPreviewZoom(8)},
    {"zoomPreviewOut_atLeastATenth", EditorCommand::zoomPreviewOut,
     [](EditorModel& model, EditorHarness&) { model.setPreviewZoom(0.11); }, commandExpectPreviewZoom(0.1)},
    {"fitPreview", EditorCommand::fitPreview, [](EditorModel& model, EditorHarness&) { model.setPreviewZoom(2); },
     commandExpectPreviewZoom(std::nullopt)},
    {"toggleResourcePanel", EditorCommand::toggleResourcePanel, nullptr,
     [](EditorModel& model, EditorHarness&) { EXPECT_FALSE(model.showAssets()); }},
    {"toggleResourcePanel_inFocusPreview", EditorCommand::toggleResourcePanel, commandLayout(3),
     commandExpectLayout(1, true, true, std::nullopt)},
    {"layout1", EditorCommand::layout1, commandLayout(4), commandExpectLayout(1, true, true, std::nullopt)},
    {"layout2", EditorCommand::layout2, nullptr, commandExpectLayout(2, false, std::nullopt, false)},
    {"layout3", EditorCommand::layout3, nullptr, commandExpectLayout(3, false, std::nullopt, false)},
    {"layout4", EditorCommand::layout4, nullptr, commandExpectLayout(4, false, true, std::nullopt)},
    {"layout5", EditorCommand::layout5, nullptr, commandExpectLayout(5, false, std::nullopt, false)},
    {"resetLayout", EditorCommand::resetLayout,
     [](EditorModel& model, EditorHarness&) {
         model.applyLayout(5);
         model.setShowInspector(false);
     },
     commandExpectLayout(1, true, true, std::nullopt)},
    {"maximizePanel", EditorCommand::maximizePanel, nullptr, commandExpectLayout(3, false, std::nullopt, false)},
    {"maximizePanel_restores", EditorCommand::maximizePanel, commandLayout(3), commandExpectLayout(1, true, true, std::nullopt)},
    {"export", EditorCommand::export_,
     [](EditorModel& model, EditorHarness&) { model.setExportToNLE(true); },
     [](EditorModel& model, EditorHarness&) {
         EXPECT_TRUE(model.showExport());
         EXPECT_FALSE(model.exportToNLE());
     }},
    {"exportNLE", EditorCommand::exportNLE, nullptr,
     [](EditorModel& model, EditorHarness&) {
         EXPECT_TRUE(model.showExport());
         EXPECT_TRUE(model.exportToNLE());
     }},
    {"undo", EditorCommand::undo, [](EditorModel& model, EditorHarness&) { model.perform(EditorCommand::setIn); },
     [](EditorModel& model, EditorHarness&) {
         EXPECT_FALSE(model.project().inPoint);
         EXPECT_TRUE(model.canRedo());
     }},
    {"redo", EditorCommand::redo,
     [](EditorModel& model, EditorHarness&) {
         model.perform(EditorCommand::setIn);
         model.undo();
     },
     [](EditorModel& model, EditorHarness&) { EXPECT_EQ(model.project().inPoint, 5.0); }},
};

class EditorCommandTest : public testing::TestWithParam<CommandCase> {};

TEST_P(EditorCommandTest, ChangesWhatTheCommandSays)
{
    const CommandCase& row = GetParam();
    EditorHarness harness(commandProject());
    EditorModel& model = harness.open();
    commandSeek(model, 5);
    if (row.arrange) {
        row.arrange(model, harness);
    }
    model.perform(row.command);
    harness.settle();
    row.expect(model, harness);
}

INSTANTIATE_TEST_SUITE_P(Commands, EditorCommandTest, testing::ValuesIn(kCommandCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(EditorCommandTableTest, EveryCommandHasARow)
{
    std::set<int> covered;
    for (const CommandCase& row : kCommandCases) {
        covered.insert(static_cast<int>(EditorCommand::Case(row.command)));
    }
    for (const EditorCommand command : EditorCommand::allCases()) {
        EXPECT_TRUE(covered.contains(static_cast<int>(EditorCommand::Case(command))))
            << command.rawValue().toStdString();
    }
}

// The model runs the row it finds at the command's place: a missing, doubled or misplaced row runs another
// command's work.
TEST(EditorCommandTableTest, EveryCommandHasExactlyOneDispatchRowAtItsPlace)
{
    const std::span<const EditorCommandDispatch::Row> rows = EditorCommandDispatch::rows();
    const std::vector<EditorCommand>& commands = EditorCommand::allCases();
    ASSERT_EQ(rows.size(), commands.size());
    for (std::size_t index = 0; index < commands.size(); ++index) {
        const EditorCommand::Case command = commands[index];
        EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                                [command](const EditorCommandDispatch::Row& row) { return row.command == command; }),
                  1)
            << commands[index].rawValue().toStdString();
        EXPECT_EQ(rows[index].command, command) << commands[index].rawValue().toStdString();
        EXPECT_NE(rows[index].perform, nullptr) << commands[index].rawValue().toStdString();
    }
}

TEST(EditorCommandHistoryTest, CommandsThatChangeTheDocumentAreSeparateUndoSteps)
{
    EditorHarness harness(commandProject());
    EditorModel& model = harness.open();
    commandSeek(model, 2);
    model.perform(EditorCommand::setIn);
    harness.clock->advance(0.1);
    commandSeek(model, 6);
    model.perform(EditorCommand::setOut);
    EXPECT_EQ(model.history().undoCount(), 2u);
    model.perform(EditorCommand::undo);
    EXPECT_EQ(model.project().inPoint, 2.0);
    EXPECT_FALSE(model.project().outPoint);
}

} // namespace
} // namespace vorlen
