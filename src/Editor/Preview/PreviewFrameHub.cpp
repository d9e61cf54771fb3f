/*
 * Hands each frame to the attached sinks in the order they were attached, and replays the last one
 * to a newcomer.
 */
#include "Editor/Preview/PreviewFrameHub.h"

#include <algorithm>

namespace vorlen {

void PreviewFrameHub::showFrame(const QImage& frame, double seconds)
{
    // Stored before the frame goes out, so a sink attached during the loop gets this frame from
    // attach(); it is not in the copied list, so it is not sent twice.
    latest_ = Latest{frame, seconds};
    // A sink may detach another while frames are handed out.
    const std::vector<PreviewFrameSink*> sinks = sinks_;
    for (PreviewFrameSink* sink : sinks) {
        if (isAttached(sink)) {
            sink->showFrame(frame, seconds);
        }
    }
}

void PreviewFrameHub::attach(PreviewFrameSink* sink)
{
    if (sink == nullptr || isAttached(sink)) {
        return;
    }
    sinks_.push_back(sink);
    if (latest_) {
        sink->showFrame(latest_->frame, latest_->seconds);
    }
}

void PreviewFrameHub::detach(PreviewFrameSink* sink)
{
    sinks_.erase(std::remove(sinks_.begin(), sinks_.end(), sink), sinks_.end());
}

bool PreviewFrameHub::isAttached(const PreviewFrameSink* sink) const
{
    return std::find(sinks_.begin(), sinks_.end(), sink) != sinks_.end();
}

} // namespace vorlen
