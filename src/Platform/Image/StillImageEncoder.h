#pragma once

#include "Base/Result.h"

#include <QByteArray>
#include <QImage>

namespace vorlen {

// Turns a still picture into the bytes of an image file: PNG (alpha kept), JPEG or HEIC (alpha flattened onto
// white first, as neither carries it). PNG and JPEG record the density `scale` × 72 dots per inch.
// Thread: any thread; slow for large pictures (HEIC most).
class StillImageEncoder {
public:
    enum class Format { png, jpeg, heic };

    // `quality` 0…1 for the lossy formats. Fails with Error::Code::encoding naming the format when the picture is
    // null or the encoder refuses it.
    [[nodiscard]] static Result<QByteArray> encode(const QImage& image, Format format, double scale,
                                                   double quality = 0.92);
    // `image` over opaque white, without alpha; the image itself when it has no alpha channel.
    static QImage flatten(const QImage& image);
};

} // namespace vorlen
