#include "Services/Recording/ScreenStill.h"

#include "Platform/Capture/ScreenSource.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vorlen {

namespace {

constexpr std::chrono::seconds kScreenStillWait{2};

} // namespace

Result<QImage> ScreenStill::grab(ScreenSource& source)
{
    std::mutex mutex;
    std::condition_variable arrived;
    QImage picture;
    ScreenSourceRequest request;
    request.frameRate = 30;
    const Result<void> started = source.start(
        request,
        [&](const ScreenFrame& frame) {
            if (frame.status != ScreenFrame::Status::complete || frame.image.isNull()) {
                return;
            }
            const std::scoped_lock lock(mutex);
            if (picture.isNull()) {
                picture = frame.image;
                arrived.notify_all();
            }
        },
        [](const Error&) {});
    if (!started) {
        return started.error();
    }
    bool hasPicture = false;
    {
        std::unique_lock lock(mutex);
        hasPicture = arrived.wait_for(lock, kScreenStillWait, [&] { return !picture.isNull(); });
    }
    source.stop();
    if (!hasPicture) {
        return Error::make(Error::Code::io, QStringLiteral("The screen gave no picture within 2 seconds."));
    }
    return picture;
}

} // namespace vorlen
