#include "Render/BaseCache.h"
#include "Render/LayerSupport.h"

#include "Platform/Image/Composite.h"
#include "Platform/Image/Frame.h"
#include "Platform/Image/ImageView.h"

#include <QColor>
#include <QRect>

#include <algorithm>
#include <cstring>

namespace vorlen {

namespace {

bool samePoint(const QPointF& first, const QPointF& second)
{
    return first.x() == second.x() && first.y() == second.y();
}

} // namespace

bool CursorKey::operator==(const CursorKey& other) const
{
    return samePoint(position, other.position) && alpha == other.alpha && shape == other.shape &&
           clickTime == other.clickTime;
}

bool BaseKey::operator==(const BaseKey& other) const
{
    return screen == other.screen && size.width() == other.size.width() && size.height() == other.size.height() &&
           clip == other.clip && scene == other.scene && camera == other.camera && cursor == other.cursor &&
           std::equal(masks.begin(), masks.end(), other.masks.begin(), other.masks.end(), sameRect);
}

QImage BaseCache::base(const BaseKey& key, const std::function<QImage()>& draw)
{
    const std::scoped_lock lock(mutex_);
    const bool isRepeat = lastKey_ && *lastKey_ == key;
    if (isRepeat && cached_) {
        ++hits_;
        return *cached_;
    }
    QImage drawn = draw();
    if (isRepeat) {
        if (std::optional<QImage> kept = keepLocked(drawn, key.size)) {
            cached_ = std::move(kept);
        }
    } else {
        lastKey_ = key;
        cached_.reset();
    }
    return drawn;
}

BaseCache::Stats BaseCache::stats() const
{
    const std::scoped_lock lock(mutex_);
    return Stats{hits_, keeps_, buffer_.size()};
}

std::optional<QImage> BaseCache::keepLocked(const QImage& drawn, const QSizeF& size)
{
    if (drawn.isNull() || !(size.width() >= 1) || !(size.height() >= 1) || size.width() > kMaxFrameSide ||
        size.height() > kMaxFrameSide) {
        return std::nullopt;
    }
    const QSize pixels(int(size.width()), int(size.height()));
    if (buffer_.size() != pixels) {
        buffer_ = QImage();
        Result<QImage> made = makeFrame(pixels);
        if (!made) {
            return std::nullopt;
        }
        buffer_ = std::move(made).value();
    }
    const QImage source = drawn.format() == QImage::Format_ARGB32_Premultiplied
                              ? drawn
                              : drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Writing detaches the buffer when a copy handed out earlier still shares it.
    ImageView target = imageView(buffer_);
    const QRect common = QRect(QPoint(0, 0), pixels).intersected(source.rect());
    if (common != target.rect()) {
        fill(target, Qt::transparent);
    }
    const ConstImageView from = constImageView(source);
    for (int y = 0; y < common.height(); ++y) {
        std::memcpy(target.row(y), from.row(y), size_t(common.width()) * 4);
    }
    ++keeps_;
    return buffer_;
}

} // namespace vorlen
