#pragma once

#include <QString>

#include <functional>

namespace vorlen {

struct Project;

// What the voice-over recorder needs of the editor window it records against: the playhead and playback, the
// preview's volume, where the project bundle lies, one undoable edit and the status line.
// Thread: main thread only.
class VoiceoverEditor {
public:
    virtual ~VoiceoverEditor() = default;

    // The playhead, timeline seconds.
    virtual double currentTime() const = 0;
    virtual bool isPlaying() const = 0;
    // Starts or pauses playback.
    virtual void togglePlay() = 0;
    // The preview player's volume, 0…1.
    virtual float playerVolume() const = 0;
    virtual void setPlayerVolume(float volume) = 0;
    // The project bundle's folder.
    virtual QString bundlePath() const = 0;
    // Applies `change` to the project as one undo step without an action label.
    virtual void edit(const std::function<void(Project&)>& change) = 0;
    // Shows `message` in the editor's status line.
    virtual void flash(const QString& message) = 0;
};

} // namespace vorlen
