#pragma once

#include "Platform/Capture/AudioDevices.h"

#include <memory>
#include <vector>

namespace vorlen::test {

// A microphone the test drives: it delivers whatever the test hands to deliver(), on the test's thread.
class FakeAudioCapture final : public AudioCapture {
public:
    struct State {
        bool isRunning = false;
        int starts = 0;
        int stops = 0;
        bool refusesStart = false;
        double unstampedLatency = 0;
        AudioCaptureCallbacks callbacks;
    };

    explicit FakeAudioCapture(std::shared_ptr<State> state, int channels)
        : state_(std::move(state)), channels_(channels)
    {
    }
    ~FakeAudioCapture() override { stop(); }

    Result<void> start(AudioCaptureCallbacks callbacks) override
    {
        if (state_->refusesStart) {
            return Error::make(Error::Code::notFound, QStringLiteral("The microphone “Fake” could not be opened."));
        }
        ++state_->starts;
        state_->isRunning = true;
        state_->callbacks = std::move(callbacks);
        return {};
    }
    void stop() override
    {
        if (state_->isRunning) {
            ++state_->stops;
            state_->isRunning = false;
            state_->callbacks = {};
        }
    }
    QString description() const override { return QStringLiteral("Fake"); }
    QString deviceID() const override { return QStringLiteral("fake"); }
    int channels() const override { return channels_; }
    double latencySeconds() const override { return state_->unstampedLatency; }
    double unstampedLatencySeconds() const override { return state_->unstampedLatency; }

private:
    std::shared_ptr<State> state_;
    int channels_;
};

// Devices with one fake microphone; `state` shows what the code under test did with it and lets the test deliver.
class FakeAudioDevices final : public AudioDevices {
public:
    std::shared_ptr<FakeAudioCapture::State> state = std::make_shared<FakeAudioCapture::State>();
    bool hasMicrophone = true;
    std::vector<QString> openedIDs;

    Result<AudioDeviceList> list() override { return AudioDeviceList{}; }
    Result<std::unique_ptr<AudioCapture>> openMicrophone(const QString& id, bool stereo) override
    {
        openedIDs.push_back(id);
        if (!hasMicrophone) {
            return Error::make(Error::Code::notFound, QStringLiteral("No microphone is connected."));
        }
        return std::unique_ptr<AudioCapture>(std::make_unique<FakeAudioCapture>(state, stereo ? 2 : 1));
    }
    Result<std::unique_ptr<AudioCapture>> openSystemAudio() override
    {
        return Error::make(Error::Code::notFound, QStringLiteral("No audio output is available to record."));
    }
    Result<std::unique_ptr<AudioCapture>> openApplicationAudio(const QString& id) override
    {
        return Error::make(Error::Code::notFound, QStringLiteral("“%1” plays no sound now.").arg(id));
    }

    // Hands `seconds` of a constant `value` stamped at `hostTime` to the running capture, in 10 ms buffers.
    void deliver(double hostTime, double seconds, float value = 0.25f) const
    {
        const auto total = std::int64_t(seconds * 48000 + 0.5);
        for (std::int64_t done = 0; done < total && state->callbacks.onSample; done += 480) {
            const std::int64_t frames = std::min<std::int64_t>(480, total - done);
            CaptureAudioBuffer buffer;
            buffer.hostTime = hostTime + double(done) / 48000;
            buffer.sampleRate = 48000;
            buffer.channels = 1;
            buffer.samples = std::make_shared<const std::vector<float>>(std::size_t(frames), value);
            state->callbacks.onSample(buffer);
            if (state->callbacks.onArrival) {
                state->callbacks.onArrival(*buffer.samples);
            }
        }
    }
};

} // namespace vorlen::test
