#include "Services/Recording/ScreenCaptureSession.h"

#include "Platform/Process/HostClock.h"
#include "Services/Recording/CaptureFileWriter.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vorlen {

namespace {

constexpr std::size_t kSessionMaxFrameSizes = 8;

void noteFrameSize(std::vector<std::int64_t>& sizes, std::int64_t frames)
{
    if (sizes.size() >= kSessionMaxFrameSizes || std::find(sizes.begin(), sizes.end(), frames) != sizes.end()) {
        return;
    }
    sizes.push_back(frames);
    std::sort(sizes.begin(), sizes.end());
}

// The buffer moved `seconds` on the host clock; its samples are shared, not copied.
CaptureAudioBuffer shiftedBuffer(const CaptureAudioBuffer& buffer, double seconds)
{
    CaptureAudioBuffer shifted = buffer;
    shifted.hostTime += seconds;
    return shifted;
}

} // namespace

JSONValue ScreenCaptureCounters::toJSON() const
{
    return EncodeObject()
        .set("complete", complete)
        .set("idle", idle)
        .set("other", other)
        .set("systemAudioBuffers", systemAudioBuffers)
        .set("microphoneBuffers", microphoneBuffers)
        .set("systemAudioFrameSizes", systemAudioFrameSizes)
        .set("microphoneFrameSizes", microphoneFrameSizes)
        .set("systemAudioRate", systemAudioRate)
        .set("microphoneRate", microphoneRate)
        .set("systemAudioLagMs", systemAudioLagMs)
        .set("microphoneLagMs", microphoneLagMs)
        .done();
}

ScreenCaptureCounters ScreenCaptureCounters::fromJSON(const DecodeNode& node)
{
    ScreenCaptureCounters counters;
    counters.complete = node.get<std::int64_t>("complete");
    counters.idle = node.get<std::int64_t>("idle");
    counters.other = node.get<std::int64_t>("other");
    counters.systemAudioBuffers = node.get<std::int64_t>("systemAudioBuffers");
    counters.microphoneBuffers = node.get<std::int64_t>("microphoneBuffers");
    counters.systemAudioFrameSizes = node.get<std::vector<std::int64_t>>("systemAudioFrameSizes");
    counters.microphoneFrameSizes = node.get<std::vector<std::int64_t>>("microphoneFrameSizes");
    counters.systemAudioRate = node.get<double>("systemAudioRate");
    counters.microphoneRate = node.get<double>("microphoneRate");
    counters.systemAudioLagMs = node.get<double>("systemAudioLagMs");
    counters.microphoneLagMs = node.get<double>("microphoneLagMs");
    return counters;
}

ScreenCaptureSession::ScreenCaptureSession(CaptureFileWriter& writer) : writer_(writer) {}

ScreenCaptureSession::~ScreenCaptureSession()
{
    stop();
}

Result<void> ScreenCaptureSession::startScreen(std::unique_ptr<ScreenSource> source, const ScreenSourceRequest& request)
{
    // A window's pictures change size whenever it is resized; only a display's change is news.
    isWindowTake_ = request.windowID != 0 || request.windowFromDialog;
    const Result<void> started = source->start(
        request, [this](const ScreenFrame& frame) { handleFrame(frame); },
        [this](const Error& error) {
            screenEnded_ = true;
            if (onStop) {
                onStop(error);
            }
        });
    if (!started) {
        return started.error();
    }
    screen_ = std::move(source);
    return {};
}

Result<void> ScreenCaptureSession::startSystemAudio(std::unique_ptr<AudioCapture> capture)
{
    return startAudio(std::move(capture), false);
}

Result<void> ScreenCaptureSession::startMicrophone(std::unique_ptr<AudioCapture> capture)
{
    return startAudio(std::move(capture), true);
}

Result<void> ScreenCaptureSession::startAudio(std::unique_ptr<AudioCapture> capture, bool isMic)
{
    const AudioCapture& device = *capture;
    AudioCaptureCallbacks callbacks;
    callbacks.onSample = [this, &device, isMic](const CaptureAudioBuffer& buffer) {
        handleAudio(buffer, device, isMic);
    };
    if (isMic) {
        callbacks.onLevel = [this](float level) {
            if (onMicLevel) {
                onMicLevel(level);
            }
        };
    }
    callbacks.onWarning = [this](const QString& sentence) {
        if (onWarning && !screenEnded_) {
            onWarning(sentence);
        }
    };
    if (const Result<void> started = capture->start(std::move(callbacks)); !started) {
        return started.error();
    }
    (isMic ? microphone_ : systemAudio_) = std::move(capture);
    return {};
}

void ScreenCaptureSession::stop()
{
    if (microphone_) {
        microphone_->stop();
        microphone_.reset();
    }
    if (systemAudio_) {
        systemAudio_->stop();
        systemAudio_.reset();
    }
    if (screen_) {
        screen_->stop();
        const ScreenSourceCounters last = screen_->counters();
        screen_.reset();
        const std::scoped_lock lock(countersMutex_);
        lastScreenCounters_ = last;
        counters_.other = last.missedSlots;
    }
}

double ScreenCaptureSession::microphoneLatencySeconds() const
{
    return microphone_ ? microphone_->latencySeconds() : 0.0;
}

ScreenCaptureSession::Counters ScreenCaptureSession::counters() const
{
    const std::scoped_lock lock(countersMutex_);
    return counters_;
}

ScreenSourceCounters ScreenCaptureSession::screenCounters() const
{
    if (screen_) {
        return screen_->counters();
    }
    const std::scoped_lock lock(countersMutex_);
    return lastScreenCounters_;
}

void ScreenCaptureSession::handleFrame(const ScreenFrame& frame)
{
    if (frame.status == ScreenFrame::Status::complete) {
        {
            const std::scoped_lock lock(countersMutex_);
            ++counters_.complete;
        }
        const QSize size = frame.image.size();
        if (!isWindowTake_ && lastPictureSize_.isValid() && size != lastPictureSize_ && onWarning) {
            onWarning(QStringLiteral("The recorded display changed from %1 × %2 to %3 × %4 pixels during the "
                                     "recording: the recording keeps its first size and shows the display whole in "
                                     "it, its proportions kept.")
                          .arg(lastPictureSize_.width())
                          .arg(lastPictureSize_.height())
                          .arg(size.width())
                          .arg(size.height()));
        }
        lastPictureSize_ = size;
        writer_.appendVideo(CaptureVideoFrame{frame.image, frame.hostTime, frame.changes});
        return;
    }
    {
        const std::scoped_lock lock(countersMutex_);
        ++counters_.idle;
    }
    writer_.appendIdle(std::isfinite(frame.hostTime) ? frame.hostTime : hostTimeNow());
}

void ScreenCaptureSession::handleAudio(const CaptureAudioBuffer& buffer, const AudioCapture& capture, bool isMic)
{
    const std::int64_t frames = buffer.frameCount();
    if (frames <= 0 || buffer.sampleRate <= 0) {
        return;
    }
    {
        const std::scoped_lock lock(countersMutex_);
        std::int64_t& count = isMic ? counters_.microphoneBuffers : counters_.systemAudioBuffers;
        ++count;
        noteFrameSize(isMic ? counters_.microphoneFrameSizes : counters_.systemAudioFrameSizes, frames);
        (isMic ? counters_.microphoneRate : counters_.systemAudioRate) = buffer.sampleRate;
        if (std::isfinite(buffer.hostTime)) {
            double& lag = isMic ? counters_.microphoneLagMs : counters_.systemAudioLagMs;
            lag += ((hostTimeNow() - buffer.hostTime) * 1000.0 - lag) / double(count);
        }
    }
    // The device's own latency, when the stamps leave it in: a microphone heard the sound that much earlier, a
    // sink plays what its monitor hands out that much later.
    const double latency = capture.unstampedLatencySeconds();
    const CaptureAudioBuffer placed = latency != 0 ? shiftedBuffer(buffer, -latency) : buffer;
    writer_.appendAudio(placed, isMic);
}

} // namespace vorlen
