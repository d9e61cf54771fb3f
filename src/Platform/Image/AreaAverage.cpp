#include "Platform/Image/AreaAverage.h"

#include "Platform/Image/ImageKernels.h"

#include <algorithm>
#include <cmath>

namespace vorlen {

QColor averageColor(ConstImageView image)
{
    if (image.isEmpty()) {
        return QColor(0, 0, 0, 0);
    }
    // cv::sum adds in double per channel; exact for any frame within the size limits.
    const cv::Scalar sums = cv::sum(image::toMat(image));
    const double count = double(image.width) * image.height;
    const double blue = sums[0] / count / 255.0;
    const double green = sums[1] / count / 255.0;
    const double red = sums[2] / count / 255.0;
    const double alpha = sums[3] / count / 255.0;
    if (alpha <= 0) {
        return QColor(0, 0, 0, 0);
    }
    return QColor::fromRgbF(float(std::min(red / alpha, 1.0)), float(std::min(green / alpha, 1.0)),
                            float(std::min(blue / alpha, 1.0)), float(alpha));
}

QColor adjustedColor(const QColor& color, const ColorControls& controls)
{
    const double red = color.redF();
    const double green = color.greenF();
    const double blue = color.blueF();
    const double luma = 0.2125 * red + 0.7154 * green + 0.0721 * blue;
    const auto adjust = [&](double channel) {
        const double value = luma + (channel - luma) * controls.saturation + controls.brightness;
        return float(std::clamp(std::isfinite(value) ? value : 0.0, 0.0, 1.0));
    };
    return QColor::fromRgbF(adjust(red), adjust(green), adjust(blue), color.alphaF());
}

} // namespace vorlen
