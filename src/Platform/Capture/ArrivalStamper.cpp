#include "Platform/Capture/ArrivalStamper.h"

#include <algorithm>
#include <cmath>

namespace vorlen {

ArrivalStamper::ArrivalStamper(int sampleRate, int channels, double holdSeconds)
    : sampleRate_(sampleRate), channels_(channels),
      holdFrames_(std::max<std::int64_t>(0, std::llround(holdSeconds * sampleRate)))
{
    isHolding_ = holdFrames_ > 0;
}

void ArrivalStamper::arrive(double now, std::span<const float> samples, const Deliver& deliver)
{
    const auto frames = std::int64_t(samples.size()) / channels_;
    const double candidate = now - double(framesRead_ + frames) / sampleRate_;
    if (isOriginLoose_) {
        originHost_ = candidate;
        hasOrigin_ = true;
        isOriginLoose_ = false;
    } else {
        originHost_ = std::min(originHost_ + (now - lastArrival_) * kCreepPerSecond, candidate);
    }
    lastArrival_ = now;
    const std::int64_t position = framesRead_;
    framesRead_ += frames;
    if (!deliver) {
        isHolding_ = isHolding_ && framesRead_ < holdFrames_;
        return;
    }
    auto copied = std::make_shared<const std::vector<float>>(samples.begin(), samples.end());
    if (isHolding_) {
        held_.push_back(Held{position, std::move(copied)});
        if (framesRead_ >= holdFrames_) {
            flush(deliver);
        }
        return;
    }
    CaptureAudioBuffer buffer;
    buffer.hostTime = originHost_ + double(position) / sampleRate_;
    buffer.sampleRate = sampleRate_;
    buffer.channels = channels_;
    buffer.samples = std::move(copied);
    deliver(buffer);
}

void ArrivalStamper::skip(std::int64_t frames)
{
    framesRead_ += frames;
}

void ArrivalStamper::flush(const Deliver& deliver)
{
    isHolding_ = false;
    if (deliver) {
        deliverHeld(deliver);
    }
    held_.clear();
}

void ArrivalStamper::deliverHeld(const Deliver& deliver)
{
    for (Held& held : held_) {
        CaptureAudioBuffer buffer;
        buffer.hostTime = originHost_ + double(held.position) / sampleRate_;
        buffer.sampleRate = sampleRate_;
        buffer.channels = channels_;
        buffer.samples = std::move(held.samples);
        deliver(buffer);
    }
}

void ArrivalStamper::forgetOrigin()
{
    isOriginLoose_ = true;
}

double ArrivalStamper::positionHostTime() const
{
    return hasOrigin_ ? originHost_ + double(framesRead_) / sampleRate_ : NAN;
}

double ArrivalStamper::originHostTime() const
{
    return hasOrigin_ ? originHost_ : NAN;
}

void ArrivalStamper::reset()
{
    originHost_ = 0;
    hasOrigin_ = false;
    isOriginLoose_ = true;
    lastArrival_ = 0;
    framesRead_ = 0;
    isHolding_ = holdFrames_ > 0;
    held_.clear();
}

} // namespace vorlen
