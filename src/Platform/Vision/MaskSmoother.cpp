#include "Platform/Vision/MaskSmoother.h"

#include <cmath>

namespace vorlen {

QImage MaskSmoother::smooth(const QImage& mask, double timeSeconds)
{
    std::scoped_lock lock(mutex_);
    const bool usable = mask.format() == QImage::Format_Grayscale8 || mask.format() == QImage::Format_Alpha8;
    if (!usable || !std::isfinite(timeSeconds)) {
        previous_ = QImage();
        return mask;
    }
    const bool follows = !previous_.isNull() && previous_.size() == mask.size() &&
                         previous_.format() == mask.format() && timeSeconds >= previousTime_ &&
                         timeSeconds - previousTime_ <= kLongestStepSeconds;
    if (follows && timeSeconds == previousTime_) {
        return previous_;
    }
    if (!follows) {
        previous_ = mask.copy();
        previousTime_ = timeSeconds;
        return previous_;
    }
    QImage blended = blend(mask, previous_);
    previous_ = blended;
    previousTime_ = timeSeconds;
    return blended;
}

QImage MaskSmoother::blend(const QImage& fresh, const QImage& previous)
{
    const bool isMask = fresh.format() == QImage::Format_Grayscale8 || fresh.format() == QImage::Format_Alpha8;
    if (!isMask || previous.size() != fresh.size() || previous.format() != fresh.format()) {
        return fresh;
    }
    // Fixed-point blend: new × w + old × (1 − w), rounded.
    constexpr int kScale = 256;
    const int newWeight = static_cast<int>(std::lround(kNewWeight * kScale));
    QImage blended(fresh.size(), fresh.format());
    for (int y = 0; y < fresh.height(); ++y) {
        const uchar* in = fresh.constScanLine(y);
        const uchar* old = previous.constScanLine(y);
        uchar* out = blended.scanLine(y);
        for (int x = 0; x < fresh.width(); ++x) {
            out[x] = static_cast<uchar>((in[x] * newWeight + old[x] * (kScale - newWeight) + kScale / 2) / kScale);
        }
    }
    return blended;
}

} // namespace vorlen
