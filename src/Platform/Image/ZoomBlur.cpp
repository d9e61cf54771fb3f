#include "Platform/Image/ZoomBlur.h"

#include "Platform/Image/ImageKernels.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace vorlen {

void zoomBlur(ImageView image, QPointF centre, double amount)
{
    if (image.isEmpty() || !(amount > 0.01) || !std::isfinite(centre.x()) || !std::isfinite(centre.y())) {
        return;
    }
    const double farthest =
        std::max({std::hypot(centre.x(), centre.y()), std::hypot(image.width - centre.x(), centre.y()),
                  std::hypot(centre.x(), image.height - centre.y()),
                  std::hypot(image.width - centre.x(), image.height - centre.y())});
    if (!(farthest > 0)) {
        return;
    }
    amount = std::min(amount, farthest);
    int passes = 0;
    while ((1 << passes) < amount + 1.0) {
        ++passes;
    }
    const int samples = 1 << passes;
    const double innermost = 1.0 - amount / farthest;
    const double step = std::pow(innermost, 1.0 / (samples - 1));

    cv::Mat picture = image::toMat(image);
    cv::Mat scaled(picture.size(), CV_8UC4);
    // OpenCV samples at pixel centres: a picture coordinate p is p − 0.5 there, and so is the centre.
    const double centreX = centre.x() - 0.5;
    const double centreY = centre.y() - 0.5;
    double scale = step;
    for (int pass = 0; pass < passes; ++pass) {
        // scaled(p) = picture(c + scale × (p − c)); after the average the picture holds the mean of 2^(pass+1)
        // samples at scales step^0 … step^(2^(pass+1) − 1).
        const cv::Matx23d map(scale, 0, centreX * (1 - scale), 0, scale, centreY * (1 - scale));
        cv::warpAffine(picture, scaled, map, picture.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                       cv::BORDER_REPLICATE);
        // Halves round down and up on alternate passes so that rounding does not drift one way.
        const int roundUp = pass & 1;
        image::parallelRows(picture.rows, picture.cols, [&](int first, int end) {
            for (int y = first; y < end; ++y) {
                uchar* out = picture.ptr(y);
                const uchar* other = scaled.ptr(y);
                for (int x = 0; x < picture.cols * 4; ++x) {
                    out[x] = uchar((out[x] + other[x] + roundUp) >> 1);
                }
            }
        });
        scale *= scale;
    }
}

} // namespace vorlen
