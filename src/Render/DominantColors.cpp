/*
 * Shrinks a picture to a small square grid, sorts the grid's pixels by weighted brightness and
 * turns each half of the sorted list into one hex colour. The sort has to come before the
 * averaging, because the halves are plain iterator ranges split at the middle of the list.
 */
#include "Render/DominantColors.h"

#include "Platform/Image/Frame.h"
#include "Platform/Image/ImageView.h"
#include "Platform/Image/Resample.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vorlen {

namespace {

using DominantSample = std::array<double, 3>;

double dominantKey(const DominantSample& sample)
{
    return 0.3 * sample[0] + 0.59 * sample[1] + 0.11 * sample[2];
}

// Each channel is pushed away from the mean's grey by 1.6, then held to a byte and truncated. A
// mean of (200, 100, 60) has grey 120 and becomes (248, 88, 24), written "#F85818".
QString dominantAverage(std::vector<DominantSample>::const_iterator first,
                        std::vector<DominantSample>::const_iterator last)
{
    const auto count = std::distance(first, last);
    // An empty range divides by 1 and gives black instead of NaN.
    const double divisor = count > 1 ? double(count) : 1.0;
    std::array<double, 3> mean{0, 0, 0};
    for (auto sample = first; sample != last; ++sample) {
        for (std::size_t channel = 0; channel < 3; ++channel) {
            mean[channel] += (*sample)[channel];
        }
    }
    for (double& channel : mean) {
        channel /= divisor;
    }
    const double grey = (mean[0] + mean[1] + mean[2]) / 3;
    std::array<int, 3> bytes{};
    for (std::size_t channel = 0; channel < 3; ++channel) {
        const double vivid = grey + (mean[channel] - grey) * 1.6;
        // NaN passes through std::clamp unchanged, and converting it to int is undefined, so it is
        // replaced first.
        const double held = std::isnan(vivid) ? 0 : std::clamp(vivid, 0.0, 255.0);
        bytes[channel] = static_cast<int>(held);
    }
    return QString::asprintf("#%02X%02X%02X", bytes[0], bytes[1], bytes[2]);
}

} // namespace

std::vector<QString> DominantColors::extract(const QImage& image, int count)
{
    const std::vector<QString> fallback{QStringLiteral("#222222"), QStringLiteral("#444444")};
    if (image.isNull()) {
        return fallback;
    }
    const QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage small = uninitializedFrame(QSize(kSide, kSide));
    if (source.isNull() || small.isNull()) {
        return fallback;
    }
    resample(constImageView(source), QRectF(QPointF(0, 0), QSizeF(source.size())), imageView(small),
             ResampleQuality::high);
    std::vector<DominantSample> samples;
    samples.reserve(std::size_t(kSide) * kSide);
    for (int y = 0; y < kSide; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(small.constScanLine(y));
        for (int x = 0; x < kSide; ++x) {
            samples.push_back({double(qRed(row[x])), double(qGreen(row[x])), double(qBlue(row[x]))});
        }
    }
    // Ascending, so the bright half is the tail. Pixels of equal key keep their row order, which
    // makes the split at the middle repeatable.
    std::stable_sort(samples.begin(), samples.end(),
                     [](const DominantSample& a, const DominantSample& b) { return dominantKey(a) < dominantKey(b); });
    const auto half = samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2);
    const std::vector<QString> pair{dominantAverage(half, samples.end()), dominantAverage(samples.cbegin(), half)};
    return {pair.begin(), pair.begin() + std::clamp(count, 0, 2)};
}

} // namespace vorlen
