#include "Platform/Image/Checkerboard.h"

#include "Platform/Image/ImageKernels.h"

#include <algorithm>
#include <cstdint>

namespace vorlen {

namespace {

// ⌊value ÷ size⌋ for size > 0 and any sign of value.
qint64 floorDivide(qint64 value, qint64 size)
{
    const qint64 quotient = value / size;
    return (value % size != 0 && value < 0) ? quotient - 1 : quotient;
}

} // namespace

void fillCheckerboard(ImageView destination, int squareSize, const QColor& color0, const QColor& color1, QPoint phase)
{
    if (destination.isEmpty()) {
        return;
    }
    const int size = std::max(squareSize, 1);
    const uint32_t paints[2] = {image::premultipliedPixel(color0), image::premultipliedPixel(color1)};
    image::parallelRows(destination.height, destination.width, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            uint32_t* out = reinterpret_cast<uint32_t*>(destination.row(y));
            // 64-bit so that any phase works without overflow.
            const qint64 rowParity = floorDivide(qint64(y) - phase.y(), size) & 1;
            int x = 0;
            while (x < destination.width) {
                const qint64 square = floorDivide(qint64(x) - phase.x(), size);
                const int squareEnd = int(std::min<qint64>(destination.width, phase.x() + (square + 1) * size));
                std::fill(out + x, out + squareEnd, paints[(square + rowParity) & 1]);
                x = squareEnd;
            }
        }
    });
}

} // namespace vorlen
