#pragma once

#include <QImage>

#include <mutex>

namespace vorlen {

// Smooths a stream of person masks over time, so that the outline of a still presenter does not flicker from one
// frame to the next: each mask is blended with the smoothed mask of the frame just before it. A mask that does not
// follow its predecessor closely in time (the first one, a seek, a jump back, a gap above kLongestStepSeconds) or
// differs in size starts afresh. Exports drawing frames in order therefore get the same masks every time.
// Thread: any thread, locked inside.
class MaskSmoother {
public:
    static constexpr double kLongestStepSeconds = 0.25;
    // The weight of the new mask in the blend.
    static constexpr double kNewWeight = 0.5;

    // The smoothed form of `mask` (Format_Grayscale8 or Format_Alpha8; other formats come back unchanged and
    // reset the history) for the frame at `timeSeconds`. The same time again gives the same smoothed mask.
    QImage smooth(const QImage& mask, double timeSeconds);

    // `fresh` blended with `previous`, the smoothed mask of the frame before it (new × kNewWeight + old × the
    // rest, rounded); `fresh` itself when the two differ in size or format or either is not a coverage mask.
    static QImage blend(const QImage& fresh, const QImage& previous);

private:
    std::mutex mutex_;
    QImage previous_;
    double previousTime_ = 0;
};

} // namespace vorlen
