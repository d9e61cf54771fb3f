#include "Platform/Image/GaussianBlur.h"

#include "Platform/Image/ImageKernels.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vorlen {

namespace {

// The reduced blur keeps at least this σ (in reduced pixels): below it the bilinear way back up shows, and
// detail finer than the grid folds back.
constexpr double kMinReducedSigma = kExactBlurSigma / 2.0;

bool memoryOverlaps(const cv::Mat& first, const cv::Mat& second)
{
    if (first.empty() || second.empty()) {
        return false;
    }
    const uchar* firstEnd = first.ptr(first.rows - 1) + first.cols * first.elemSize();
    const uchar* secondEnd = second.ptr(second.rows - 1) + second.cols * second.elemSize();
    return first.data < secondEnd && second.data < firstEnd;
}

cv::Rect toCv(const QRect& rect)
{
    return cv::Rect(rect.x(), rect.y(), rect.width(), rect.height());
}

// OpenCV writes into `target` only when it already has the right size and type; anything else would allocate a
// new buffer silently and leave the caller's pixels untouched.
void expectSameBuffer(const cv::Mat& target, const uchar* data)
{
    Q_ASSERT(target.data == data);
    Q_UNUSED(target);
    Q_UNUSED(data);
}

// Full-resolution Gaussian, reading the pixels around the region from `source`.
void exactBlur(const cv::Mat& source, const QRect& region, double sigma, cv::Mat& destination)
{
    image::gaussianBlurArea(source, toCv(region), cv::Size(0, 0), sigma, sigma, destination);
}

// Copies `area` of the picture that is `source` extended without end by repeating its edge pixels.
cv::Mat clampedCopy(const cv::Mat& source, const cv::Rect& area)
{
    cv::Mat copy(area.height, area.width, source.type());
    const size_t pixelBytes = source.elemSize();
    const int realLeft = std::clamp(area.x, 0, source.cols);
    const int realRight = std::clamp(area.x + area.width, 0, source.cols);
    for (int y = 0; y < area.height; ++y) {
        const uchar* from = source.ptr(std::clamp(area.y + y, 0, source.rows - 1));
        uchar* to = copy.ptr(y);
        for (int x = area.x; x < area.x + area.width; ++x, to += pixelBytes) {
            if (x == realLeft && realRight > realLeft) {
                const size_t bytes = size_t(realRight - realLeft) * pixelBytes;
                std::memcpy(to, from + size_t(realLeft) * pixelBytes, bytes);
                to += bytes - pixelBytes;
                x = realRight - 1;
                continue;
            }
            std::memcpy(to, from + size_t(std::clamp(x, 0, source.cols - 1)) * pixelBytes, pixelBytes);
        }
    }
    return copy;
}

// One axis of the reduced grid: the extent [start, start + cells × factor) in source coordinates, laid so that
// the region starts on a cell boundary and reaching beyond the source where edges repeat, split at cell
// boundaries into the cells before the first boundary inside the source, the cells read straight from the
// source, and the rest (the last source pixels that do not fill a cell, and what lies beyond).
struct ReducedAxis {
    int start = 0;
    int cells = 0;
    int splits[4] = {0, 0, 0, 0}; // source coordinates of the segment bounds
};

ReducedAxis reducedAxis(int regionStart, int regionLength, int margin, int factor, int sourceLength)
{
    ReducedAxis axis;
    axis.start = regionStart - factor * ((margin + factor - 1) / factor);
    const int end = regionStart + regionLength + margin;
    axis.cells = (end - axis.start + factor - 1) / factor;
    const int extentEnd = axis.start + axis.cells * factor;
    const int directStart = axis.start >= 0 ? axis.start : axis.start + factor * ((-axis.start + factor - 1) / factor);
    const int directCells = std::max(0, (std::min(extentEnd, sourceLength) - directStart) / factor);
    axis.splits[0] = axis.start;
    axis.splits[1] = directStart;
    axis.splits[2] = directStart + factor * directCells;
    axis.splits[3] = extentEnd;
    return axis;
}

// Box average of `factor` × `factor` cells (factor a power of two dividing both sides) by repeated halving,
// which OpenCV runs on its fast path; each halving rounds to whole bytes.
void areaReduce(const cv::Mat& source, cv::Mat& target, int factor)
{
    Q_ASSERT(source.cols == target.cols * factor && source.rows == target.rows * factor);
    cv::Mat current = source;
    for (int remaining = factor; remaining > 1; remaining /= 2) {
        cv::Mat half;
        if (remaining == 2) {
            half = target;
        } else {
            half.create(current.rows / 2, current.cols / 2, current.type());
        }
        const uchar* data = half.data;
        cv::resize(current, half, half.size(), 0, 0, cv::INTER_AREA);
        expectSameBuffer(half, data);
        current = half;
    }
    if (factor == 1) {
        source.copyTo(target);
    }
}

// Averages the clamp-extended source down by `factor` over the region and its margin, blurs there, and brings
// the region back up bilinearly. The parts of the grid beyond the source are averaged from repeated edge pixels,
// so edge pixels weigh as much as in the full-resolution blur.
void reducedBlur(const cv::Mat& source, const QRect& region, double sigma, int factor, cv::Mat& destination)
{
    const int margin = int(std::ceil(3.0 * sigma)) + 2 * factor;
    const ReducedAxis columns = reducedAxis(region.x(), region.width(), margin, factor, source.cols);
    const ReducedAxis rows = reducedAxis(region.y(), region.height(), margin, factor, source.rows);

    cv::Mat reduced(rows.cells, columns.cells, source.type());
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const cv::Rect block(columns.splits[column], rows.splits[row],
                                 columns.splits[column + 1] - columns.splits[column],
                                 rows.splits[row + 1] - rows.splits[row]);
            if (block.empty()) {
                continue;
            }
            cv::Mat target = reduced(cv::Rect((block.x - columns.start) / factor, (block.y - rows.start) / factor,
                                              block.width / factor, block.height / factor));
            const uchar* data = target.data;
            areaReduce(row == 1 && column == 1 ? source(block) : clampedCopy(source, block), target, factor);
            expectSameBuffer(target, data);
        }
    }
    // Variances add: box of `factor` samples going down, bilinear tent of half-width `factor` coming back up.
    const double f2 = double(factor) * factor;
    const double remaining = sigma * sigma - (f2 - 1.0) / 12.0 - f2 / 6.0;
    const double reducedSigma = std::sqrt(std::max(remaining, 0.25 * f2)) / factor;
    cv::Mat blurred(reduced.size(), reduced.type());
    image::gaussianBlurArea(reduced, cv::Rect(0, 0, reduced.cols, reduced.rows), cv::Size(0, 0), reducedSigma,
                            reducedSigma, blurred);

    // Back up bilinearly: destination pixel x samples the reduced grid at (x + 0.5) ÷ factor − 0.5 cells from
    // the region's first cell, which is what OpenCV's enlargement by `factor` does. Enlarging one cell more on
    // every side keeps OpenCV's own edge handling out of the region.
    const int firstColumn = (region.x() - columns.start) / factor - 1;
    const int firstRow = (region.y() - rows.start) / factor - 1;
    const int cellsAcross = (region.width() + factor - 1) / factor + 2;
    const int cellsDown = (region.height() + factor - 1) / factor + 2;
    Q_ASSERT(firstColumn >= 0 && firstRow >= 0 && firstColumn + cellsAcross <= blurred.cols &&
             firstRow + cellsDown <= blurred.rows);
    cv::Mat enlarged(cellsDown * factor, cellsAcross * factor, source.type());
    cv::resize(blurred(cv::Rect(firstColumn, firstRow, cellsAcross, cellsDown)), enlarged, enlarged.size(), 0, 0,
               cv::INTER_LINEAR);
    const uchar* data = destination.data;
    enlarged(cv::Rect(factor, factor, region.width(), region.height())).copyTo(destination);
    expectSameBuffer(destination, data);
}

int reductionFactor(double sigma, QSize source)
{
    int factor = 1;
    while (sigma / (2.0 * factor) >= kMinReducedSigma) {
        factor *= 2;
    }
    // Beyond the source's own size a coarser grid only averages repeated edge pixels.
    while (factor > 1 && (source.width() < 2 * factor || source.height() < 2 * factor)) {
        factor /= 2;
    }
    return factor;
}

void blurPlane(const cv::Mat& source, const QRect& region, double sigma, cv::Mat destination)
{
    Q_ASSERT(QRect(0, 0, source.cols, source.rows).contains(region));
    Q_ASSERT(destination.cols == region.width() && destination.rows == region.height());
    if (region.isEmpty()) {
        return;
    }
    if (!(sigma > 0.05)) {
        source(toCv(region)).copyTo(destination);
        return;
    }
    sigma = std::min(sigma, kMaxBlurSigma);
    const int factor = reductionFactor(sigma, QSize(source.cols, source.rows));
    if (factor > 1) {
        // Reads all of the source it needs before writing, so it may run in place.
        reducedBlur(source, region, sigma, factor, destination);
        return;
    }
    if (!memoryOverlaps(source, destination)) {
        exactBlur(source, region, sigma, destination);
        return;
    }
    // Copy what the kernel reads (radius 3σ, rounded up generously), then blur from the copy.
    const int margin = int(std::ceil(4.0 * sigma)) + 2;
    const QRect window = region.adjusted(-margin, -margin, margin, margin) & QRect(0, 0, source.cols, source.rows);
    cv::Mat copy;
    source(toCv(window)).copyTo(copy);
    exactBlur(copy, region.translated(-window.topLeft()), sigma, destination);
}

} // namespace

QRect gaussianBlurReach(QSize sourceSize, const QRect& region, double sigma)
{
    const QRect whole(QPoint(), sourceSize);
    if (!(sigma > 0.05)) {
        return region & whole;
    }
    sigma = std::min(sigma, kMaxBlurSigma);
    const int factor = reductionFactor(sigma, sourceSize);
    // The reduced grid reaches its margin and less than one cell more; OpenCV's kernel radius is below 3σ + 1.
    const int margin = factor > 1 ? int(std::ceil(3.0 * sigma)) + 3 * factor : int(std::ceil(4.0 * sigma)) + 2;
    return region.adjusted(-margin, -margin, margin, margin) & whole;
}

void gaussianBlur(ConstImageView source, const QRect& region, double sigma, ImageView destination)
{
    Q_ASSERT(destination.size() == region.size());
    if (source.isEmpty() || destination.isEmpty()) {
        return;
    }
    blurPlane(image::toMat(source), region, sigma, image::toMat(destination));
}

void gaussianBlur(ConstMaskView source, const QRect& region, double sigma, MaskView destination)
{
    Q_ASSERT(destination.size() == region.size());
    if (source.isEmpty() || destination.isEmpty()) {
        return;
    }
    blurPlane(image::toMat(source), region, sigma, image::toMat(destination));
}

void gaussianBlur(ImageView image, double sigma)
{
    gaussianBlur(ConstImageView(image), image.rect(), sigma, image);
}

void gaussianBlur(MaskView mask, double sigma)
{
    gaussianBlur(ConstMaskView(mask), mask.rect(), sigma, mask);
}

} // namespace vorlen
