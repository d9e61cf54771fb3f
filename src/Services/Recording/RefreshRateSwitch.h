#pragma once

#include "Platform/Capture/DisplayModes.h"
#include "Services/Recording/RefreshRateMatcher.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

// Switching a display for the length of a take to a mode whose refresh rate fits the frame rate, and putting it
// back: when the take ends, when the process exits or is ended by SIGTERM, SIGINT or SIGHUP, and, after a crash,
// at the next start. Before a switch a restore record is written atomically (in the runtime folder); it is removed
// when the display is put back, so a record found at start names a switch nobody put back.
// Thread: matchIfNeeded, restore and plan from one thread (the engine's); the safety nets run on the thread that
// ends the process or on a signal-watching thread, and share the pending switch under a lock.
namespace vorlen::RefreshRateMatcher {

// One change of mode that must be undone.
struct Switch {
    std::uint32_t displayID = 0;
    DisplayMode original;
    Mode applied;

    bool operator==(const Switch&) const = default;
};

// Switches the display when the current mode does not fit `fps` and another mode of the same size does (see
// choose()); returns the switch, or absent when nothing changed (nothing to do, no mode fits, the restore record
// cannot be written, the server refused). A success replaces the pending switch and installs the safety nets once.
std::optional<Switch> matchIfNeeded(std::shared_ptr<DisplayModes> modes, std::uint32_t displayID, std::int64_t fps);

// Puts the display back into the switch's original mode (a refusal is ignored) and forgets the pending switch and
// its record when they belong to that display.
void restore(DisplayModes& modes, const Switch& change);

// What matchIfNeeded would do, without switching anything.
Plan plan(DisplayModes& modes, std::uint32_t displayID, std::int64_t fps);

// At start: acts on a restore record left by a process that ended without putting its display back. When the
// record belongs to this display server, its writer is gone and the display still shows the mode it switched to,
// the original mode is put back. The record is then removed; one of another server or of a running process is
// left alone. True when a mode was put back.
bool restoreLeftover(DisplayModes& modes);

// The restore record's file; the runtime folder's "vorlen/display-mode-restore.json" unless set (tests).
QString restoreRecordPath();
void setRestoreRecordPathForTesting(const QString& path);
// The switch the safety nets would put back.
std::optional<Switch> pendingForTesting();

} // namespace vorlen::RefreshRateMatcher
