#include "Services/Recording/CameraRecorder.h"

#include "Platform/Media/MovieWriter.h"
#include "Platform/Process/HostClock.h"
#include "Services/Recording/CaptureFileWriter.h"

#include <QDebug>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace vorlen {

namespace {

// Movie ticks per second: host times keep their microseconds.
constexpr std::int64_t kTimeScale = 1000000;
constexpr double kMinimumLastFrameSeconds = 1.0 / 30;
// At the stop, a camera's late pictures are waited for while one comes at least this often, this long at most.
constexpr auto kCameraLateQuiet = std::chrono::milliseconds(500);
constexpr double kCameraLateLimitSeconds = 10;

std::int64_t ticks(double seconds)
{
    return std::llround(seconds * double(kTimeScale));
}

} // namespace

CameraRecorder::CameraRecorder(std::unique_ptr<CameraCapture> camera, const CaptureFileWriter& timelineSource,
                               QString path, double frameRate)
    : camera_(std::move(camera)), timelineSource_(timelineSource), path_(std::move(path)),
      frameRate_(frameRate > 0 ? frameRate : 30)
{
}

CameraRecorder::~CameraRecorder()
{
    if (!isDone_) {
        cancel();
    }
}

std::int64_t CameraRecorder::bitRate(int width, int height, double frameRate)
{
    const auto computed = std::int64_t(std::max(24.0, frameRate) * width * height * 0.15);
    return std::max<std::int64_t>(height >= 1080 ? 8000000 : 4000000, computed);
}

CameraChoice CameraRecorder::choice() const
{
    CameraChoice choice;
    choice.device = camera_->description();
    choice.width = camera_->frameSize().width();
    choice.height = camera_->frameSize().height();
    choice.fps = camera_->frameRate();
    // Every camera's pictures reach the recorder as opaque premultiplied BGRA.
    choice.subtype = QStringLiteral("BGRA");
    choice.codec = QStringLiteral("h264");
    choice.bitrate = bitRate(choice.width, choice.height, frameRate_);
    return choice;
}

Result<void> CameraRecorder::start()
{
    CameraCaptureCallbacks callbacks;
    callbacks.onFrame = [this](const CaptureVideoFrame& frame) { place(frame); };
    callbacks.onEnded = [this](const QString& message) {
        {
            const std::scoped_lock lock(mutex_);
            if (isFinishing_) {
                return;
            }
            isLost_ = true;
        }
        pictureSeen_.notify_all();
        if (onWarning) {
            onWarning(message);
        }
    };
    return camera_->start(std::move(callbacks));
}

bool CameraRecorder::isDelivering() const
{
    return camera_->isDelivering();
}

bool CameraRecorder::wasLost() const
{
    const std::scoped_lock lock(mutex_);
    return isLost_;
}

Result<void> CameraRecorder::setupLocked(QSize size, double start)
{
    MovieWriterSettings settings;
    settings.container = MovieWriterSettings::Container::mov;
    settings.videoCodec = MovieWriterSettings::VideoCodec::h264;
    settings.width = size.width();
    settings.height = size.height();
    settings.frameRate = frameRate_;
    settings.videoBitrate = bitRate(size.width(), size.height(), frameRate_);
    settings.keyFrameInterval = int(std::lround(2 * frameRate_));
    // Real-time pictures: no reordering delay, the fastest preset that keeps the rate's quality.
    settings.allowFrameReordering = false;
    settings.preset = MovieWriterSettings::Preset::veryfast;
    settings.videoTimeScale = kTimeScale;
    settings.fragmentSeconds = CaptureFileWriter::fragmentSeconds;
    settings.maxEncoderDelay = CaptureFileWriter::encoderDelaySeconds;
    settings.writesInPlace = true;
    QFile::remove(path_);
    auto writer = std::make_unique<MovieWriter>();
    if (auto opened = writer->open(path_, settings); !opened) {
        return opened;
    }
    writer_ = std::move(writer);
    firstTimeline_ = start;
    return {};
}

void CameraRecorder::place(const CaptureVideoFrame& frame)
{
    if (const std::optional<Error> failed = placeLocked(frame); failed && onWarning) {
        // Told once, outside the lock: the take goes on without the camera from here.
        onWarning(QStringLiteral("The camera is no longer recorded: %1").arg(failed->message));
    }
}

std::optional<Error> CameraRecorder::placeLocked(const CaptureVideoFrame& frame)
{
    const std::scoped_lock lock(mutex_);
    newestHost_ = newestHost_ ? std::max(*newestHost_, frame.hostTime) : frame.hostTime;
    pictureSeen_.notify_all();
    if (hasFailed_ || isFinishing_ || !(frame.hostTime <= stopHost_)) {
        return std::nullopt;
    }
    const auto time = timelineSource_.timelineTime(frame.hostTime);
    if (!time || *time <= lastTimeline_) {
        return std::nullopt;
    }
    if (!writer_) {
        if (auto opened = setupLocked(frame.image.size(), *time); !opened) {
            hasFailed_ = true;
            qWarning().noquote() << "Vorlen: camera writer failed:" << opened.error().message << opened.error().detail;
            return opened.error();
        }
    }
    // Waits for the encoder rather than dropping the picture: a camera that fell behind (the encoder starting,
    // a busy machine) hands its backlog over in a burst, each picture a moment of its own; while this waits, the
    // device keeps what it takes in its own buffers.
    if (auto appended = writer_->appendVideo(frame.image, ticks(*time - *firstTimeline_)); !appended) {
        hasFailed_ = true;
        qWarning().noquote() << "Vorlen: camera writer failed:" << appended.error().message << appended.error().detail;
        return appended.error();
    }
    lastTimeline_ = *time;
    return std::nullopt;
}

Result<std::optional<CameraFile>, CaptureError> CameraRecorder::finish(double stopHost)
{
    std::optional<double> first;
    double last = -1;
    bool isLost = false;
    {
        std::unique_lock lock(mutex_);
        stopHost_ = std::min(stopHost_, stopHost);
        const double giveUp = hostTimeNow() + kCameraLateLimitSeconds;
        // A camera that says it delivers has its first picture on the way, even before one has reached us.
        const auto isCaughtUp = [this] {
            return (newestHost_ ? *newestHost_ >= stopHost_ : !camera_->isDelivering()) || isLost_ || hasFailed_;
        };
        while (std::isfinite(stopHost_) && !isCaughtUp() && hostTimeNow() < giveUp) {
            const std::optional<double> seen = newestHost_;
            if (!pictureSeen_.wait_for(lock, kCameraLateQuiet, [&] { return newestHost_ != seen || isCaughtUp(); })) {
                break;
            }
        }
        isFinishing_ = true;
        first = firstTimeline_;
        last = lastTimeline_;
        isLost = isLost_;
    }
    camera_->stop();
    isDone_ = true;
    // The camera's thread has ended: the writer is ours alone.
    if (!writer_ || isCancelled_) {
        return std::optional<CameraFile>();
    }
    if (!first || last < *first) {
        writer_->cancel();
        QFile::remove(path_);
        return std::optional<CameraFile>();
    }
    // A lost camera shows its last picture for a frame. Otherwise the movie ends with the screen and only a moment
    // past its last picture: at a low rate a picture taken just before the stop would carry it a frame beyond.
    const double end = isLost ? last + std::max(kMinimumLastFrameSeconds, 1.0 / frameRate_)
                              : std::max(last + kMinimumLastFrameSeconds, timelineSource_.elapsed(stopHost));
    if (auto finished = writer_->finish(ticks(end - *first)); !finished) {
        return CaptureError::writerFailed(QStringLiteral("could not complete the camera movie"),
                                          finished.error().message + QLatin1Char(' ') + finished.error().detail);
    }
    return std::optional<CameraFile>(CameraFile{path_, *first});
}

void CameraRecorder::cancel()
{
    {
        const std::scoped_lock lock(mutex_);
        stopHost_ = 0;
        isFinishing_ = true;
    }
    camera_->stop();
    isDone_ = true;
    isCancelled_ = true;
    if (writer_) {
        writer_->cancel();
    }
    QFile::remove(path_);
}

} // namespace vorlen
