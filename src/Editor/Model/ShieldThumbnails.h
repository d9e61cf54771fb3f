#pragma once

#include "Core/Document/Project.h"
#include "Core/Document/Redaction.h"

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QUuid>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace vorlen {

// The two pictures of one secret-shield mask for its review row: the recording around the secret with every
// active mask drawn, and the same without this mask.
struct ShieldThumbnail {
    QImage masked;
    QImage plain;
};

// Making the review pictures of masks from the screen recording.
// Thread: stateless; make() blocks and runs on any thread.
class ShieldThumbnails {
public:
    ShieldThumbnails() = delete;

    struct Request {
        QUuid overlayID;
        Redaction redaction;
    };
    // The pictures that could be made, by overlay id; a request whose frame or rectangle is missing has none.
    using Maker = std::function<std::map<QUuid, ShieldThumbnail>(const Project& project, const QString& screenPath,
                                                                 const std::vector<Request>& requests)>;

    // Source second a mask is pictured at: the later of its first key's time and sourceStart (sourceStart for an
    // empty track), plus 0.05 s.
    static double moment(const Redaction& redaction);
    // The crop of a `frame`-sized picture around `secret` (fractions of the frame, origin top left): secret rounded
    // outward to pixels; height max(60, 3 × its height), width max(3 × that height, its width + 2 × its height);
    // centred on it, moved inside the frame, clipped where the frame is smaller.
    static QRect crop(const QRectF& secret, QSize frame);
    // Reads each requested moment from the movie at `screenPath` (full size, the frame at or just after it) and
    // makes both pictures; one movie reader serves every request, one after the other.
    static std::map<QUuid, ShieldThumbnail> make(const Project& project, const QString& screenPath,
                                                 const std::vector<Request>& requests);
};

} // namespace vorlen
