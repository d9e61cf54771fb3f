#pragma once

#include "Core/Input/KeyCombo.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

namespace vorlen {

// What the recording pill shows and what its buttons do: the elapsed time, the paused state, whether the take is
// still starting and what that waits for, the flag count, and the button actions the recorder controller sets. The
// pill's view observes it through onChange and reads its texts and symbols from here. Thread: main thread only.
class PillModel {
public:
    // Recorded seconds so far, pauses left out.
    double elapsed() const { return elapsed_; }
    bool isPaused() const { return isPaused_; }
    // Cleared when the first screen frame was written.
    bool isStarting() const { return isStarting_; }
    // What the start waits for (the desktop asked to share the screen), as the user reads it; empty when it waits
    // for nothing outside the program.
    const QString& startNote() const { return startNote_; }
    std::int64_t flags() const { return flags_; }
    // What the take goes on without (a microphone lost, clicks and keys not recorded) and the room left on its
    // disk, as the user reads it, oldest first; the room left keeps its place when told again.
    const QStringList& warnings() const { return warnings_; }

    // Each calls onChange, also when the value stays the same.
    void setElapsed(double seconds);
    void setPaused(bool paused);
    void setStarting(bool starting);
    void setStartNote(const QString& note);
    void setFlags(std::int64_t count);
    void addWarning(const QString& warning);
    // The warning of the room left on the disk: the first joins the warnings, each later one takes its place.
    void setRoomLeft(const QString& warning);

    // Called after every change of a field above.
    std::function<void()> onChange;
    // The buttons' actions; each does nothing until set.
    std::function<void()> onPauseResume = [] {};
    std::function<void()> onStop = [] {};
    std::function<void()> onRestart = [] {};
    std::function<void()> onDiscard = [] {};
    std::function<void()> onFlag = [] {};
    // The Cancel beside the start note: gives the starting take up.
    std::function<void()> onCancelStart = [] {};

    // "mm:ss" below an hour, "h:mm:ss" from an hour on; the seconds cut toward zero, negatives as 0. Finite input.
    static QString format(double seconds);

    // The pause button: "pause.fill" and "Pause" while recording, "play.fill" and "Resume" while paused.
    QString pauseSymbol() const;
    QString pauseHelp() const;
    // "flag.fill" once a flag was placed, else "flag".
    QString flagSymbol() const;
    // The flag button's tooltip with the global flag shortcut in brackets when one is bound.
    static QString flagHelpText(const std::optional<KeyCombo>& shortcut);
    // The tooltip for the shortcut bound now.
    static QString flagHelpText();

private:
    void changed();

    double elapsed_ = 0;
    bool isPaused_ = false;
    bool isStarting_ = true;
    QString startNote_;
    std::int64_t flags_ = 0;
    QStringList warnings_;
    // Where the room left is among the warnings; -1 before it is first told.
    qsizetype roomLeftIndex_ = -1;
};

} // namespace vorlen
