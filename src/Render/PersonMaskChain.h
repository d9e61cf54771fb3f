#pragma once

#include "Base/Result.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace vorlen {

// The smoothed person mask of one camera frame: the segmenter's mask of this frame blended with the smoothed mask
// of the camera frame before it (MaskSmoother::blend), worked out once, by whichever thread asks first. It depends
// only on this frame and those before it, never on the order or the threads frames are drawn on.
// Thread: any thread, locked inside. Working out a frame may work out its predecessors first; a frame only ever
// waits for earlier ones, so threads asking for several frames at once cannot block each other for good.
class PersonMaskFrame {
public:
    // The segmenter's raw mask of a camera picture (Format_Grayscale8 or Format_Alpha8), or why there is none.
    using Segment = std::function<Result<QImage>(const QImage& camera)>;

    // `camera` is the frame's picture, `previous` the frame it is smoothed with (null to start afresh).
    PersonMaskFrame(QImage camera, std::shared_ptr<PersonMaskFrame> previous, Segment segment);
    PersonMaskFrame(const PersonMaskFrame&) = delete;
    PersonMaskFrame& operator=(const PersonMaskFrame&) = delete;

    // The smoothed mask at the segmenter's size, or the segmenter's failure for this frame (a predecessor that
    // failed leaves this frame unsmoothed). Slow the first time: segments this frame and any predecessor not
    // worked out yet; afterwards the kept result.
    Result<QImage> mask();
    bool isWorkedOut() const;

private:
    mutable std::mutex mutex_;
    // Until worked out; then dropped, so a long run holds only masks.
    QImage camera_;
    std::shared_ptr<PersonMaskFrame> previous_;
    Segment segment_;
    std::optional<Result<QImage>> mask_;
};

// Links the camera frames of one run of frames, fetched in timeline order, into PersonMaskFrames.
// A frame that follows the last one closely (later in the same file by at most MaskSmoother::kLongestStepSeconds,
// same picture size) is smoothed with it; any other (the first, a seek, a jump back, a gap) starts afresh. The
// same file and frame time again (a camera frame shown on several output frames, a stand-in) give the same frame.
// At most kMostPending frames are left for the drawing threads to work out: older ones are worked out on the
// fetching thread, so frames never drawn (the camera out of the scene) cannot pile up their pictures.
// Thread: one thread at a time.
class PersonMaskChain {
public:
    static constexpr std::size_t kMostPending = 8;

    // The frame for `camera`, the picture shown at `frameSeconds` of `file`, segmented by `segment`.
    std::shared_ptr<PersonMaskFrame> link(const QImage& camera, const QString& file, double frameSeconds,
                                          PersonMaskFrame::Segment segment);

private:
    std::shared_ptr<PersonMaskFrame> last_;
    QString lastFile_;
    double lastSeconds_ = 0;
    QSize lastSize_;
    std::deque<std::shared_ptr<PersonMaskFrame>> pending_;
};

} // namespace vorlen
