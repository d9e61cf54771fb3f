#include "Export/Handoff/NLEMedia.h"

#include <algorithm>

namespace vorlen {

namespace {

void appendByName(std::vector<NLEAsset>& into, const std::map<QUuid, NLEAsset>& assets)
{
    std::vector<NLEAsset> sorted;
    for (const auto& [id, asset] : assets) {
        sorted.push_back(asset);
    }
    // Code points after composition, so the order does not depend on how a name was typed.
    std::stable_sort(sorted.begin(), sorted.end(), [](const NLEAsset& a, const NLEAsset& b) {
        return a.name.normalized(QString::NormalizationForm_C) < b.name.normalized(QString::NormalizationForm_C);
    });
    into.insert(into.end(), sorted.begin(), sorted.end());
}

} // namespace

std::vector<NLEAsset> NLEMedia::all() const
{
    std::vector<NLEAsset> assets;
    if (screen) {
        assets.push_back(*screen);
    }
    appendByName(assets, mediaVideo);
    if (mic) {
        assets.push_back(*mic);
    }
    if (system) {
        assets.push_back(*system);
    }
    appendByName(assets, mediaAudio);
    appendByName(assets, music);
    return assets;
}

std::vector<NLEAsset> NLEMedia::musicByName() const
{
    std::vector<NLEAsset> assets;
    appendByName(assets, music);
    return assets;
}

const NLEAsset* NLEMedia::asset(const QString& id) const
{
    for (const std::optional<NLEAsset>* single : {&screen, &mic, &system}) {
        if (*single && (*single)->id == id) {
            return &**single;
        }
    }
    for (const auto* group : {&mediaVideo, &mediaAudio, &music}) {
        for (const auto& [key, asset] : *group) {
            if (asset.id == id) {
                return &asset;
            }
        }
    }
    return nullptr;
}

} // namespace vorlen
