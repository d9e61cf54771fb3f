#include "Platform/Image/Pixellate.h"

#include "Platform/Image/ImageKernels.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace vorlen {

namespace {

// The first pixel of each cell along an axis of `length` pixels, then `length`: cell k holds the pixels whose
// centre c + 0.5 satisfies origin + k × size ≤ c + 0.5 < origin + (k + 1) × size.
std::vector<int> cellStarts(int length, double size, double origin)
{
    std::vector<int> starts;
    double cell = std::floor((0.5 - origin) / size);
    starts.push_back(0);
    for (;;) {
        // First pixel whose centre reaches the next cell boundary.
        const double boundary = origin + (cell + 1) * size;
        const double nextPixel = std::ceil(boundary - 0.5);
        if (nextPixel >= length) {
            break;
        }
        const int next = int(nextPixel);
        if (next > starts.back()) {
            starts.push_back(next);
        }
        cell += 1;
    }
    starts.push_back(length);
    return starts;
}

} // namespace

void pixellate(ImageView image, double cellSize, QPointF cellOrigin)
{
    if (image.isEmpty()) {
        return;
    }
    const double size = std::isfinite(cellSize) ? std::max(cellSize, 1.0) : 1.0;
    const double originX = std::isfinite(cellOrigin.x()) ? std::fmod(cellOrigin.x(), size) : 0.0;
    const double originY = std::isfinite(cellOrigin.y()) ? std::fmod(cellOrigin.y(), size) : 0.0;
    const std::vector<int> columns = cellStarts(image.width, size, originX);
    const std::vector<int> rows = cellStarts(image.height, size, originY);
    const int cellRows = int(rows.size()) - 1;
    cv::parallel_for_(cv::Range(0, cellRows), [&](const cv::Range& range) {
        for (int cellRow = range.start; cellRow < range.end; ++cellRow) {
            const int top = rows[size_t(cellRow)];
            const int bottom = rows[size_t(cellRow) + 1];
            for (size_t column = 0; column + 1 < columns.size(); ++column) {
                const int left = columns[column];
                const int right = columns[column + 1];
                uint64_t sums[4] = {0, 0, 0, 0};
                for (int y = top; y < bottom; ++y) {
                    const uchar* pixel = image.row(y) + left * 4;
                    for (int x = left; x < right; ++x, pixel += 4) {
                        sums[0] += pixel[0];
                        sums[1] += pixel[1];
                        sums[2] += pixel[2];
                        sums[3] += pixel[3];
                    }
                }
                const uint64_t count = uint64_t(bottom - top) * uint64_t(right - left);
                uchar mean[4];
                for (int channel = 0; channel < 4; ++channel) {
                    mean[channel] = uchar((sums[channel] + count / 2) / count);
                }
                for (int y = top; y < bottom; ++y) {
                    uchar* pixel = image.row(y) + left * 4;
                    for (int x = left; x < right; ++x, pixel += 4) {
                        pixel[0] = mean[0];
                        pixel[1] = mean[1];
                        pixel[2] = mean[2];
                        pixel[3] = mean[3];
                    }
                }
            }
        }
    });
}

} // namespace vorlen
