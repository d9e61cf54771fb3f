#include "Services/PeakEnvelope.h"

#include "Platform/Media/AudioReader.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vorlen {

namespace {

constexpr int kValuesPerSecond = 100;
constexpr int kFramesPerValue = AudioReader::kSampleRate / kValuesPerSecond;
// A quarter second of mono audio per read: small enough to keep memory flat, large enough to amortise the calls.
constexpr std::int64_t kChunkFrames = AudioReader::kSampleRate / 4;

} // namespace

PeakEnvelopeBuilder::PeakEnvelopeBuilder(int framesPerValue) : framesPerValue_(framesPerValue)
{
    Q_ASSERT(framesPerValue >= 1);
}

void PeakEnvelopeBuilder::append(const float* interleaved, std::int64_t frameCount, int channelCount)
{
    Q_ASSERT(channelCount >= 1);
    const float channelScale = 1.0f / static_cast<float>(channelCount);
    for (std::int64_t frame = 0; frame < frameCount; ++frame) {
        float magnitude;
        if (channelCount == 1) {
            magnitude = std::fabs(interleaved[frame]);
        } else {
            const float* samples = interleaved + frame * channelCount;
            float sum = 0;
            for (int channel = 0; channel < channelCount; ++channel) {
                sum += samples[channel];
            }
            magnitude = std::fabs(sum * channelScale);
        }
        // Written so that a NaN magnitude leaves the peak as it is.
        if (magnitude > windowPeak_) {
            windowPeak_ = magnitude;
        }
        if (++framesInWindow_ == framesPerValue_) {
            values_.push_back(std::min(windowPeak_, 1.0f));
            framesInWindow_ = 0;
            windowPeak_ = 0;
        }
    }
}

std::vector<float> PeakEnvelopeBuilder::takeValues()
{
    return std::exchange(values_, {});
}

std::vector<float> measurePeakEnvelope(const QString& path)
{
    Result<AudioReader> reader = AudioReader::open(path, 1);
    if (!reader) {
        return {};
    }
    PeakEnvelopeBuilder builder(kFramesPerValue);
    std::vector<float> chunk(static_cast<size_t>(kChunkFrames));
    for (;;) {
        const Result<std::int64_t> read = reader->read(chunk.data(), kChunkFrames);
        if (!read || *read == 0) {
            break;
        }
        builder.append(chunk.data(), *read);
    }
    return builder.takeValues();
}

} // namespace vorlen
