#include "Render/CaptionLayer.h"
#include "Render/LayerSupport.h"

#include "Platform/Image/Composite.h"
#include "Platform/Image/Frame.h"
#include "Platform/Image/GaussianBlur.h"
#include "Platform/Image/ImageView.h"
#include "Platform/Image/RoundedRectMask.h"
#include "Render/HexColor.h"

#include <QColor>
#include <QPoint>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace vorlen {

namespace {

constexpr double kFadeInSeconds = 0.12;
constexpr double kFadeOutRate = 4; // the last 0.25 s
constexpr double kPillFontFactor = 0.42;
constexpr double kPillTextPadding = 0.6; // of the pill height, both sides together
constexpr double kPillCornerFactor = 0.28;
constexpr double kGlassBlurUnits = 18;
constexpr double kCaptionRimUnits = 1.2;
constexpr double kCaptionLinger = 0.15;
constexpr double kCaptionMargin = 0.07; // of the output height

double unitClamped(double value)
{
    return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
}

QColor flatFill(double opacity)
{
    const double alpha = opacity < 0 ? 0.5 : 0.5 + 0.5 * std::min(opacity, 1.0);
    return QColor::fromRgbF(0.1f, 0.1f, 0.11f, float(unitClamped(alpha)));
}

QColor glassTint(double opacity)
{
    return QColor::fromRgbF(0.08f, 0.08f, 0.1f, float(unitClamped(opacity)));
}

// The ring between the pill's outline and the outline inset by `width`, in the outline mask's placement.
QImage rimMask(const QRectF& pill, double radius, double width, const RoundedRectMask& outline)
{
    QImage ring = outline.coverage.copy();
    const RoundedRectMask inner =
        roundedRectMask(pill.adjusted(width, width, -width, -width), std::max(radius - width, 0.0));
    if (!inner.isEmpty()) {
        subtractMask(maskView(ring), constMaskView(inner.coverage), inner.origin - outline.origin);
    }
    return ring;
}

} // namespace

std::optional<CaptionLayer::KeystrokePill> CaptionLayer::keystrokeAt(const std::vector<RenderState::KeyLabel>& labels,
                                                                     const KeystrokeSettings& settings, double src)
{
    const auto latest = std::find_if(labels.rbegin(), labels.rend(),
                                     [src](const RenderState::KeyLabel& label) { return label.t <= src; });
    if (latest == labels.rend()) {
        return std::nullopt;
    }
    const double age = src - latest->t;
    if (!(age < settings.duration)) {
        return std::nullopt;
    }
    const double fade =
        std::min(std::min(age / kFadeInSeconds, 1.0), std::min((settings.duration - age) * kFadeOutRate, 1.0));
    return KeystrokePill{latest->text, age, fade};
}

QRectF CaptionLayer::keystrokePillRect(const KeystrokeSettings& settings, QSize size, double unit, double textWidth)
{
    const double width = size.width();
    const double height = size.height();
    const double h = settings.size * unit;
    const double w = std::max(h, textWidth + kPillTextPadding * h);
    const double margin = settings.padding * unit;
    double x = 0;
    switch (settings.align) {
    case HorizontalAlign::leading:
        x = margin;
        break;
    case HorizontalAlign::center:
        x = (width - w) / 2;
        break;
    case HorizontalAlign::trailing:
        x = width - margin - w;
        break;
    }
    const double y = settings.position == VerticalPosition::bottom ? height - margin - h : margin;
    return QRectF(x, y, w, h);
}

void CaptionLayer::keystrokeOverlay(QImage& frame, const RenderState& state, double src, QSize size, double unit,
                                    RenderArt& art, PillCache* pills)
{
    const KeystrokeSettings& settings = state.project->keystrokes;
    const std::optional<KeystrokePill> pill = keystrokeAt(*state.keyLabels, settings, src);
    if (!pill || !isDrawable(frame) || pill->fade <= 0) {
        return;
    }
    const double h = settings.size * unit;
    RenderArt::TextStyle textStyle(kPillFontFactor * h);
    textStyle.weight = QFont::Medium;
    textStyle.textHex = QStringLiteral("#FFFFFF");
    textStyle.mono = false;
    textStyle.shadow = false;
    const std::optional<QImage> text = art.text(pill->text, textStyle);
    if (!text) {
        return;
    }
    const QRectF box = keystrokePillRect(settings, size, unit, text->width());
    const double radius = kPillCornerFactor * h;
    // The outline with the full radius, for the rim; the fill keeps square corners at radii of half a pixel or
    // less.
    const RoundedRectMask outline = roundedRectMask(box, radius);
    const RoundedRectMask fillShape = radius > 0.5 ? outline : roundedRectMask(box, 0);
    if (fillShape.isEmpty()) {
        return;
    }
    const QRect visible = QRect(fillShape.origin, fillShape.coverage.size()) & frame.rect();
    if (visible.isEmpty()) {
        return;
    }
    const QPoint layerOrigin = visible.topLeft();
    const double blurSigma = kGlassBlurUnits * unit;
    const bool isGlass = settings.style != KeystrokeStyle::flat;
    const ConstImageView beneath =
        isGlass ? constImageView(frame).sub(gaussianBlurReach(frame.size(), visible, blurSigma)) : ConstImageView();
    const PillCache::Key key{pill->text, h, unit, box, visible, settings.style, settings.opacity};
    if (pills != nullptr) {
        if (const std::optional<QImage> kept = pills->find(key, beneath)) {
            compositeOver(imageView(frame), constImageView(*kept), layerOrigin, pill->fade >= 0.999 ? 1.0 : pill->fade);
            return;
        }
    }
    Result<QImage> made = makeFrame(visible.size());
    if (!made) {
        return;
    }
    QImage layer = std::move(made).value();
    ImageView layerView = imageView(layer);

    if (!isGlass) {
        fill(layerView, flatFill(settings.opacity));
    } else {
        gaussianBlur(constImageView(frame), visible, blurSigma, layerView);
        fillOver(layerView, glassTint(settings.opacity));
    }
    multiplyByMask(layerView, constMaskView(fillShape.coverage), fillShape.origin - layerOrigin);
    if (settings.style == KeystrokeStyle::glass && !outline.isEmpty()) {
        const double rimWidth = std::max(kCaptionRimUnits * unit, 1.0);
        const QImage rim = rimMask(box, radius, rimWidth, outline);
        fillOver(layerView, HexColor::color(QStringLiteral("#FFFFFF33")), constMaskView(rim),
                 outline.origin - layerOrigin);
    }
    const std::optional<QPoint> textAt = pixelPoint(box.left() + (box.width() - text->width()) / 2 - layerOrigin.x(),
                                                    box.top() + (box.height() - text->height()) / 2 - layerOrigin.y());
    if (textAt) {
        compositeOver(layerView, constImageView(*text), *textAt);
    }
    if (pills != nullptr) {
        pills->store(key, beneath, layer);
    }
    compositeOver(imageView(frame), constImageView(layer), layerOrigin, pill->fade >= 0.999 ? 1.0 : pill->fade);
}

std::vector<CaptionWord> CaptionLayer::captionWords(const CaptionSegment& segment)
{
    if (!segment.words.empty()) {
        return segment.words;
    }
    const QStringList pieces = segment.text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const double step = (segment.end - segment.start) / double(std::max<qsizetype>(pieces.size(), 1));
    std::vector<CaptionWord> words;
    words.reserve(size_t(pieces.size()));
    for (qsizetype index = 0; index < pieces.size(); ++index) {
        words.push_back(
            CaptionWord{segment.start + double(index) * step, segment.start + double(index + 1) * step, pieces[index]});
    }
    return words;
}

std::optional<CaptionLayer::CaptionLine> CaptionLayer::captionLineAt(const CaptionTrack& track, double src)
{
    const auto segment = std::find_if(track.segments.begin(), track.segments.end(), [src](const CaptionSegment& s) {
        return s.start <= src && src <= s.end + kCaptionLinger;
    });
    if (segment == track.segments.end()) {
        return std::nullopt;
    }
    const std::vector<CaptionWord> words = captionWords(*segment);
    if (words.empty()) {
        return std::nullopt;
    }
    const auto started =
        std::find_if(words.rbegin(), words.rend(), [src](const CaptionWord& word) { return word.start <= src; });
    const std::int64_t active = started == words.rend() ? 0 : std::int64_t(words.rend() - started) - 1;
    const std::int64_t perLine = std::max<std::int64_t>(track.maxWordsPerLine, 1);
    const std::int64_t first = active / perLine * perLine;
    const std::int64_t end = std::min<std::int64_t>(first + perLine, std::int64_t(words.size()));
    CaptionLine line;
    for (std::int64_t index = first; index < end; ++index) {
        line.words.append(words[size_t(index)].text);
    }
    line.activeIndex = int(active - first);
    return line;
}

void CaptionLayer::captionOverlay(QImage& frame, const RenderState& state, double src, QSize size, double unit,
                                  RenderArt& art)
{
    const CaptionTrack& track = state.project->captions;
    const std::optional<CaptionLine> line = captionLineAt(track, src);
    if (!line || !isDrawable(frame)) {
        return;
    }
    const double F = track.fontSize * unit;
    RenderArt::TextStyle style(F);
    style.weight = QFont::Bold;
    style.textHex = track.style == CaptionStyle::boxed ? QStringLiteral("#0B0B0C") : track.textHex;
    style.mono = false;
    style.shadow = true;
    const RenderArt::PillStyle darkLine{QStringLiteral("#0B0B0DF0"), 0.32 * F, 0.38 * F, 0.26 * F, std::nullopt};

    std::optional<int> activeIndex;
    std::optional<RenderArt::PillStyle> linePill;
    std::optional<RenderArt::PillStyle> wordPill;
    std::optional<QString> spokenHex;
    std::optional<int> spokenUpTo;
    switch (track.style) {
    case CaptionStyle::highlightPill:
        linePill = darkLine;
        wordPill = RenderArt::PillStyle{track.highlightHex, 0.22 * F, 0.14 * F, 0.12 * F, std::nullopt};
        activeIndex = line->activeIndex;
        break;
    case CaptionStyle::karaoke:
        linePill = darkLine;
        spokenHex = track.highlightHex;
        spokenUpTo = line->activeIndex;
        break;
    case CaptionStyle::plain:
        break;
    case CaptionStyle::boxed:
        linePill = RenderArt::PillStyle{track.highlightHex, 0.35 * F, 0.45 * F, 0.28 * F, std::nullopt};
        break;
    }
    const std::optional<QImage> image =
        art.captionLine(line->words, activeIndex, style, linePill, wordPill, spokenHex, spokenUpTo);
    if (!image) {
        return;
    }
    const double height = size.height();
    const double margin = kCaptionMargin * height;
    const double top = track.position == VerticalPosition::bottom ? height - margin - image->height() : margin;
    const std::optional<QPoint> at = pixelPoint((size.width() - image->width()) / 2.0, top);
    if (at) {
        compositeOver(imageView(frame), constImageView(*image), *at);
    }
}

} // namespace vorlen
