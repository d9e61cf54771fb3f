#include "Render/GradientLibrary.h"

#include "Core/Document/GradientIDs.h"

#include <array>
#include <cstddef>
#include <string_view>
#include <utility>

namespace vorlen {

namespace {

struct BlobRow {
    std::string_view hex;
    double x = 0;
    double y = 0;
    double r = 0;
};

struct PresetRow {
    std::string_view id;
    std::string_view name;
    std::string_view base0;
    std::string_view base1;
    double angle = 0;
    std::size_t blobCount = 0;
    std::array<BlobRow, 3> blobs{};
};

// clang-format off
constexpr std::array<PresetRow, 18> kRows{{
    {"bigsur", "Horizon", "#2B5BD7", "#E2416B", 120, 3,
     {{{"#FF8A3D", 0.85, 0.85, 0.55}, {"#5FB8FF", 0.75, 0.05, 0.45}, {"#C51E66", 0.1, 0.2, 0.5}}}},
    {"monterey", "Plum", "#3A1C71", "#D76D77", 135, 2,
     {{{"#FFAF7B", 0.9, 0.9, 0.5}, {"#7B2FF7", 0.1, 0.1, 0.6}}}},
    {"ventura", "Blaze", "#F24E1E", "#FF9A3D", 160, 2, {{{"#FFD36E", 0.2, 0.9, 0.5}, {"#C2185B", 0.9, 0.1, 0.5}}}},
    {"sonoma", "Sage", "#1E6F5C", "#89C2A8", 140, 2,
     {{{"#F6E7A1", 0.85, 0.25, 0.45}, {"#0B3D2E", 0.1, 0.95, 0.6}}}},
    {"sequoia", "Twilight", "#0F1C4D", "#6A3093", 110, 2, {{{"#E94057", 0.8, 0.8, 0.5}, {"#8A2387", 0.2, 0.3, 0.5}}}},
    {"ocean", "Ocean", "#0052D4", "#65C7F7", 135, 1, {{{"#9CECFB", 0.85, 0.15, 0.5}}}},
    {"sunset", "Sunset", "#FF5F6D", "#FFC371", 135, 1, {{{"#FF2D55", 0.1, 0.9, 0.5}}}},
    {"aurora", "Aurora", "#00C9A7", "#845EC2", 120, 2, {{{"#4D8076", 0.1, 0.9, 0.5}, {"#C34A36", 0.95, 0.1, 0.35}}}},
    {"midnight", "Midnight", "#0B0B12", "#1F2340", 135, 2,
     {{{"#3A4CFF", 0.8, 0.2, 0.45}, {"#7A1FA2", 0.15, 0.85, 0.45}}}},
    {"peach", "Peach", "#FFDEE9", "#B5FFFC", 135, 1, {{{"#FBC2EB", 0.2, 0.2, 0.5}}}},
    {"lime", "Lime", "#56AB2F", "#A8E063", 135, 1, {{{"#F9F871", 0.9, 0.1, 0.4}}}},
    {"graphite", "Graphite", "#232526", "#414345", 135, 1, {{{"#5A5F66", 0.85, 0.15, 0.4}}}},
    {"violet", "Violet", "#4776E6", "#8E54E9", 135, 1, {{{"#F857A6", 0.9, 0.9, 0.45}}}},
    {"flamingo", "Flamingo", "#F953C6", "#B91D73", 135, 1, {{{"#FFB199", 0.15, 0.15, 0.45}}}},
    {"mint", "Mint", "#43E97B", "#38F9D7", 135, 1, {{{"#0BA360", 0.1, 0.9, 0.5}}}},
    {"dusk", "Dusk", "#2C3E50", "#FD746C", 160, 1, {{{"#FF9068", 0.85, 0.85, 0.45}}}},
    {"royal", "Royal", "#141E30", "#243B55", 135, 1, {{{"#2F80ED", 0.8, 0.15, 0.45}}}},
    {"candy", "Candy", "#FC466B", "#3F5EFB", 135, 0, {}},
}};
// clang-format on

constexpr bool idsMatchCore()
{
    if (kRows.size() != kGradientIDs.size()) {
        return false;
    }
    for (std::size_t i = 0; i < kRows.size(); ++i) {
        if (kRows[i].id != kGradientIDs[i]) {
            return false;
        }
    }
    return true;
}
// The project bundle picks random backgrounds from Core's list; both must name the same presets in one order.
static_assert(idsMatchCore(), "the gradient table and kGradientIDs disagree");

QString text(std::string_view view)
{
    return QString::fromLatin1(view.data(), static_cast<qsizetype>(view.size()));
}

// Display names that named other products' releases; the ids stay, as projects store them.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kFormerNames{{
    {"bigsur", "Big Sur"},
    {"monterey", "Monterey"},
    {"ventura", "Ventura"},
    {"sonoma", "Sonoma"},
    {"sequoia", "Sequoia"},
}};

std::vector<GradientPreset> buildPresets()
{
    std::vector<GradientPreset> presets;
    presets.reserve(kRows.size());
    for (const PresetRow& row : kRows) {
        GradientPreset preset;
        preset.id = text(row.id);
        preset.name = text(row.name);
        preset.base = {text(row.base0), text(row.base1)};
        preset.angle = row.angle;
        for (std::size_t i = 0; i < row.blobCount; ++i) {
            const BlobRow& blob = row.blobs[i];
            preset.blobs.push_back(GradientPreset::Blob{text(blob.hex), blob.x, blob.y, blob.r});
        }
        presets.push_back(std::move(preset));
    }
    return presets;
}

} // namespace

const std::vector<GradientPreset>& GradientLibrary::all()
{
    static const std::vector<GradientPreset> presets = buildPresets();
    return presets;
}

const GradientPreset& GradientLibrary::preset(const QString& id)
{
    const std::vector<GradientPreset>& presets = all();
    for (const GradientPreset& preset : presets) {
        if (preset.id == id) {
            return preset;
        }
    }
    return presets.front();
}

QString GradientLibrary::formerName(const QString& id)
{
    for (const auto& [presetID, name] : kFormerNames) {
        if (id == text(presetID)) {
            return text(name);
        }
    }
    return {};
}

} // namespace vorlen
