#pragma once

namespace vorlen {

// The recorder's cues: a take started; a take was saved; a command could not act (the bell).
enum class RecorderSound { started, saved, beep, shutter };

// Plays the recorder's sounds without waiting for them.
// Thread: main thread only.
class RecorderSounds {
public:
    virtual ~RecorderSounds() = default;
    virtual void play(RecorderSound sound) = 0;
};

} // namespace vorlen
