#pragma once

// Shared pieces of the image operations: OpenCV headers over our views and the pixel arithmetic. Included by the
// .cpp files of this folder (and their tests) only; the public headers speak QImage and views, never OpenCV.

#include "Platform/Image/ImageView.h"

#include <QColor>

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vorlen::image {

// A cv::Mat header over the same memory (no copy). The Mat of a read-only view must only be read.
inline cv::Mat toMat(ImageView view)
{
    return cv::Mat(view.height, view.width, CV_8UC4, view.data, size_t(view.bytesPerLine));
}
inline cv::Mat toMat(ConstImageView view)
{
    return cv::Mat(view.height, view.width, CV_8UC4, const_cast<uchar*>(view.data), size_t(view.bytesPerLine));
}
inline cv::Mat toMat(MaskView view)
{
    return cv::Mat(view.height, view.width, CV_8UC1, view.data, size_t(view.bytesPerLine));
}
inline cv::Mat toMat(ConstMaskView view)
{
    return cv::Mat(view.height, view.width, CV_8UC1, const_cast<uchar*>(view.data), size_t(view.bytesPerLine));
}

// Below this many pixels a split across threads costs more than it saves.
inline constexpr qint64 kParallelPixels = 64 * 1024;

// Calls body(firstRow, endRow) over bands covering [0, rows), on OpenCV's threads when the work (rows × width
// pixels) is large enough. Each row belongs to exactly one band, so bodies that write only their own rows give
// the same bytes whatever the thread count.
template <class Body> void parallelRows(int rows, int width, const Body& body)
{
    if (rows <= 0) {
        return;
    }
    if (qint64(rows) * width < kParallelPixels || cv::getNumThreads() <= 1) {
        body(0, rows);
        return;
    }
    const double stripes = std::min(rows, cv::getNumThreads() * 4);
    cv::parallel_for_(
        cv::Range(0, rows), [&](const cv::Range& range) { body(range.start, range.end); }, stripes);
}

// x × a ÷ 255 for all four bytes of a pixel at once, rounded to nearest (Qt's BYTE_MUL); a in 0…255.
inline uint32_t byteMul(uint32_t x, uint32_t a)
{
    uint32_t t = (x & 0xff00ffu) * a;
    t = (t + ((t >> 8) & 0xff00ffu) + 0x800080u) >> 8;
    t &= 0xff00ffu;
    x = ((x >> 8) & 0xff00ffu) * a;
    x = (x + ((x >> 8) & 0xff00ffu) + 0x800080u);
    x &= 0xff00ff00u;
    return x | t;
}

// a × b ÷ 255 rounded to nearest, for bytes.
inline uint32_t mul255(uint32_t a, uint32_t b)
{
    const uint32_t t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

inline uint32_t alphaOf(uint32_t pixel)
{
    return pixel >> 24;
}

// A colour as one premultiplied pixel (BGRA bytes read as a little-endian word: A in the top byte).
inline uint32_t premultipliedPixel(const QColor& color)
{
    const QRgb rgba = color.rgba();
    return qPremultiply(rgba);
}

// Byte value of a unit fraction, rounded and clamped.
inline uint32_t unitToByte(double value)
{
    if (!(value > 0)) {
        return 0;
    }
    return value >= 1 ? 255u : uint32_t(std::lround(value * 255.0));
}

// Gaussian of `source` inside `region` (a rectangle of source), written to `destination` (region's size, not
// overlapping `source`). Pixels around the region inside `source` take part; edges repeat only at the bounds
// of `source` itself. A kernel size of 1 leaves that axis alone.
void gaussianBlurArea(const cv::Mat& source, const cv::Rect& region, cv::Size kernelSize, double sigmaX, double sigmaY,
                      cv::Mat& destination);

} // namespace vorlen::image
