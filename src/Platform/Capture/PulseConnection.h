#pragma once

// A connection to the PulseAudio server (or PipeWire's Pulse server) on a thread of its own.
// Included only by .cpp files under src/Platform/.

#include "Base/Result.h"

#include <QString>

#include <functional>
#include <memory>

#include <pulse/context.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

namespace vorlen {

// Thread: the owner makes and destroys it; pulse calls and waits happen with the loop locked (PulseLock), and the
// library's callbacks run on the loop's thread with the lock held.
class PulseConnection {
public:
    // Connects to `server` ("unix:/path/native"; empty: the server the environment names, never one spawned for
    // us) as client `clientName`. Fails with a sentence when no server answers within the time limit.
    [[nodiscard]] static Result<std::unique_ptr<PulseConnection>> connect(const QString& server,
                                                                          const char* clientName);
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;
    // Disconnects and stops the loop's thread; no callback runs afterwards.
    ~PulseConnection();

    pa_threaded_mainloop* mainloop() const { return mainloop_; }
    pa_context* context() const { return context_; }
    // The library's text for the context's last error.
    QString lastError() const;

    // With the loop locked: waits until `isDone` answers true (checked after every signal of the loop) or
    // `timeoutSeconds` pass; false on the time-out.
    bool waitLocked(const std::function<bool()>& isDone, double timeoutSeconds);

    // Wakes waitLocked from a callback.
    void signal() const;

    // With the loop locked: a playback stream `name` of `sampleSpec` on the default sink, asking for
    // `targetSeconds` of buffer in requests of `requestSeconds`, timed as the server plays it (interpolated and
    // updated by the library), with `extraFlags` besides. `write` (with `userdata`) is its write callback. Waits
    // until the stream is ready, at most `timeoutSeconds`. The caller owns the stream: it clears the callbacks,
    // disconnects and unrefs it. Fails with `failure` and the server's text, leaving nothing behind.
    [[nodiscard]] Result<pa_stream*> openPlaybackLocked(const char* name, const pa_sample_spec& sampleSpec,
                                                        double targetSeconds, double requestSeconds,
                                                        pa_stream_flags_t extraFlags, pa_stream_request_cb_t write,
                                                        void* userdata, const QString& failure, double timeoutSeconds);

private:
    PulseConnection() = default;

    pa_threaded_mainloop* mainloop_ = nullptr;
    pa_context* context_ = nullptr;
};

// Holds the loop's lock for a scope.
class PulseLock {
public:
    explicit PulseLock(const PulseConnection& connection) : mainloop_(connection.mainloop())
    {
        pa_threaded_mainloop_lock(mainloop_);
    }
    ~PulseLock() { pa_threaded_mainloop_unlock(mainloop_); }
    PulseLock(const PulseLock&) = delete;
    PulseLock& operator=(const PulseLock&) = delete;

private:
    pa_threaded_mainloop* mainloop_;
};

// Owner of a pending operation.
struct PulseOperationDeleter {
    void operator()(pa_operation* operation) const noexcept;
};
using PulseOperationPtr = std::unique_ptr<pa_operation, PulseOperationDeleter>;

// The host time (CLOCK_MONOTONIC seconds) of a timing report's stamp, which the server takes on the wall clock.
double pulseReportHostTime(const timeval& wallClock);

} // namespace vorlen
