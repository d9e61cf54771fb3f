/*
 * Feeds interleaved stereo to Rubber Band, which works on one plane per channel, and interleaves
 * what comes back. process() and retrieve() share two scratch planes whose contents matter only
 * within a call. A caller asks samplesRequired(), passes in that many frames, then empties
 * available() through retrieve().
 */
#include "Platform/Media/RealTimeStretcher.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <vector>

namespace vorlen {

namespace {

constexpr int kStretchSampleRate = 48000;
constexpr int kStretchChannels = 2;
constexpr std::int64_t kStretchBlock = 1024;

} // namespace

struct RealTimeStretcher::Impl {
    RubberBand::RubberBandStretcher stretcher;
    std::vector<float> left;
    std::vector<float> right;

    // Rubber Band takes a time ratio, output length over input length, so the speed goes in as its
    // reciprocal: speed 2 gives 0.5, and 1024 frames in come out as about 512.
    Impl(double speed, Engine engine)
        : stretcher(kStretchSampleRate, kStretchChannels,
                    RubberBand::RubberBandStretcher::OptionProcessRealTime |
                        RubberBand::RubberBandStretcher::OptionChannelsTogether |
                        (engine == Engine::finer ? RubberBand::RubberBandStretcher::OptionEngineFiner
                                                 : RubberBand::RubberBandStretcher::OptionEngineFaster),
                    1.0 / speed),
          left(std::size_t(kStretchBlock) * 8), right(std::size_t(kStretchBlock) * 8)
    {
        stretcher.setMaxProcessSize(kStretchBlock * 8);
    }

    // Only grows, and resizes both planes together, so testing the left one is enough.
    void ensure(std::int64_t frames)
    {
        if (std::int64_t(left.size()) < frames) {
            left.resize(std::size_t(frames));
            right.resize(std::size_t(frames));
        }
    }
};

// Moving takes the Impl away: a moved-from stretcher may only be destroyed or assigned to.
RealTimeStretcher::RealTimeStretcher(double speed, Engine engine) : impl_(std::make_unique<Impl>(speed, engine)) {}
RealTimeStretcher::RealTimeStretcher(RealTimeStretcher&&) noexcept = default;
RealTimeStretcher& RealTimeStretcher::operator=(RealTimeStretcher&&) noexcept = default;
RealTimeStretcher::~RealTimeStretcher() = default;

std::int64_t RealTimeStretcher::samplesRequired() const
{
    // At least 1, so that a feeding loop always moves on; at most 8192, the size the planes start
    // with.
    return std::clamp<std::int64_t>(std::int64_t(impl_->stretcher.getSamplesRequired()), 1, kStretchBlock * 8);
}

void RealTimeStretcher::process(const float* interleaved, std::int64_t frameCount)
{
    impl_->ensure(frameCount);
    for (std::int64_t i = 0; i < frameCount; ++i) {
        impl_->left[std::size_t(i)] = interleaved[2 * i];
        impl_->right[std::size_t(i)] = interleaved[2 * i + 1];
    }
    const float* channels[kStretchChannels] = {impl_->left.data(), impl_->right.data()};
    // The false says that more input follows, so the stretcher holds back its tail instead of
    // flushing it.
    impl_->stretcher.process(channels, std::size_t(frameCount), false);
}

std::int64_t RealTimeStretcher::available() const
{
    return std::max(0, impl_->stretcher.available());
}

std::int64_t RealTimeStretcher::retrieve(float* interleaved, std::int64_t frameCount)
{
    const std::int64_t count = std::min(frameCount, available());
    impl_->ensure(count);
    float* channels[kStretchChannels] = {impl_->left.data(), impl_->right.data()};
    // May be fewer than asked for; only these frames are interleaved and reported.
    const auto got = std::int64_t(impl_->stretcher.retrieve(channels, std::size_t(count)));
    for (std::int64_t i = 0; i < got; ++i) {
        interleaved[2 * i] = impl_->left[std::size_t(i)];
        interleaved[2 * i + 1] = impl_->right[std::size_t(i)];
    }
    return got;
}

std::int64_t RealTimeStretcher::startDelay() const
{
    return std::int64_t(impl_->stretcher.getStartDelay());
}

} // namespace vorlen
