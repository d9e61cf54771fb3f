#include "Services/SelfTest/LiveTake.h"

#include "Platform/Capture/AudioCapture.h"
#include "Platform/Capture/PulseAudioDevices.h"
#include "Platform/Capture/X11InputSource.h"
#include "Platform/Capture/X11ScreenSource.h"
#include "Platform/Process/HostClock.h"

namespace vorlen::CaptureSelfTest {

QRectF globalRectOf(const QRect& area, int screenHeight)
{
    return QRectF(area.x(), screenHeight - area.y() - area.height(), area.width(), area.height());
}

Result<std::unique_ptr<LiveTake>> LiveTake::start(RecordingOptions options, const Sources& sources)
{
    const bool wantsSystemAudio = options.systemAudioSource != QLatin1String("none");
    const std::optional<QString> microphoneID = options.microphoneID;
    const auto frameRate = int(options.frameRate);
    Result<std::unique_ptr<RecordingEngine>> engine = RecordingEngine::create(std::move(options));
    if (!engine) {
        return engine.error();
    }
    std::unique_ptr<LiveTake> take(new LiveTake());
    take->engine_ = std::move(*engine);
    RecordingEngine* recorder = take->engine_.get();

    PulseAudioDevices devices(sources.pulseServer);
    if (wantsSystemAudio) {
        Result<std::unique_ptr<AudioCapture>> capture = devices.openSystemAudio();
        if (!capture) {
            take->abort();
            return capture.error();
        }
        take->systemAudio_ = std::move(*capture);
    }
    if (microphoneID) {
        Result<std::unique_ptr<AudioCapture>> capture = devices.openMicrophone(*microphoneID, false);
        if (!capture) {
            take->abort();
            return capture.error();
        }
        take->microphone_ = std::move(*capture);
    }
    if (take->systemAudio_) {
        AudioCaptureCallbacks callbacks;
        callbacks.onSample = [recorder](const CaptureAudioBuffer& buffer) { recorder->appendSystemAudio(buffer); };
        if (Result<void> started = take->systemAudio_->start(std::move(callbacks)); !started) {
            take->abort();
            return started.error();
        }
    }
    if (take->microphone_) {
        AudioCaptureCallbacks callbacks;
        callbacks.onSample = [recorder](const CaptureAudioBuffer& buffer) { recorder->appendMicrophone(buffer); };
        if (Result<void> started = take->microphone_->start(std::move(callbacks)); !started) {
            take->abort();
            return started.error();
        }
    }
    if (recorder->options().recordEvents) {
        take->input_ = std::make_unique<X11InputSource>(sources.display);
        // Only the pointer is sampled; clicks and keys are not needed by the self-tests.
        if (Result<void> listening = take->input_->start([](const InputEvent&) {}, false); !listening) {
            take->abort();
            return listening.error();
        }
        take->sampling_.store(true);
        const QRectF rect = recorder->options().target.rect;
        const int height = sources.screenHeight;
        take->cursorSampler_ =
            std::thread([recorder, input = take->input_.get(), rect, height, flag = &take->sampling_] {
                double next = hostTimeNow();
                while (flag->load()) {
                    if (const std::optional<PointerState> pointer = input->pointer()) {
                        EventNormalizer::RawCursor sample;
                        sample.t = hostTimeNow();
                        sample.point = QPointF(pointer->position.x(), height - pointer->position.y());
                        sample.rect = rect;
                        recorder->appendCursor(sample);
                    }
                    next += 1.0 / 60;
                    sleepUntilHostTime(next);
                }
            });
    }
    take->screen_ = std::make_unique<X11ScreenSource>(sources.display);
    ScreenSourceRequest request;
    request.area = sources.area;
    request.windowID = sources.windowID;
    request.frameRate = frameRate;
    const Result<void> started = take->screen_->start(
        request,
        [recorder](const ScreenFrame& frame) {
            if (frame.status == ScreenFrame::Status::idle) {
                recorder->appendIdle(frame.hostTime);
            } else {
                recorder->appendVideo(CaptureVideoFrame{frame.image, frame.hostTime});
            }
        },
        [recorder](const Error& error) { recorder->reportProblem(CaptureError::targetUnavailable(error.message)); });
    if (!started) {
        take->abort();
        return started.error();
    }
    return take;
}

LiveTake::~LiveTake()
{
    if (!finished_) {
        abort();
    }
}

ScreenSourceCounters LiveTake::counters() const
{
    return sourcesStopped_ || !screen_ ? finalCounters_ : screen_->counters();
}

double LiveTake::microphoneLatencySeconds() const
{
    return microphone_ ? microphone_->latencySeconds() : 0.0;
}

void LiveTake::stopSources()
{
    if (sourcesStopped_) {
        return;
    }
    sampling_.store(false);
    if (cursorSampler_.joinable()) {
        cursorSampler_.join();
    }
    if (input_) {
        input_->stop();
    }
    if (screen_) {
        screen_->stop();
        finalCounters_ = screen_->counters();
    }
    if (systemAudio_) {
        systemAudio_->stop();
    }
    if (microphone_) {
        microphone_->stop();
    }
    sourcesStopped_ = true;
}

Result<RecordingOutput> LiveTake::stop(double hostTime)
{
    finished_ = true;
    stopSources();
    return engine_->stop(hostTime);
}

void LiveTake::abort()
{
    finished_ = true;
    stopSources();
    if (engine_) {
        engine_->abort();
    }
}

} // namespace vorlen::CaptureSelfTest
