#include "Services/Recording/CameraFormatPicker.h"

#include <algorithm>
#include <set>
#include <tuple>

namespace vorlen {

namespace {

constexpr double kRateTolerance = 0.01;
constexpr double kDefaultFPS = 30;

} // namespace

std::vector<CameraFormatPicker::Candidate> CameraFormatPicker::candidates(const CameraDevice& camera)
{
    std::vector<Candidate> list;
    for (const CameraFormat& format : camera.formats) {
        for (const CameraFrameSize& size : format.sizes) {
            const double fastest = size.frameRates.empty()
                                       ? kDefaultFPS
                                       : *std::max_element(size.frameRates.begin(), size.frameRates.end());
            list.push_back({int(list.size()), format.fourCC, size.width, size.height, fastest});
        }
    }
    return list;
}

std::optional<std::pair<CameraFormatPicker::Candidate, double>>
CameraFormatPicker::choose(const std::vector<Candidate>& candidates, const QString& resolution, int frameRate)
{
    if (candidates.empty()) {
        return std::nullopt;
    }
    const int target = resolution == QLatin1String("720") ? 720 : resolution == QLatin1String("4k") ? 2160 : 1080;
    std::set<int> heights;
    for (const Candidate& candidate : candidates) {
        heights.insert(candidate.height);
    }
    int height = 0;
    if (heights.count(target) > 0) {
        height = target;
    } else if (const auto above = heights.lower_bound(target); above != heights.begin()) {
        height = *std::prev(above);
    } else {
        height = *above;
    }
    const double rate = frameRate;
    const auto score = [rate](const Candidate& candidate) {
        const bool isPlanar420 = candidate.fourCC == QLatin1String("NV12") || candidate.fourCC == QLatin1String("YU12");
        return std::make_tuple(candidate.maxFPS >= rate - kRateTolerance, isPlanar420,
                               candidate.fourCC == QLatin1String("NV12"), std::min(candidate.maxFPS, rate),
                               candidate.width);
    };
    const Candidate* best = nullptr;
    for (const Candidate& candidate : candidates) {
        if (candidate.height == height && (best == nullptr || score(candidate) > score(*best))) {
            best = &candidate;
        }
    }
    return std::make_pair(*best, std::min(best->maxFPS, rate));
}

} // namespace vorlen
