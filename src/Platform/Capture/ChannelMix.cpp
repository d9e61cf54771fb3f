/*
 * Converts interleaved audio between channel counts, copying only when the counts differ.
 */
#include "Platform/Capture/ChannelMix.h"

namespace vorlen {

const float* mixChannels(const float* interleaved, std::int64_t frameCount, int sourceChannels, int channels,
                         std::vector<float>& scratch)
{
    // The result then points into the caller's own samples and `scratch` is left untouched;
    // otherwise it is valid only until `scratch` is next changed.
    if (sourceChannels == channels) {
        return interleaved;
    }
    scratch.resize(std::size_t(frameCount) * std::size_t(channels));
    for (std::int64_t i = 0; i < frameCount; ++i) {
        const float* in = interleaved + i * sourceChannels;
        if (channels == 1) {
            float sum = 0;
            for (int c = 0; c < sourceChannels; ++c) {
                sum += in[c];
            }
            // Dividing by the channel count keeps the range: 0.8 and 0.4 give 0.6.
            scratch[std::size_t(i)] = sum / float(sourceChannels);
        } else {
            // Writes two samples per frame, so `channels` must be 2 here.
            scratch[std::size_t(2 * i)] = in[0];
            scratch[std::size_t(2 * i + 1)] = sourceChannels > 1 ? in[1] : in[0];
        }
    }
    return scratch.data();
}

} // namespace vorlen
