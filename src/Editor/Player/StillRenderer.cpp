/*
 * Draws requested frames on one worker thread that sleeps until a request or a flag is set under
 * mutex_. Callers only leave work there and wake it; run() takes one piece per pass and does it
 * with the lock released, so request() never waits for a drawing. Stopping comes before releasing
 * the sources, that before returning memory, and a waiting frame comes last.
 */
#include "Editor/Player/StillRenderer.h"

#include "Platform/Process/HeapArenas.h"
#include "Render/Composition/VideoCompositor.h"

#include <utility>

namespace vorlen {

StillRenderer::StillRenderer(Done done) : done_(std::move(done))
{
    thread_ = std::thread([this] { run(); });
}

StillRenderer::~StillRenderer()
{
    {
        const std::scoped_lock lock(mutex_);
        stopping_ = true;
        // A request still waiting is dropped without a call to done_.
        waiting_.reset();
    }
    wake_.notify_all();
    thread_.join();
}

void StillRenderer::request(Request request)
{
    {
        const std::scoped_lock lock(mutex_);
        waiting_ = std::move(request);
    }
    wake_.notify_all();
}

void StillRenderer::releaseSources()
{
    {
        const std::scoped_lock lock(mutex_);
        releasing_ = true;
    }
    wake_.notify_all();
}

void StillRenderer::returnFreeMemory()
{
    {
        const std::scoped_lock lock(mutex_);
        returning_ = true;
    }
    wake_.notify_all();
}

void StillRenderer::run()
{
    while (true) {
        Request request;
        bool release = false;
        bool giveBack = false;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || releasing_ || returning_ || waiting_.has_value(); });
            if (stopping_) {
                break;
            }
            release = std::exchange(releasing_, false);
            // A release leaves returning_ set, so when both are asked for, the sources go in this
            // pass and the free memory is given back in the next.
            giveBack = !release && std::exchange(returning_, false);
            if (!release && !giveBack) {
                request = std::move(*waiting_);
                waiting_.reset();
            }
        }
        if (release) {
            compositor_.reset();
            composition_.reset();
            continue;
        }
        if (giveBack) {
            HeapArenas::returnFreeMemory();
            continue;
        }
        if (request.composition != composition_) {
            // The old compositor must outlive the switch, because adoptSources() takes the open
            // files from it.
            std::unique_ptr<VideoCompositor> previous = std::move(compositor_);
            composition_ = request.composition;
            if (composition_) {
                compositor_ = std::make_unique<VideoCompositor>(composition_);
                // An edit changes the timeline, rarely the files: opening a 1080p decoder again costs more than
                // the frame.
                if (previous) {
                    compositor_->adoptSources(*previous);
                }
            }
        }
        // A request with a null composition ends here, unanswered.
        if (!compositor_) {
            continue;
        }
        done_(request, compositor_->renderFrame(request.frameIndex));
    }
    compositor_.reset();
    composition_.reset();
}

} // namespace vorlen
