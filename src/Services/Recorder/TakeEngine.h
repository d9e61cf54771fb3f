#pragma once

#include "Base/Error.h"
#include "Base/Result.h"
#include "Services/Recording/RecordingOptions.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace vorlen {

// What the recorder needs to know about a saved take.
struct TakeOutput {
    // The new project bundle.
    QString url;
    // Recorded seconds and the movie's size in pixels.
    double duration = 0;
    int pixelWidth = 0;
    int pixelHeight = 0;
    // What went wrong during the take without ending it unsaved (a source lost, clicks and keys not recorded), as
    // the user reads it, in the order it happened.
    QStringList warnings;
    // Of those, the one the editor shows itself as the project opens (the take repeats many pictures); none when
    // the take has no such note.
    std::optional<QString> editorNote;

    bool operator==(const TakeOutput&) const = default;
};

// The recording engine of one take, as the recorder controller drives it: start once, then pause, resume, flag and
// mark the stop under the engine's own locks, then stop (save) or abort (throw away). Host times are the
// RecorderClock's seconds.
//
//   created ──start()──▶ running ──stop()──▶ saved, or failed with the work folder kept
//      │                    └─────abort()─────▶ thrown away (work folder deleted)
//      └─────────────abort()──────────────────▶ thrown away
//
// Thread: main thread only; every callback arrives on the main thread.
class TakeEngine {
public:
    virtual ~TakeEngine() = default;

    virtual const RecordingOptions& options() const = 0;
    // Starts capturing. `done` is called once, after this call has returned: with success once capture runs, or
    // with an error whose message the user can read (nothing kept then). After abort() it still comes once the start
    // has ended (abort() cuts a wait on the desktop short), and the take stays thrown away.
    virtual void start(std::function<void(Result<void>)> done) = 0;
    // True from a successful start until stop() or abort().
    virtual bool isRunning() const = 0;

    // The timeline, read and changed under the engine's lock.
    virtual bool isPaused() const = 0;
    // Recorded seconds up to `hostTime` or the stop mark, whichever is earlier; pauses left out.
    virtual double elapsed(double hostTime) const = 0;
    virtual void pause(double hostTime) = 0;
    virtual void resume(double hostTime) = 0;
    // Samples after the earliest mark are left out; a later mark never moves it.
    virtual void markStop(double hostTime) = 0;
    // A mistake flag, turned into a marker when the take is saved.
    virtual void flag(double hostTime) = 0;

    // Saves the take up to `hostTime`; `done` is called once, after this call has returned. On failure the work
    // folder is kept for recovery (keptWorkFolder()), except when no frame was ever captured. Call once, on a
    // running engine.
    virtual void stop(double hostTime, std::function<void(Result<TakeOutput>)> done) = 0;
    // For when the main loop will not run again (the display went, and the process ends once the caller returns):
    // waits for the save of a stop() under way and calls its `done` now, on this thread, in place of the loop; the
    // loop's own answer then does nothing. False when no stop waits for its answer. Blocks while the save runs.
    virtual bool awaitStop() = 0;
    // Stops everything and deletes the work folder; nothing is saved, nothing is called back. Never fails; safe to
    // call more than once.
    virtual void abort() = 0;
    // After a failed stop: the folder still holding the take's media, when one is left on disk.
    virtual std::optional<QString> keptWorkFolder() const = 0;

    // Set before start(): the first screen frame was written; the capture stream ended by itself (a device gone,
    // the disk full), with the reason when one is known.
    std::function<void()> onFirstFrame;
    std::function<void(const std::optional<Error>& reason)> onStreamStopped;
    // Set before start(): a problem the take goes on with (a microphone or camera lost, input not recorded), as the
    // user reads it; the saved take's warnings repeat it.
    std::function<void(const QString& warning)> onWarning;
    // Set before start(): how much recording the disk still has room for, as the user reads it; each one replaces
    // the one before as the estimate is corrected.
    std::function<void(const QString& warning)> onRoomLeft;
    // Set before start(): what the start waits for while the desktop is asked (to share the screen), as the user
    // reads it; an empty note once it no longer waits.
    std::function<void(const QString& note)> onStartNote;
};

// Makes the engine of each take.
// Thread: main thread only.
class TakeEngineFactory {
public:
    virtual ~TakeEngineFactory() = default;
    virtual std::unique_ptr<TakeEngine> make(const RecordingOptions& options) = 0;
};

} // namespace vorlen
