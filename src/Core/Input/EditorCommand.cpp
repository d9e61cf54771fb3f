/*
 * Answers questions about an editor command (its identifier, texts, heading, symbol and built-in
 * keys) from one constant table, so a command object carries nothing but its case. The per-command
 * getters pass through rowOf to reach their row and turn its plain C strings into Qt types on each
 * call. The reverse lookup and the list of cases read the same table, which keeps both directions
 * in agreement. The list of cases and the list of headings are built on first use and then shared
 * by reference. The table has to follow the order of the enumeration, and the build checks it
 * before any lookup can run.
 */
#include "Core/Input/EditorCommand.h"

#include "Core/Input/CommandTable.h"

#include <array>

namespace vorlen {

namespace {

// One line of the command table. It holds plain pointers and integers so that the whole table can
// be constexpr: nothing is constructed at program start, and the static_asserts below can inspect
// it during the build.
struct Row {
    EditorCommand::Case command;
    // Identifier that outlives the program run, in ASCII because rawValue() reads it as Latin-1.
    // It can differ from the case name: export is a C++ keyword, so the case is export_ while the
    // text is "export".
    const char* rawValue;
    const char* title;
    const char* subtitle;
    // Has to stay within 0 to 8, because section() hands it unchanged to QStringList::at, which
    // requires a valid index.
    int section; // index into kSections
    // Not unique to a command: trimStart and prevKeyframe both use "arrow.left.to.line", so a
    // symbol cannot identify its command.
    const char* symbol;
    // Text form; empty for none. Super (the stored ctrl) is left to the desktop: GNOME, KDE and Xfce take it.
    const char* defaultCombo;
};

// Rows refer to these headings by position, so moving or inserting one means renumbering the
// section field of the rows behind it. The size is written out: one text too many stops the build,
// but one too few would leave a null pointer in the last place.
constexpr std::array<const char*, 9> kSections{
    "Playback", "Timeline Editing", "Selection",    "Tools", "Overlays", "Markers & In/Out",
    "View",     "Project",          "Edit History",
};

using C = EditorCommand;

// Row order is part of the contract: a new command goes at the same position here as in
// EditorCommand::Case, for instance split, whose case value is 8, is the ninth row. Default
// combinations need not be unique: "delete" belongs to deleteKeyframe, deleteSelection and
// deleteMarker, and "escape" to cancelBlade and cancelMarker. Code that goes from a key press to a
// command therefore has to expect several candidates and cannot take the combination as a key.
constexpr std::array kRows = std::to_array<Row>({
    {C::playPause, "playPause", "Play / Pause", "Toggle timeline playback", 0, "playpause.fill", "space"},
    {C::stepBack, "stepBack", "Step Back One Frame", "Move the playhead back one frame", 0, "backward.frame.fill",
     "left"},
    {C::stepForward, "stepForward", "Step Forward One Frame", "Move the playhead forward one frame", 0,
     "forward.frame.fill", "right"},
    {C::jumpStart, "jumpStart", "Jump to Start", "Move the playhead to the beginning", 0, "backward.end.fill", "home"},
    {C::jumpEnd, "jumpEnd", "Jump to End", "Move the playhead to the end", 0, "forward.end.fill", "end"},
    {C::prevEdit, "prevEdit", "Jump to Previous Edit", "Move the playhead to the previous clip edge", 0,
     "arrow.up.to.line", "up"},
    {C::nextEdit, "nextEdit", "Jump to Next Edit", "Move the playhead to the next clip edge", 0, "arrow.down.to.line",
     "down"},
    {C::commandPalette, "commandPalette", "Command Palette", "Search and run editor commands", 0, "magnifyingglass",
     "shift+cmd+p"},

    {C::split, "split", "Split at Playhead", "Cut the clip under the playhead", 1, "scissors", "cmd+b"},
    {C::toggleBlade, "toggleBlade", "Toggle Blade Mode", "Click directly on a clip to cut it", 1, "scissors.circle",
     "b"},
    {C::arrowTool, "arrowTool", "Select Arrow Tool", "Switch to the standard selection tool", 1, "cursorarrow", "a"},
    {C::cancelBlade, "cancelBlade", "Cancel Blade Mode", "Exit blade tool and return to select tool", 1,
     "arrow.counterclockwise", "escape"},
    {C::trimStart, "trimStart", "Trim Start to Playhead", "Shorten clip start to the current time", 1,
     "arrow.left.to.line", "opt+["},
    {C::trimEnd, "trimEnd", "Trim End to Playhead", "Shorten clip end to the current time", 1, "arrow.right.to.line",
     "opt+]"},
    {C::trimProject, "trimProject", "Trim to In / Out", "Keep only the part between the In and Out points", 1, "crop",
     ""},
    {C::nudgeLeft, "nudgeLeft", "Nudge Left",
     "Move the selected zoom, text, scene or marker one frame earlier (on a clip: slip its content)", 1,
     "chevron.left.circle", ","},
    {C::nudgeRight, "nudgeRight", "Nudge Right",
     "Move the selected zoom, text, scene or marker one frame later (on a clip: slip its content)", 1,
     "chevron.right.circle", "."},
    {C::freezeFrame, "freezeFrame", "Freeze Frame", "Hold the current frame for 5 seconds", 1, "pause.rectangle",
     "opt+f"},
    {C::insertMedia, "insertMedia", "Insert Media Segment\u2026", "Pause the tutorial and insert an image or movie", 1,
     "film.stack", ""},
    {C::prevKeyframe, "prevKeyframe", "Previous Zoom Edge", "Move the playhead to the previous zoom start or end", 1,
     "arrow.left.to.line", "opt+;"},
    {C::nextKeyframe, "nextKeyframe", "Next Zoom Edge", "Move the playhead to the next zoom start or end", 1,
     "arrow.right.to.line", "opt+'"},
    {C::addKeyframe, "addKeyframe", "Add Zoom at Playhead", "Add a zoom at the playhead", 1, "diamond", "opt+shift+k"},
    {C::toggleAnimationEditor, "toggleAnimationEditor", "Show Zoom Settings", "Open the Zoom settings in the inspector",
     1, "chart.xyaxis.line", "opt+v"},
    {C::deleteKeyframe, "deleteKeyframe", "Delete Selected Zoom", "Remove the selected zoom", 1, "xmark.diamond",
     "delete"},

    {C::deleteSelection, "deleteSelection", "Delete Selected Clips", "Remove the current selection from the timeline",
     2, "trash", "delete"},
    {C::rippleDelete, "rippleDelete", "Ripple Delete",
     "Delete the selection; for a zoom, text, scene or marker range, also cut that stretch out of the video", 2,
     "trash.fill", "shift+delete"},
    {C::selectAll, "selectAll", "Select All Visible Clips", "Select every clip currently on the timeline", 2,
     "rectangle.stack", "cmd+a"},
    {C::deselectAll, "deselectAll", "Deselect All", "Clear current selection", 2, "rectangle.dashed", "shift+cmd+a"},
    {C::duplicateOverlays, "duplicateOverlays", "Duplicate", "Copy the selected zoom or text right after itself", 2,
     "plus.square.on.square", "cmd+d"},

    {C::toggleSnapping, "toggleSnapping", "Toggle Snapping", "Snap to neighbouring edges while dragging", 3,
     "square.grid.3x3", "n"},
    {C::toggleGrouped, "toggleGrouped", "Toggle Grouped Editing",
     "Zooms, text, scenes and markers move with the clips you trim or delete", 3, "link.circle", ""},

    {C::addText, "addText", "Add Text Overlay", "Place a new text overlay at the playhead", 4, "text.bubble", "t"},
    {C::addAnnotation, "addAnnotation", "Add Annotation\u2026", "Open the annotation editor for the current frame", 4,
     "pencil.tip.crop.circle", ""},
    {C::addBlur, "addBlur", "Add Blur Effect", "Apply a blur region over the canvas", 4, "drop", ""},

    {C::cancelMarker, "cancelMarker", "Cancel Marker Capture",
     "Stop extending the marker \u2014 the dropped marker is kept", 5, "arrow.counterclockwise", "escape"},
    {C::deleteMarker, "deleteMarker", "Delete Selected Marker", "Remove the selected marker", 5, "pin.slash", "delete"},
    {C::setIn, "setIn", "Set In Point", "Mark the current playhead position as the In point", 5, "arrowshape.left.fill",
     "i"},
    {C::setOut, "setOut", "Set Out Point", "Mark the current playhead position as the Out point", 5,
     "arrowshape.right.fill", "o"},
    {C::goToIn, "goToIn", "Go to In Point", "Move the playhead to the In point", 5, "backward.end", "shift+i"},
    {C::goToOut, "goToOut", "Go to Out Point", "Move the playhead to the Out point", 5, "forward.end", "shift+o"},
    {C::clearInOut, "clearInOut", "Clear In/Out Range", "Remove the In/Out selection range", 5, "xmark.rectangle",
     "opt+x"},
    {C::addMarker, "addMarker", "Add Marker", "Drop a marker at the playhead; press again to extend it into a range", 5,
     "pin.fill", "m"},
    {C::startEndMarker, "startEndMarker", "Start / End Marker",
     "Alias of Add Marker \u2014 drop a marker, press M again to finish the range", 5, "pin.circle", "shift+m"},
    {C::prevMarker, "prevMarker", "Go to Previous Marker", "Move the playhead to the previous marker boundary", 5,
     "chevron.left", "opt+up"},
    {C::nextMarker, "nextMarker", "Go to Next Marker", "Move the playhead to the next marker boundary", 5,
     "chevron.right", "opt+down"},

    {C::zoomIn, "zoomIn", "Zoom In", "Zoom the timeline in", 6, "plus.magnifyingglass", "cmd+="},
    {C::zoomOut, "zoomOut", "Zoom Out", "Zoom the timeline out", 6, "minus.magnifyingglass", "cmd+-"},
    {C::fitToView, "fitToView", "Fit to View", "Fit the whole video in the timeline", 6, "arrow.left.and.right.square",
     "shift+z"},
    {C::zoomTimelineIn, "zoomTimelineIn", "Zoom Timeline In", "Zoom the timeline in, regardless of focus", 6,
     "plus.magnifyingglass", "="},
    {C::zoomTimelineOut, "zoomTimelineOut", "Zoom Timeline Out", "Zoom the timeline out, regardless of focus", 6,
     "minus.magnifyingglass", "-"},
    {C::preview100, "preview100", "Preview at 100%", "Show the canvas preview at actual size", 6, "1.magnifyingglass",
     "opt+shift+z"},
    {C::zoomPreviewIn, "zoomPreviewIn", "Zoom Preview In", "Zoom the canvas preview in, regardless of focus", 6,
     "plus.magnifyingglass", ""},
    {C::zoomPreviewOut, "zoomPreviewOut", "Zoom Preview Out", "Zoom the canvas preview out, regardless of focus", 6,
     "minus.magnifyingglass", ""},
    {C::fitPreview, "fitPreview", "Fit Preview to View", "Reset the canvas preview to fit the available area", 6,
     "arrow.up.left.and.arrow.down.right", "cmd+0"},
    {C::toggleResourcePanel, "toggleResourcePanel", "Toggle Resource Panel", "Show or hide the resource sidebar", 6,
     "sidebar.left", ""},
    {C::layout1, "layout1", "Layout Preset 1", "Switch to the Standard workspace", 6, "rectangle.split.3x1", "cmd+1"},
    {C::layout2, "layout2", "Layout Preset 2", "Switch to the Focus Timeline workspace", 6,
     "rectangle.bottomthird.inset.filled", "cmd+2"},
    {C::layout3, "layout3", "Layout Preset 3", "Switch to the Focus Preview workspace", 6, "rectangle.inset.filled",
     "cmd+3"},
    {C::layout4, "layout4", "Layout Preset 4", "Switch to the Focus Inspector workspace", 6, "sidebar.right", "cmd+4"},
    {C::layout5, "layout5", "Layout Preset 5", "Switch to the Compact workspace", 6, "rectangle.split.2x1", "cmd+5"},
    {C::resetLayout, "resetLayout", "Reset Layout", "Back to the standard layout with every panel", 6,
     "arrow.counterclockwise", "shift+cmd+0"},
    {C::maximizePanel, "maximizePanel", "Maximize Focused Panel", "Maximize or restore the focused editor panel", 6,
     "arrow.up.left.and.arrow.down.right", "`"},

    {C::importToTimeline, "importToTimeline", "Import to Timeline\u2026",
     "Import audio or video directly onto the timeline", 7, "square.and.arrow.down", "cmd+i"},
    {C::export_, "export", "Export\u2026", "Render the project to a video file", 7, "square.and.arrow.up", "cmd+e"},
    {C::exportNLE, "exportNLE", "Export Timeline (FCPXML, OTIO, XML)\u2026",
     "Timelines (FCPXML, OTIO, Premiere XML) over separate layers and audio stems", 7, "film.stack", ""},

    {C::undo, "undo", "Undo", "Undo the last edit", 8, "arrow.uturn.backward", "cmd+z"},
    {C::redo, "redo", "Redo", "Redo the last undone edit", 8, "arrow.uturn.forward", "shift+cmd+z"},
});

// std::to_array takes the size from the number of rows, so a forgotten or surplus row would change
// it silently. The fixed figure turns that into a build error and has to be raised together with
// the enumeration.
static_assert(kRows.size() == 67);
// Evaluated during the build, which is possible because the table is constexpr. A count alone
// would not notice two swapped rows, which would give one command the title and keys of another.
static_assert(CommandTable::rowsFollowEnumeration(kRows));

// The single way from a command to its row for the getters below. The reference points into the
// constant table, so it stays valid for the whole run and the getters may read from it without
// copying the row.
const Row& rowOf(EditorCommand command)
{
    return CommandTable::rowOf(kRows, command);
}

} // namespace

// Inverse of rawValue() over the same table, so a text written by one is found again by the other.
// The result is optional because the text may come from a preference or shortcut file and name no
// command; callers have to handle that case.
std::optional<EditorCommand> EditorCommand::fromRawValue(QStringView rawValue)
{
    return CommandTable::fromRawValue<EditorCommand>(kRows, rawValue);
}

// Returns the same vector on each call, so callers may keep the reference and iterate over it
// without copying.
const std::vector<EditorCommand>& EditorCommand::allCases()
{
    // Initialised once, on the first call; C++ guarantees that this is done by one thread even if
    // several arrive together. Its order comes from the rows, which is why their order matters
    // beyond the lookup.
    static const std::vector<EditorCommand> cases = CommandTable::allCases<EditorCommand>(kRows);
    return cases;
}

// Shared list in the order of kSections. A row's section number is an index into exactly this
// list, so it must not be sorted or filtered here.
const QStringList& EditorCommand::sections()
{
    static const QStringList names = CommandTable::texts(kSections);
    return names;
}

// Builds a new string on each call; code that looks up many commands by text is better served by
// fromRawValue than by comparing these one after the other.
QString EditorCommand::rawValue() const
{
    return QString::fromLatin1(rowOf(*this).rawValue);
}

QString EditorCommand::title() const
{
    // UTF-8 matters here: insertMedia ends in an ellipsis, which takes three bytes, and reading
    // them as Latin-1 would show three wrong characters in its place.
    return QString::fromUtf8(rowOf(*this).title);
}

QString EditorCommand::subtitle() const
{
    return QString::fromUtf8(rowOf(*this).subtitle);
}

QString EditorCommand::section() const
{
    // Goes through the shared list, so the result equals an entry of sections() and can be used to
    // group commands under it. For undo the row holds 8, which gives "Edit History".
    return sections().at(rowOf(*this).section);
}

QString EditorCommand::symbol() const
{
    // Symbol names are plain ASCII, for which Latin-1 and UTF-8 give the same result.
    return QString::fromLatin1(rowOf(*this).symbol);
}

// Parses the text form on each call. "shift+cmd+p" gives the key "p" with 0x20000 | 0x100000 =
// 0x120000, and the empty text of a command such as trimProject gives nothing.
std::optional<KeyCombo> EditorCommand::defaultCombo() const
{
    // fromStorage skips words it does not know, so a misspelt modifier in a row would not fail: it
    // would leave the combination without that modifier. Words in the table have to be exactly
    // ctrl, opt, shift or cmd.
    return KeyCombo::fromStorage(QString::fromLatin1(rowOf(*this).defaultCombo));
}

} // namespace vorlen
