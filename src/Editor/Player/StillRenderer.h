#pragma once

#include "Render/Composition/Composition.h"

#include <QImage>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace vorlen {

class VideoCompositor;

// Draws single frames of a composition on a thread of its own, the newest request first: a request made while
// another waits replaces it, so a scrub draws only where it ends up. The compositor and its open files are kept
// between requests of one composition, so nearby frames decode without seeking, and the open files are handed on
// to the next composition that reads them, so an edit does not open its decoders again.
// Thread: request() from any thread; `done` runs on the drawing thread. The destructor waits for the frame being
// drawn.
class StillRenderer {
public:
    struct Request {
        std::shared_ptr<const Composition> composition;
        std::int64_t frameIndex = 0;
        // The caller's number for telling answers apart.
        std::uint64_t ticket = 0;
    };
    using Done = std::function<void(const Request& request, QImage frame)>;

    explicit StillRenderer(Done done);
    ~StillRenderer();
    StillRenderer(const StillRenderer&) = delete;
    StillRenderer& operator=(const StillRenderer&) = delete;

    // Replaces the waiting request, if any.
    void request(Request request);
    // Closes the compositor and its files once the frame being drawn is done (a run of frames plays from files of
    // its own); the next request opens them again.
    void releaseSources();
    // Gives the heaps' free memory and the kept frame blocks back to the system on the drawing thread, off the
    // caller's (HeapArenas::returnFreeMemory).
    void returnFreeMemory();

private:
    void run();

    const Done done_;
    std::mutex mutex_;
    std::condition_variable wake_;
    // Guarded by mutex_:
    std::optional<Request> waiting_;
    bool releasing_ = false;
    bool returning_ = false;
    bool stopping_ = false;

    // The drawing thread's own.
    std::shared_ptr<const Composition> composition_;
    std::unique_ptr<VideoCompositor> compositor_;

    std::thread thread_;
};

} // namespace vorlen
