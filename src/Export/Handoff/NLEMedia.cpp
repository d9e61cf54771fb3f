/*
 * Turns the separate media fields of one hand-off into flat lists and answers lookups by asset id.
 * The two list functions return copies and share one name-sorting helper for the id-keyed maps, so
 * the music comes out in the same order from both. The lookup instead points into the object
 * itself, so its result is valid only while that object lives and the entry stays in place.
 */
#include "Export/Handoff/NLEMedia.h"

#include <algorithm>

namespace vorlen {

namespace {

void appendByName(std::vector<NLEAsset>& into, const std::map<QUuid, NLEAsset>& assets)
{
    std::vector<NLEAsset> sorted;
    // The map hands the assets over in id order and the stable sort keeps that order between equal
    // names, so two items called "Intro" come out the same way each time.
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
    const auto appendIf = [&](const std::optional<NLEAsset>& asset) {
        if (asset) {
            assets.push_back(*asset);
        }
    };
    // Layouts in their declared order; a still shared by several layouts is listed once per layout.
    const auto appendStills = [&](const std::map<CameraScene::Layout, NLEAsset>& stills) {
        // A layout missing from this list would drop out of the result, even with a still in the
        // map.
        for (const CameraScene::Layout layout : {CameraScene::Layout::pictureInPicture, CameraScene::Layout::cameraOnly,
                                                 CameraScene::Layout::screenOnly, CameraScene::Layout::sideBySide}) {
            if (const auto found = stills.find(layout); found != stills.end()) {
                assets.push_back(found->second);
            }
        }
    };
    appendIf(background);
    appendStills(shadow);
    appendIf(screen);
    appendByName(assets, mediaVideo);
    appendStills(corners);
    for (const std::optional<NLEAsset>* layer : {&cursor, &cursorRaw, &camera, &cameraOriginal}) {
        appendIf(*layer);
    }
    for (const auto& [index, stills] : freeze) {
        // The inner map sorts its keys as camera, cursor, screen; naming the layers here puts the
        // screen still first. A layer without a still is skipped.
        for (const char* layer : {"screen", "cursor", "camera"}) {
            if (const auto found = stills.find(QLatin1String(layer)); found != stills.end()) {
                assets.push_back(found->second);
            }
        }
    }
    appendIf(mic);
    appendIf(system);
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

// The first match wins. Layouts that share a still hold equal assets, so it does not matter which
// layout's entry is found.
const NLEAsset* NLEMedia::asset(const QString& id) const
{
    for (const std::optional<NLEAsset>* single :
         {&screen, &mic, &system, &background, &cursor, &cursorRaw, &cameraOriginal, &camera}) {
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
    for (const auto* stills : {&shadow, &corners}) {
        for (const auto& [layout, asset] : *stills) {
            if (asset.id == id) {
                return &asset;
            }
        }
    }
    for (const auto& [index, stills] : freeze) {
        for (const auto& [layer, asset] : stills) {
            if (asset.id == id) {
                return &asset;
            }
        }
    }
    return nullptr;
}

} // namespace vorlen
