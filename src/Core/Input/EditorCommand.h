#pragma once

#include "Core/Input/KeyCombo.h"

#include <QHashFunctions>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace vorlen {

// One of the 67 keyboard commands of an editor window. The raw value (the case name; "export" for export_) is the
// command's identifier in the preferences, in shortcut files and in the command line's list; it never changes.
// Converts to and from its Case, so it can be switched on and compared with the cases directly.
// Thread: a plain value.
class EditorCommand {
public:
    // In enumeration order; each section's commands are contiguous.
    enum Case : std::uint8_t {
        // Playback
        playPause,
        stepBack,
        stepForward,
        jumpStart,
        jumpEnd,
        prevEdit,
        nextEdit,
        commandPalette,
        // Timeline Editing
        split,
        toggleBlade,
        arrowTool,
        cancelBlade,
        trimStart,
        trimEnd,
        trimProject,
        nudgeLeft,
        nudgeRight,
        freezeFrame,
        insertMedia,
        prevKeyframe,
        nextKeyframe,
        addKeyframe,
        toggleAnimationEditor,
        deleteKeyframe,
        // Selection
        deleteSelection,
        rippleDelete,
        selectAll,
        deselectAll,
        duplicateOverlays,
        // Tools
        toggleSnapping,
        toggleGrouped,
        // Overlays
        addText,
        addAnnotation,
        addBlur,
        // Markers & In/Out
        cancelMarker,
        deleteMarker,
        setIn,
        setOut,
        goToIn,
        goToOut,
        clearInOut,
        addMarker,
        startEndMarker,
        prevMarker,
        nextMarker,
        // View
        zoomIn,
        zoomOut,
        fitToView,
        zoomTimelineIn,
        zoomTimelineOut,
        preview100,
        zoomPreviewIn,
        zoomPreviewOut,
        fitPreview,
        toggleResourcePanel,
        layout1,
        layout2,
        layout3,
        layout4,
        layout5,
        resetLayout,
        maximizePanel,
        // Project
        importToTimeline,
        export_, // raw value "export"
        exportNLE,
        // Edit History
        undo,
        redo,
    };

    constexpr EditorCommand(Case value) : value_(value) {}
    constexpr operator Case() const { return value_; }

    // The command whose raw value is exactly `rawValue` (case-sensitive), or nothing.
    static std::optional<EditorCommand> fromRawValue(QStringView rawValue);
    // All 67 commands in enumeration order.
    static const std::vector<EditorCommand>& allCases();
    // The nine section headings in display order.
    static const QStringList& sections();

    QString rawValue() const;
    QString id() const { return rawValue(); }
    // Shown in menus, the palette and the settings.
    QString title() const;
    // One-line description.
    QString subtitle() const;
    // One of sections().
    QString section() const;
    // Name of the symbol image shown beside the command.
    QString symbol() const;
    // The built-in combination, or nothing.
    std::optional<KeyCombo> defaultCombo() const;

private:
    Case value_;
};

inline std::size_t qHash(EditorCommand command, std::size_t seed = 0) noexcept
{
    return ::qHash(static_cast<uint>(static_cast<EditorCommand::Case>(command)), seed);
}

} // namespace vorlen
