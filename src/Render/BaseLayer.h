#pragma once

#include "Base/CGRectCodable.h"
#include "Core/Document/BackgroundSettings.h"
#include "Core/Document/CameraScene.h"
#include "Core/Document/GridPosition.h"
#include "Core/Document/MotionSettings.h"
#include "Core/Document/ScreenStyle.h"
#include "Platform/Image/Resample.h"
#include "Platform/Image/RoundedRectMaskCache.h"
#include "Render/CameraState.h"
#include "Render/CanvasLayout.h"
#include "Render/PlacedImage.h"
#include "Render/RenderWarnings.h"

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QTransform>

#include <mutex>
#include <optional>
#include <vector>

namespace vorlen {

struct RenderState;
class ShadowCache;

// Everything one base drawing reads of the frame being rendered.
// Thread: a plain value; the pointers borrow from the caller for the duration of one draw().
struct BaseLayerInput {
    const RenderState* state = nullptr; // never null in a draw
    QSize size;                         // output size in pixels, within the frame limits
    CanvasLayout layout;                // the layout of the camera scene in force
    double k = 1;                       // output pixels per canvas unit
    CameraScene::Layout scene = CameraScene::Layout::pictureInPicture;
    const QImage* screen = nullptr; // the source screen picture; null when there is none
    bool isRecordingFrame = true;   // masks are painted only on frames of the recording
    double src = 0;                 // source seconds
    bool drawCursor = false;
    bool smooth = true;                // the cursor follows the smoothed path
    std::optional<CameraState> camera; // none in the camera-only scene
    // Every pixel of `screen` is opaque (a picture decoded without alpha): the backdrop beneath the screen's
    // straight-edged core is then never drawn. Leave false when unsure: the part of `screen` shown is then
    // checked, which costs one pass over its pixels.
    bool isScreenOpaque = false;
    // Off, a screen not vouched for is drawn over the whole backdrop without that check (tests compare the two).
    bool checksScreenOpacity = true;
};

// The bottom of every output frame: the canvas background (a checkerboard in the preview when there is none),
// the screen's drop shadow and device bezel, the styled screen (masks, crop, scale, rounded corners, border), the
// cursor, all under the zoom camera, then the zoom motion blur. The zoomed frame is drawn directly: every layer
// is resampled or rasterised once, straight to its place in the zoomed output, so an unzoomed intermediate frame
// never exists.
// Geometry: output pixels, origin top-left, y down. r = layout.screenRect × k; ku = k × layout.unit.
// Keeps the last background and the last background with the screen shadow on it (one entry each per output size,
// for the last few sizes), the rounded-rectangle masks and, in the renderer's ShadowCache, the rasterised shadows.
// Thread: any thread, locked inside: the lock guards the background and checkerboard entries and is never held
// while painting. Backgrounds are painted one at a time; for the other entries two threads that miss at once both
// paint and the later store wins.
class BaseLayer {
public:
    // Drop-shadow look per ShadowLevel, in layout units (blur, downward offset) and an alpha factor.
    struct ShadowShape {
        double blur = 0;
        double offset = 0;
        double alphaFactor = 0;
        bool operator==(const ShadowShape&) const = default;
    };

    // `bundle` resolves relative background picture paths; `shadows` belongs to the frame renderer and must
    // outlive this layer.
    BaseLayer(std::optional<QString> bundle, ShadowCache& shadows);
    BaseLayer(const BaseLayer&) = delete;
    BaseLayer& operator=(const BaseLayer&) = delete;

    // The base picture of `input`: Format_ARGB32_Premultiplied of exactly input.size. Never fails; a background
    // that could not be had as asked (missing wallpaper or picture) is reported in `warnings` when given, also
    // when it comes from the cache. Blocks; splits across the image threads.
    QImage draw(const BaseLayerInput& input, RenderWarnings* warnings = nullptr);

    // The painted background of `settings` at `size`, from the one-entry cache when its key matches (its
    // warnings added again to `warnings`). Transparent for the kind none. Null only when `size` is outside the
    // frame limits or memory is short. The picture is shared with the cache: copy before painting on it.
    // One thread at a time paints a background; the others wait for its picture.
    QImage background(const BackgroundSettings& settings, QSize size, RenderWarnings* warnings = nullptr);

    // What draw() lays under the screen for `input`: the background (the preview's checkerboard for none) and,
    // when `showsScreen`, the screen's shadow on it. From the caches when present, else painted and kept there,
    // so calling it ahead of the first frame takes that painting off the frame. input.screen is not read.
    QImage backdrop(const BaseLayerInput& input, bool showsScreen, RenderWarnings* warnings = nullptr);

    // The background cache key: the whole-number width and height, then every setting that shapes the picture
    // (padding is left out: it moves the screen, not the background).
    static QString backgroundKey(const BackgroundSettings& settings, QSizeF size);

    // The preview's transparency checkerboard at `size` (greys 0.82 and 0.62, squares of checkerSquare(size),
    // the bottom-left square light), cached for the last size. Null for a size outside the frame limits.
    QImage checkerboard(QSize size);
    // max(round(min(width, height) ÷ 60), 8) pixels.
    static int checkerSquare(QSize size);

    // Corner radius of the screen rectangle `screen` (output pixels): square 0, rounded radius × ku, squircle
    // radius × ku × 1.6, at most half the shorter side, never negative.
    static double cornerRadius(const ScreenStyle& style, const QRectF& screen, double ku);

    // soft (14, 4, 0.6), medium (28, 10, 0.8), strong (48, 18, 1); none has no shadow.
    static std::optional<ShadowShape> shadowShape(ShadowLevel level);

    // Key text of a screen shadow: the rectangle's four numbers, the radius, the level's raw value, the opacity
    // and the output height, joined by "|".
    static QString shadowKey(const QRectF& screen, double radius, ShadowLevel level, double opacity, double height);

    // A screen shadow as the shadow cache keeps it: the picture with its straight stretches (between the round
    // corners, where every column or row is alike) narrowed, and how to widen it back to the whole shadow.
    // A 1080p shadow is a few hundred kilobytes this way instead of 8 MB.
    struct NarrowedShadow {
        QImage picture; // Format_ARGB32_Premultiplied, extent's size less `removed`
        QRect extent;   // the whole shadow in output pixels
        // In `picture`: the column and the row whose value the removed columns and rows repeat; the removed ones
        // come right after them. Nothing is removed along a side where `removed` is 0.
        QPoint repeated;
        QSize removed;

        // Row `y` of the whole shadow (0 ≤ y < extent.height()) into `out`, extent.width() pixels.
        void widenRow(int y, QRgb* out) const;
        // The whole shadow, its offset() at extent's top-left; null when memory is short.
        QImage widened() const;
    };

    // The drop shadow of the screen rectangle `screen` (output pixels, unzoomed) with corner radius `radius` and
    // `ku` output pixels per layout unit: black at alpha opacity × factor, moved down by ku × offset, blurred
    // with sigma ku × blur ÷ 2 and reaching 2 × ku × blur around the moved rectangle, widened to whole pixels.
    // Made whole from narrowedShadow(). Its offset() is where its top-left pixel lands. None for the level none,
    // a rectangle without a finite positive size, or memory short.
    std::optional<QImage> screenShadow(const QRectF& screen, double radius, ShadowLevel level, double opacity,
                                       double ku, double height);
    // The same shadow narrowed, from the renderer's shadow cache when present, otherwise drawn and stored there.
    std::optional<NarrowedShadow> narrowedShadow(const QRectF& screen, double radius, ShadowLevel level, double opacity,
                                                 double ku, double height);

    // Paints the device bezel around `rect` (unzoomed output pixels, screen corner radius `radius`, `unit` output
    // pixels per layout unit) onto `frame`, mapped through `zoom` (a uniform scale plus a shift): a rim of
    // (0.35, 0.35, 0.38) reaching 15.5 units beyond the rectangle under a bezel of (0.08, 0.08, 0.09) reaching 14
    // units, each with its radius grown by the same amount.
    void drawDeviceFrame(QImage& frame, const QRectF& rect, double radius, double unit,
                         const QTransform& zoom = QTransform());

    // A filled rounded rectangle as a placed picture: the first colour of the comma-separated `hex` solid
    // ("#FFFFFF" when there is none), or with two or more a linear gradient from the first colour at the
    // top-left corner to the second at the bottom-right; rounded when `radius` exceeds half a pixel. Empty
    // (null image) for a rectangle without a finite positive size or beyond the frame limits.
    static PlacedImage borderFill(const QRectF& rect, double radius, const QString& hex);

    // The part of a picture of `pictureSize` that the normalised `crop` selects, in picture pixels: the crop
    // standardised, a non-finite one taken as the whole picture, held inside the picture and at least one pixel
    // on each side (so an empty or out-of-range crop still shows a sliver rather than failing).
    static QRectF sourceCrop(const CGRectCodable& crop, QSize pictureSize);

    // Unzoomed output pixels to zoomed ones: scale s about the camera centre, so that the canvas window of size
    // canvas ÷ s centred on `camera.center` fills the output. None when the scale is not above 1.0005 or not
    // finite (no zoom at all, not even a crop).
    static std::optional<QTransform> zoomTransform(const CameraState& camera, QSizeF canvas, double k);

    // Zoom motion blur in output pixels: min(k × velocity × motion.amount × 18, 14) when motion blur is on and the
    // velocity exceeds 0.02; otherwise 0.
    static double zoomBlurAmount(const MotionSettings& motion, const CameraState& camera, double k);

    // Radial blur of `frame` in place about its centre: fast blurs a half-size copy with half the amount and
    // scales it back; balanced is one pass; best two passes of half the amount each.
    static void zoomBlur(QImage& frame, double amount, RenderQuality quality);

private:
    // The caches below keep one entry per output size, for the kKeptSizes sizes used last: the preview's frames,
    // its half-size frames and the timeline's small pictures share one renderer, and each would otherwise throw
    // out the others' pictures.
    static constexpr std::size_t kKeptSizes = 3;

    struct BackgroundEntry {
        QString key;
        QSize size;
        QImage image;
        RenderWarnings warnings;
    };

    struct KeyedImage {
        QString key;
        QSize size;
        QImage image;
    };

    // The kept background when its key is `key` (its warnings added to `warnings`).
    std::optional<QImage> keptBackground(const QString& key, RenderWarnings* warnings);
    // layout.screenRect in output pixels.
    static QRectF screenRectIn(const BaseLayerInput& input);
    // The backdrop with the screen shadow laid on it, kept for the last key: the shadow never moves against the
    // background, so a zoomed frame resamples the two in one pass. The kept picture of the same size is written
    // over when nobody else holds it, so a drag that changes the shadow every frame reuses its memory.
    QImage shadowedBackdrop(const QString& key, const QImage& backdrop, const NarrowedShadow& shadow);
    // The screen picture made ready (masks painted, premultiplied), where it lands and the part of the frame its
    // straight-edged core covers outright.
    struct ScreenPlan {
        QImage source;
        QRectF window; // source pixels shown by `area`
        QRectF target; // the zoomed screen rectangle
        QRect area;    // frame pixels the screen touches
        QRect core;    // frame pixels wholly inside the rounded rectangle
        double radius = 0;
        ResampleQuality quality = ResampleQuality::fast;
        bool isOpaque = false; // every pixel of `source` that `window` reads has alpha 255
    };
    // None when the screen draws nothing (an unusable picture, off the frame, memory short).
    std::optional<ScreenPlan> planScreen(const BaseLayerInput& input, const QRectF& screenRect, double radius,
                                         const QTransform& zoom);
    void drawScreen(QImage& frame, ScreenPlan plan);
    // Whether every pixel of `part` of `picture` is opaque. `pictureKey` is the QImage::cacheKey() of the picture
    // whose alpha `picture` carries (before any format conversion): a part of the same picture checked before is
    // answered from the kept results, so a still picture is read once.
    bool isOpaquePart(const QImage& picture, qint64 pictureKey, const QRect& part);
    // A picture of at least `size` whose pixels the caller replaces; the screen's resampled layer, kept between
    // frames so large frames do not fault in fresh memory every time. Null when memory is short.
    QImage takeScratch(QSize size);
    void returnScratch(QImage scratch);
    void drawBorder(QImage& frame, const QRectF& zoomedScreen, double radius, double width, const QColor& color);
    void fillRoundedRect(QImage& frame, const QRectF& rect, double radius, const QColor& color);

    const std::optional<QString> bundle_;
    ShadowCache& shadows_;
    RoundedRectMaskCache masks_;

    // Held while a background is painted.
    std::mutex paintingBackground_;
    // Guards the five entries below.
    std::mutex mutex_;
    std::vector<BackgroundEntry> backgrounds_; // most recently used first
    std::vector<QImage> checkerboards_;
    std::vector<KeyedImage> shadowedBackdrops_;
    QImage scratch_;
    struct CheckedPart {
        qint64 pictureKey = 0;
        QRect part;
        bool isOpaque = false;
    };
    static constexpr std::size_t kKeptOpacityChecks = 4;
    std::vector<CheckedPart> opacityChecks_; // most recent first
};

} // namespace vorlen
