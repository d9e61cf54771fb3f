#include "Platform/Image/NoiseReduction.h"

#include "Platform/Image/ImageKernels.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace vorlen {

namespace {

// Bilateral filter: 5 pixels across, spatial sigma 3; the unsharp mask blurs with sigma 1.
constexpr int kFilterDiameter = 5;
constexpr double kSpaceSigma = 3.0;
constexpr double kSharpenSigma = 1.0;
// Pixels around the region that take part: the bilateral radius plus the unsharp kernel's reach.
constexpr int kMargin = kFilterDiameter / 2 + 3;

} // namespace

QImage reducedNoise(const QImage& picture, const QRect& region, double noiseLevel, double sharpness)
{
    const QRect wanted = region & picture.rect();
    if (picture.isNull() || wanted.isEmpty()) {
        return {};
    }
    Q_ASSERT(picture.format() == QImage::Format_ARGB32_Premultiplied);
    const QRect around = wanted.adjusted(-kMargin, -kMargin, kMargin, kMargin) & picture.rect();
    const ConstImageView view = constImageView(picture).sub(around);

    cv::Mat colour;
    cv::cvtColor(image::toMat(view), colour, cv::COLOR_BGRA2BGR);
    cv::Mat smoothed;
    const double colourSigma = std::max(noiseLevel, 0.0) * 255.0;
    cv::bilateralFilter(colour, smoothed, kFilterDiameter, colourSigma, kSpaceSigma, cv::BORDER_REPLICATE);
    if (sharpness > 0) {
        cv::Mat blurred;
        cv::GaussianBlur(smoothed, blurred, cv::Size(0, 0), kSharpenSigma, kSharpenSigma, cv::BORDER_REPLICATE);
        cv::addWeighted(smoothed, 1.0 + sharpness, blurred, -sharpness, 0.0, smoothed);
    }

    QImage result(wanted.size(), QImage::Format_ARGB32_Premultiplied);
    if (result.isNull()) {
        return {};
    }
    const QPoint offset = wanted.topLeft() - around.topLeft();
    const ConstImageView original = view;
    const ImageView target = imageView(result);
    image::parallelRows(result.height(), result.width(), [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const uchar* in = smoothed.ptr<uchar>(y + offset.y()) + offset.x() * 3;
            const uchar* alphaRow = original.row(y + offset.y()) + offset.x() * 4;
            uchar* out = target.row(y);
            for (int x = 0; x < result.width(); ++x) {
                const uchar alpha = alphaRow[x * 4 + 3];
                out[x * 4 + 0] = std::min(in[x * 3 + 0], alpha);
                out[x * 4 + 1] = std::min(in[x * 3 + 1], alpha);
                out[x * 4 + 2] = std::min(in[x * 3 + 2], alpha);
                out[x * 4 + 3] = alpha;
            }
        }
    });
    return result;
}

} // namespace vorlen
