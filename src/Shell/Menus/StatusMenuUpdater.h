#pragma once

#include "Services/Recorder/RecorderController.h"

class QAction;
class QMenu;

namespace vorlen {

// Shows the tray menu's recording rows (those tagged kRecordingTag) only while a take runs, and names the pause
// row after what it would do.
// Thread: main thread only.
class StatusMenuUpdater {
public:
    StatusMenuUpdater() = delete;

    static constexpr int kRecordingTag = 7001;

    // Every tagged row shown while `recording`, hidden otherwise; the pause row reads "Resume Recording" with
    // "play.circle" while `paused`, else "Pause Recording" with "pause.circle".
    static void update(QMenu& menu, bool recording, bool paused);
    // As above for the recorder's state: recording while recording or paused, paused only while paused. Called as
    // the menu opens and whenever the state changes (some trays show a menu without telling it first).
    static void update(QMenu& menu, RecorderController::State state);

    static int tagOf(const QAction& action);
    static void setTag(QAction& action, int tag);
};

} // namespace vorlen
