#pragma once

#include <QImage>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace vorlen {

// One captured screen frame: a premultiplied BGRA picture (QImage::Format_ARGB32_Premultiplied; other formats are
// converted) and the host time (CLOCK_MONOTONIC seconds) at which it was on screen. QImage shares its pixels, so
// passing frames around copies nothing.
struct CaptureVideoFrame {
    QImage image;
    double hostTime = NAN; // NaN: no valid time; such a frame is refused
    // Times the screen changed since the picture before this one was taken: more than one means pictures were on
    // screen that no frame holds; 0, a grab made while no change was known (its picture may repeat the one before).
    // Sources that do not count them give 1.
    std::int64_t changes = 1;
};

// One captured run of audio: interleaved float samples (nominal range −1 to 1) and the host time of the first one.
// The samples are shared, so a buffer cut into pieces copies only the pieces it must.
struct CaptureAudioBuffer {
    double hostTime = NAN;
    int sampleRate = 0; // Hz
    int channels = 0;
    std::shared_ptr<const std::vector<float>> samples;

    std::int64_t frameCount() const { return samples && channels > 0 ? std::int64_t(samples->size()) / channels : 0; }
};

} // namespace vorlen
