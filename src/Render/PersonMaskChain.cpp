#include "Render/PersonMaskChain.h"

#include "Platform/Vision/MaskSmoother.h"

#include <cmath>

namespace vorlen {

PersonMaskFrame::PersonMaskFrame(QImage camera, std::shared_ptr<PersonMaskFrame> previous, Segment segment)
    : camera_(std::move(camera)), previous_(std::move(previous)), segment_(std::move(segment))
{
}

Result<QImage> PersonMaskFrame::mask()
{
    const std::scoped_lock lock(mutex_);
    if (mask_) {
        return *mask_;
    }
    Result<QImage> fresh =
        segment_ ? segment_(camera_)
                 : Result<QImage>(Error::make(Error::Code::generic, QStringLiteral("There is no person segmenter.")));
    if (fresh && previous_) {
        if (const Result<QImage> before = previous_->mask(); before) {
            fresh = MaskSmoother::blend(*fresh, *before);
        }
    }
    mask_ = std::move(fresh);
    camera_ = QImage();
    previous_.reset();
    segment_ = nullptr;
    return *mask_;
}

bool PersonMaskFrame::isWorkedOut() const
{
    const std::scoped_lock lock(mutex_);
    return mask_.has_value();
}

std::shared_ptr<PersonMaskFrame> PersonMaskChain::link(const QImage& camera, const QString& file, double frameSeconds,
                                                       PersonMaskFrame::Segment segment)
{
    const bool sameFile = last_ && file == lastFile_ && camera.size() == lastSize_;
    if (sameFile && frameSeconds == lastSeconds_) {
        return last_;
    }
    const bool follows = sameFile && std::isfinite(frameSeconds) && frameSeconds > lastSeconds_ &&
                         frameSeconds - lastSeconds_ <= MaskSmoother::kLongestStepSeconds;
    auto frame = std::make_shared<PersonMaskFrame>(camera, follows ? last_ : nullptr, std::move(segment));
    last_ = frame;
    lastFile_ = file;
    lastSeconds_ = frameSeconds;
    lastSize_ = camera.size();
    pending_.push_back(frame);
    while (pending_.size() > kMostPending) {
        // The same result whoever works it out; here it only keeps the run's memory bounded.
        if (!pending_.front()->isWorkedOut()) {
            static_cast<void>(pending_.front()->mask());
        }
        pending_.pop_front();
    }
    return frame;
}

} // namespace vorlen
