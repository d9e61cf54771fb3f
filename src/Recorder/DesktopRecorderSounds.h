#pragma once

#include "Services/Recorder/RecorderSounds.h"

#include <QString>
#include <QTimer>

#include <memory>
#include <vector>

namespace vorlen {

class PulseClickPlayer;

// The recorder's cues, drawn here and played through the sound server: a bright "tink" when a take starts, a
// low "pop" when it was saved, the desktop's bell when a command cannot act. The stream is opened for a cue and
// closed a second after the last one, so no idle stream stays in the server's lists.
// Thread: main thread only; needs a QApplication.
class DesktopRecorderSounds final : public RecorderSounds {
public:
    // `server` names the sound server (empty: the environment's).
    explicit DesktopRecorderSounds(QString server);
    ~DesktopRecorderSounds() override;

    void play(RecorderSound sound) override;

private:
    // A sine at `hertz` that fades out over `seconds`, at a moderate level.
    static std::vector<float> tone(double hertz, double seconds);

    QString server_;
    std::unique_ptr<PulseClickPlayer> player_;
    QTimer idle_;
};

} // namespace vorlen
