#pragma once

#include "Platform/Image/Frame.h"
#include "Platform/Image/ImageView.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdint>

namespace vorlen::testing_support {

inline QImage frameOf(QSize size, const QColor& color = Qt::transparent)
{
    QImage frame = makeFrame(size).value();
    frame.fill(color);
    return frame;
}

// 64×36, opaque white, with an opaque red block over columns 0..15 and rows 0..7 only: a flipped axis or a
// shifted window moves the red.
inline QImage redBlockFixture()
{
    QImage frame = frameOf(QSize(64, 36), Qt::white);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x) {
            frame.setPixel(x, y, qRgba(255, 0, 0, 255));
        }
    }
    return frame;
}

// The premultiplied pixel as stored (0xAARRGGBB).
inline uint32_t pixel(const QImage& frame, int x, int y)
{
    return reinterpret_cast<const uint32_t*>(frame.constScanLine(y))[x];
}

inline int red(uint32_t value)
{
    return int((value >> 16) & 0xff);
}
inline int green(uint32_t value)
{
    return int((value >> 8) & 0xff);
}
inline int blue(uint32_t value)
{
    return int(value & 0xff);
}
inline int alpha(uint32_t value)
{
    return int(value >> 24);
}

// Every colour byte at most its alpha.
inline bool isValidPremultiplied(const QImage& frame)
{
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            const uint32_t value = pixel(frame, x, y);
            if (red(value) > alpha(value) || green(value) > alpha(value) || blue(value) > alpha(value)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace vorlen::testing_support
