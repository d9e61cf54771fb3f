#include "Platform/Image/BrightnessGrid.h"

#include <QRgb>

#include <algorithm>

namespace vorlen {
namespace {

// `brightness(x, y)` of the pixels of a picture of `size`, averaged per cell.
template <typename Brightness>
std::vector<float> gridOf(QSize size, int columns, int rows, const Brightness& brightness)
{
    const int w = size.width();
    const int h = size.height();
    std::vector<float> cells(static_cast<size_t>(std::max(columns, 0) * std::max(rows, 0)), 0.0f);
    if (cells.empty()) {
        return cells;
    }
    const int m = std::min(h / rows, w / columns);
    const int step = m < 8 ? 1 : m / 8;
    for (int r = 0; r < rows; ++r) {
        const int y0 = r * h / rows;
        const int y1 = (r + 1) * h / rows;
        for (int c = 0; c < columns; ++c) {
            const int x0 = c * w / columns;
            const int x1 = (c + 1) * w / columns;
            std::uint64_t sum = 0;
            std::uint64_t count = 0;
            for (int y = y0; y < y1; y += step) {
                for (int x = x0; x < x1; x += step) {
                    sum += brightness(x, y);
                    ++count;
                }
            }
            cells[static_cast<size_t>(r * columns + c)] =
                static_cast<float>(sum) / static_cast<float>(std::max<std::uint64_t>(count, 1));
        }
    }
    return cells;
}

} // namespace

std::vector<float> brightnessGrid(const QImage& picture, int columns, int rows)
{
    if (picture.isNull()) {
        return {};
    }
    if (picture.format() == QImage::Format_Grayscale8) {
        return brightnessGrid(picture.constBits(), picture.bytesPerLine(), picture.size(), columns, rows);
    }
    const bool isBGRA = picture.format() == QImage::Format_ARGB32_Premultiplied ||
                        picture.format() == QImage::Format_ARGB32 || picture.format() == QImage::Format_RGB32;
    const QImage bgra = isBGRA ? picture : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return gridOf(bgra.size(), columns, rows, [&](int x, int y) {
        const QRgb pixel = reinterpret_cast<const QRgb*>(bgra.constScanLine(y))[x];
        return (54u * qRed(pixel) + 183u * qGreen(pixel) + 19u * qBlue(pixel)) >> 8;
    });
}

std::vector<float> brightnessGrid(const std::uint8_t* grey, std::ptrdiff_t bytesPerLine, QSize size, int columns,
                                  int rows, const std::array<std::uint8_t, 256>* levels, int rotationDegrees)
{
    if (grey == nullptr || size.isEmpty()) {
        return {};
    }
    const int w = size.width();
    const int h = size.height();
    const auto level = [&](int x, int y) {
        const std::uint8_t stored = grey[y * bytesPerLine + x];
        return unsigned(levels != nullptr ? (*levels)[stored] : stored);
    };
    // (x, y) as shown, turned back to where the picture stores it.
    switch (rotationDegrees) {
    case 90:
        return gridOf(size.transposed(), columns, rows, [&](int x, int y) { return level(y, h - 1 - x); });
    case 180:
        return gridOf(size, columns, rows, [&](int x, int y) { return level(w - 1 - x, h - 1 - y); });
    case 270:
        return gridOf(size.transposed(), columns, rows, [&](int x, int y) { return level(w - 1 - y, x); });
    default:
        return gridOf(size, columns, rows, level);
    }
}

} // namespace vorlen
