#include "Platform/Capture/ScreenFrameHandOff.h"

#include "Platform/Process/ThreadName.h"

#include <utility>

namespace vorlen {

ScreenFrameHandOff::ScreenFrameHandOff(ScreenSource::FrameHandler onFrame, ScreenSource::StopHandler onStop,
                                       const char* threadName)
    : onFrame_(std::move(onFrame)), onStop_(std::move(onStop))
{
    thread_ = std::thread([this, threadName] { run(threadName); });
}

ScreenFrameHandOff::~ScreenFrameHandOff()
{
    {
        const std::scoped_lock lock(mutex_);
        isEnded_ = true;
    }
    changed_.notify_one();
    join();
}

void ScreenFrameHandOff::deliver(ScreenFrame frame)
{
    {
        const std::scoped_lock lock(mutex_);
        if (frame.status == ScreenFrame::Status::complete) {
            ++picturesWaiting_;
        }
        frames_.push_back(std::move(frame));
    }
    changed_.notify_one();
}

std::size_t ScreenFrameHandOff::picturesWaiting() const
{
    const std::scoped_lock lock(mutex_);
    return picturesWaiting_;
}

void ScreenFrameHandOff::end(std::optional<Error> error)
{
    {
        const std::scoped_lock lock(mutex_);
        isEnded_ = true;
        endError_ = std::move(error);
    }
    changed_.notify_one();
}

void ScreenFrameHandOff::join()
{
    if (thread_.joinable()) {
        thread_.join();
    }
}

void ScreenFrameHandOff::run(const char* threadName)
{
    nameCurrentThread(threadName);
    std::unique_lock lock(mutex_);
    while (true) {
        changed_.wait(lock, [this] { return isEnded_ || !frames_.empty(); });
        if (frames_.empty()) {
            break;
        }
        ScreenFrame frame = std::move(frames_.front());
        frames_.pop_front();
        lock.unlock();
        onFrame_(frame);
        const bool hadPicture = frame.status == ScreenFrame::Status::complete;
        // The picture goes back to its source (a shared-memory segment, a picture to fill again) before the next wait.
        frame = ScreenFrame{};
        lock.lock();
        if (hadPicture) {
            --picturesWaiting_;
        }
    }
    const std::optional<Error> error = endError_;
    lock.unlock();
    if (error && onStop_) {
        onStop_(*error);
    }
}

} // namespace vorlen
