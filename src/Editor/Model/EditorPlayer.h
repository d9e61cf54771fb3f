#pragma once

#include "Render/Audio/PitchAlgorithm.h"
#include "Render/Composition/Composition.h"

#include <functional>
#include <memory>

namespace vorlen {

// The preview player as the editor model drives it: one item (a built composition) at a time, a transport, seeks
// with tolerances and two observers. With no item there are no frames and seeks do nothing. At the end of its item
// the player pauses.
// Thread: main thread only; completions and observers are called on the main thread, never inside the call that
// caused them (except the first status report of setObservers()).
class EditorPlayer {
public:
    enum class Status { paused, waitingToPlay, playing };

    // What the player plays: the composition and how its audio keeps pitch at rates other than 1.
    struct Item {
        std::shared_ptr<const Composition> composition;
        PitchAlgorithm pitchAlgorithm = PitchAlgorithm::varispeed;
    };

    virtual ~EditorPlayer() = default;

    virtual void replaceCurrentItem(Item item) = 0;
    virtual bool hasCurrentItem() const = 0;
    // Of the current item; nothing without one.
    virtual void setPitchAlgorithm(PitchAlgorithm algorithm) = 0;

    // Starts at once at `rate` without waiting for buffers.
    virtual void playImmediately(float rate) = 0;
    virtual void pause() = 0;
    // Applies at once while playing.
    virtual void setRate(float rate) = 0;
    // The rate a later start plays at.
    virtual void setDefaultRate(float rate) = 0;
    // Sound off; the clock keeps running.
    virtual void setMuted(bool muted) = 0;
    // The player's own loudness: 0 silent … 1 as mixed, clamped to that range; applies at once, also while
    // playing, and to later items. The clock runs the same at any volume.
    virtual void setVolume(float volume) = 0;
    virtual float volume() const = 0;

    // Moves to `seconds` (whole 1/600 s), landing within `toleranceSeconds` either side (0: exactly). A seek
    // while playing plays on from there. Seeks that overlap are coalesced: `completion` gets true for the seek
    // that finished, false for one superseded. May be empty.
    virtual void seek(double seconds, double toleranceSeconds, std::function<void(bool finished)> completion) = 0;
    // Draws the paused frame again from the render context's current state, without moving.
    virtual void refreshFrame() = 0;

    // `periodic` gets the player's time every 1/30 s of playing and on starts, stops and jumps; `status` every
    // change of the play state, and the current one at once. Replaces earlier observers.
    virtual void setObservers(std::function<void(double seconds)> periodic, std::function<void(Status)> status) = 0;
};

} // namespace vorlen
