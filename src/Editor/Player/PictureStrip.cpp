#include "Editor/Player/PictureStrip.h"

#include "Render/Composition/VideoCompositor.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace vorlen {

PictureStrip::PictureStrip(std::shared_ptr<const Composition> composition, bool held)
    : composition_(std::move(composition)), held_(held)
{
    thread_ = std::thread([this] { run(); });
}

PictureStrip::~PictureStrip()
{
    stop();
    thread_.join();
}

void PictureStrip::stop()
{
    {
        const std::scoped_lock lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
}

void PictureStrip::setHeld(bool held)
{
    {
        const std::scoped_lock lock(mutex_);
        held_ = held;
    }
    wake_.notify_all();
}

std::optional<std::pair<double, QImage>> PictureStrip::nearest(double seconds) const
{
    const std::scoped_lock lock(mutex_);
    if (pictures_.empty()) {
        return std::nullopt;
    }
    auto best = pictures_.lower_bound(seconds);
    if (best == pictures_.end() ||
        (best != pictures_.begin() && seconds - std::prev(best)->first <= best->first - seconds)) {
        best = std::prev(best);
    }
    return std::make_pair(best->first, best->second);
}

int PictureStrip::pictureCount() const
{
    const std::scoped_lock lock(mutex_);
    return int(pictures_.size());
}

void PictureStrip::run()
{
    const double duration = composition_->durationSeconds();
    if (!(duration > 0)) {
        return;
    }
    auto small = std::make_shared<Composition>(*composition_);
    small->renderSize = QSize(std::max(2, composition_->renderSize.width() / 16 * 2),
                              std::max(2, composition_->renderSize.height() / 16 * 2));
    std::optional<VideoCompositor> compositor;
    const double step = std::max(kLeastStepSeconds, duration / kMostPictures);
    for (double at = 0; at < duration; at += step) {
        bool isHeld = false;
        {
            const std::scoped_lock lock(mutex_);
            isHeld = held_;
        }
        if (isHeld) {
            // Held while playing: the files close, so their decoders' pictures do not add to the player's.
            compositor.reset();
        }
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !held_; });
            if (stopping_) {
                return;
            }
        }
        if (!compositor) {
            // The pictures go forward through the timeline: a decoder thread or so per file keeps up, where
            // FFmpeg's one per core would hold a frame set per thread beside the still renderer's decoders.
            compositor.emplace(small, VideoCompositor::Reading::inOrder);
        }
        QImage picture = compositor->render(ticksFromSeconds(at));
        const std::scoped_lock lock(mutex_);
        pictures_.emplace(at, std::move(picture));
    }
}

} // namespace vorlen
