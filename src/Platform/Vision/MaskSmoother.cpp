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
    // Fixed-point blend: new × w + old × (1 − w), rounded.
    constexpr int kScale = 256;
    const int newWeight = static_cast<int>(std::lround(kNewWeight * kScale));
    QImage blended(mask.size(), mask.format());
    for (int y = 0; y < mask.height(); ++y) {
        const uchar* fresh = mask.constScanLine(y);
        const uchar* old = previous_.constScanLine(y);
        uchar* out = blended.scanLine(y);
        for (int x = 0; x < mask.width(); ++x) {
            out[x] = static_cast<uchar>((fresh[x] * newWeight + old[x] * (kScale - newWeight) + kScale / 2) / kScale);
        }
    }
    previous_ = blended;
    previousTime_ = timeSeconds;
    return blended;
}

} // namespace vorlen
