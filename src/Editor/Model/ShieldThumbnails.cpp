/*
 * Makes before and after pictures of masks from the screen recording. For each request make()
 * takes the second from moment(), reads that frame, finds the mask's rectangle and has crop()
 * choose the area around it. Both pictures are cut from the same area of the same frame, so they
 * differ only in the mask.
 */
#include "Editor/Model/ShieldThumbnails.h"

#include "Platform/Media/VideoReader.h"
#include "Render/Redactions.h"

#include <algorithm>
#include <cmath>

namespace vorlen {

double ShieldThumbnails::moment(const Redaction& redaction)
{
    double start = redaction.sourceStart;
    if (!redaction.track.empty()) {
        // With a sourceStart of 3, a first key at 2 gives 3.05 and one at 4 gives 4.05.
        start = std::max(redaction.track.front().t, redaction.sourceStart);
    }
    return start + 0.05;
}

QRect ShieldThumbnails::crop(const QRectF& secret, QSize frame)
{
    const double frameWidth = frame.width();
    const double frameHeight = frame.height();
    const double left = std::floor(secret.left() * frameWidth);
    const double top = std::floor(secret.top() * frameHeight);
    const double right = std::ceil(secret.right() * frameWidth);
    const double bottom = std::ceil(secret.bottom() * frameHeight);
    const double secretWidth = right - left;
    const double secretHeight = bottom - top;
    // A secret 200 by 20 pixels at (10, 50) in a 1920 by 1080 frame gives a height of 60 and a
    // width of 240. Centring puts x at -10, which is moved to 0, and y at 30.
    const double height = std::max(60.0, 3 * secretHeight);
    const double width = std::max(3 * height, secretWidth + 2 * secretHeight);
    double x = (left + right) / 2 - width / 2;
    double y = (top + bottom) / 2 - height / 2;
    x = std::min(std::max(x, 0.0), std::max(frameWidth - width, 0.0));
    y = std::min(std::max(y, 0.0), std::max(frameHeight - height, 0.0));
    const QRect placed(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)),
                       static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height)));
    return placed.intersected(QRect(QPoint(0, 0), frame));
}

std::map<QUuid, ShieldThumbnail> ShieldThumbnails::make(const Project& project, const QString& screenPath,
                                                        const std::vector<Request>& requests)
{
    std::map<QUuid, ShieldThumbnail> pictures;
    auto reader = VideoReader::open(screenPath);
    // A movie that does not open gives an empty map, not an error.
    if (!reader) {
        return pictures;
    }
    for (const Request& request : requests) {
        const double at = moment(request.redaction);
        auto frame = reader->frameAt(at);
        if (!frame || !*frame) {
            continue;
        }
        std::optional<QRectF> secret = request.redaction.rect(at);
        // A tracked mask with no rectangle at this moment falls back to its first key; without a
        // track the request is skipped.
        if (!secret) {
            if (request.redaction.track.empty()) {
                continue;
            }
            secret = request.redaction.track.front().rect.rect();
        }
        const QImage& picture = (*frame)->image;
        const QRect area = crop(*secret, picture.size());
        if (area.isEmpty()) {
            continue;
        }
        // QImage shares its pixels until one copy is drawn on, so the decoded frame stays unmasked
        // for the second picture.
        QImage masked = picture;
        Redactions::applyRedactions(masked, project, at);
        QImage plain = picture;
        Redactions::applyRedactions(plain, project, at, request.overlayID);
        pictures[request.overlayID] = ShieldThumbnail{masked.copy(area), plain.copy(area)};
    }
    return pictures;
}

} // namespace vorlen
