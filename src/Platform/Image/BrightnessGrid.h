#pragma once

#include <QImage>
#include <QSize>

#include <array>
#include <cstdint>
#include <vector>

namespace vorlen {

// Brightness of a `columns` × `rows` grid of cells laid over a picture, row by row from the top: each cell the mean
// of (54 R + 183 G + 19 B) >> 8 over its sampled pixels. A cell spans pixel rows r·h/rows to (r+1)·h/rows and
// columns likewise (integer divisions); every s-th row and column is sampled, s being an eighth of the smaller
// cell side (1 for cells under 8 pixels), so about 8 × 8 pixels per cell whatever the picture's size. A cell with
// no pixel is 0. Empty for a null picture. Thread: any.
std::vector<float> brightnessGrid(const QImage& picture, int columns, int rows);

// The same over one byte of brightness per pixel (a grey picture of `size`, or the luma plane of a decoded frame),
// each byte mapped through `levels` when given (limited-range luma to 0…255). The grid is laid over the picture
// as shown after a clockwise turn by `rotationDegrees` (0, 90, 180 or 270).
std::vector<float> brightnessGrid(const std::uint8_t* grey, std::ptrdiff_t bytesPerLine, QSize size, int columns,
                                  int rows, const std::array<std::uint8_t, 256>* levels = nullptr,
                                  int rotationDegrees = 0);

} // namespace vorlen
