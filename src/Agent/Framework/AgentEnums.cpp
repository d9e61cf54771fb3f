#include "Agent/Framework/AgentEnums.h"

#include "Agent/Framework/AgentTool.h"
#include "Base/SpacesAndTabs.h"

#include <array>
#include <utility>

namespace vorlen::AgentEnums {

namespace {

constexpr std::array<std::pair<CameraScene::Layout, const char*>, 4> kSceneNames{{
    {CameraScene::Layout::pictureInPicture, "pip"},
    {CameraScene::Layout::cameraOnly, "camera_only"},
    {CameraScene::Layout::screenOnly, "screen_only"},
    {CameraScene::Layout::sideBySide, "side_by_side"},
}};

constexpr std::array<std::pair<GridPosition, const char*>, 9> kGridNames{{
    {GridPosition::topLeft, "top-left"},
    {GridPosition::top, "top"},
    {GridPosition::topRight, "top-right"},
    {GridPosition::left, "left"},
    {GridPosition::center, "center"},
    {GridPosition::right, "right"},
    {GridPosition::bottomLeft, "bottom-left"},
    {GridPosition::bottom, "bottom"},
    {GridPosition::bottomRight, "bottom-right"},
}};

template <class E> struct Alias {
    const char* word; // already normalised
    E value;
};

constexpr std::array<Alias<AspectPreset>, 19> kAspectAliases{{
    {"youtube", AspectPreset::youtube},   {"wide", AspectPreset::youtube},       {"landscape", AspectPreset::youtube},
    {"desktop", AspectPreset::youtube},   {"vertical", AspectPreset::reels},     {"reels", AspectPreset::reels},
    {"shorts", AspectPreset::reels},      {"tiktok", AspectPreset::reels},       {"story", AspectPreset::reels},
    {"portrait916", AspectPreset::reels}, {"square", AspectPreset::square},      {"classic", AspectPreset::slides},
    {"slides", AspectPreset::slides},     {"tall", AspectPreset::tablet},        {"tablet", AspectPreset::tablet},
    {"portrait", AspectPreset::portrait}, {"instagram", AspectPreset::portrait}, {"ultrawide", AspectPreset::ultrawide},
    {"cinema", AspectPreset::ultrawide},
}};

constexpr std::array<Alias<ShadowLevel>, 7> kShadowWords{{
    {"none", ShadowLevel::none},
    {"off", ShadowLevel::none},
    {"soft", ShadowLevel::soft},
    {"light", ShadowLevel::soft},
    {"medium", ShadowLevel::medium},
    {"strong", ShadowLevel::strong},
    {"heavy", ShadowLevel::strong},
}};

constexpr std::array<Alias<CaptionStyle>, 8> kCaptionWords{{
    {"boxed", CaptionStyle::boxed},
    {"box", CaptionStyle::boxed},
    {"highlight", CaptionStyle::highlightPill},
    {"highlightpill", CaptionStyle::highlightPill},
    {"pill", CaptionStyle::highlightPill},
    {"karaoke", CaptionStyle::karaoke},
    {"plain", CaptionStyle::plain},
    {"none", CaptionStyle::plain},
}};

constexpr std::array<Alias<RenderQuality>, 3> kQualityWords{{
    {"fast", RenderQuality::fast},
    {"balanced", RenderQuality::balanced},
    {"best", RenderQuality::best},
}};

template <class E, std::size_t N>
std::optional<E> lookUp(const std::array<Alias<E>, N>& table, const QString& normalized)
{
    for (const Alias<E>& alias : table) {
        if (alias.word != nullptr && normalized == QLatin1String(alias.word)) {
            return alias.value;
        }
    }
    return std::nullopt;
}

template <class E, std::size_t N>
std::optional<E> lookUpNames(const std::array<std::pair<E, const char*>, N>& table, const QString& normalized)
{
    for (const auto& [value, name] : table) {
        if (normalized == AgentTool::normalize(QLatin1String(name))) {
            return value;
        }
    }
    return std::nullopt;
}

template <class E, std::size_t N> QString nameOf(const std::array<std::pair<E, const char*>, N>& table, E value)
{
    for (const auto& [candidate, name] : table) {
        if (candidate == value) {
            return QLatin1String(name);
        }
    }
    Q_ASSERT(false);
    return {};
}

bool isHexDigits(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool digit = (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
        if (!digit) {
            return false;
        }
    }
    return true;
}

} // namespace

QString sceneName(CameraScene::Layout layout)
{
    return nameOf(kSceneNames, layout);
}

QString gridName(GridPosition position)
{
    return nameOf(kGridNames, position);
}

std::optional<CameraScene::Layout> scene(const QString& word)
{
    const QString normalized = AgentTool::normalize(word);
    if (normalized == QLatin1String("pictureinpicture")) {
        return CameraScene::Layout::pictureInPicture;
    }
    if (auto layout = lookUpNames(kSceneNames, normalized)) {
        return layout;
    }
    return lookUpNames(RawValues<CameraScene::Layout>::table, normalized);
}

std::optional<GridPosition> grid(const QString& word)
{
    const QString normalized = AgentTool::normalize(word);
    if (normalized == QLatin1String("middle") || normalized == QLatin1String("centre")) {
        return GridPosition::center;
    }
    return lookUpNames(kGridNames, normalized);
}

std::optional<AspectPreset> aspect(const QString& word)
{
    if (auto preset = stored<AspectPreset>(word)) {
        return preset;
    }
    return lookUp(kAspectAliases, AgentTool::normalize(word));
}

std::optional<ShadowLevel> shadow(const QString& word)
{
    return lookUp(kShadowWords, AgentTool::normalize(word));
}

std::optional<CaptionStyle> captionStyle(const QString& word)
{
    return lookUp(kCaptionWords, AgentTool::normalize(word));
}

std::optional<RenderQuality> quality(const QString& word)
{
    return lookUp(kQualityWords, AgentTool::normalize(word));
}

AgentResult<QString> hex(const QString& value, const QString& field)
{
    QString digits = trimSpacesAndTabs(value);
    if (digits.startsWith(QLatin1Char('#'))) {
        digits.remove(0, 1);
    }
    if (digits.size() == 3) {
        QString doubled;
        for (const QChar c : digits) {
            doubled += c;
            doubled += c;
        }
        digits = doubled;
    }
    if ((digits.size() == 6 || digits.size() == 8) && isHexDigits(digits)) {
        return QLatin1Char('#') + digits.toUpper();
    }
    return AgentError::invalidArgument(
        QStringLiteral("'%1' must be a hex color like #1C1C1E or #000000AA (got \"%2\")").arg(field, value));
}

} // namespace vorlen::AgentEnums
