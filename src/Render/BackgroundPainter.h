#pragma once

#include "Core/Document/BackgroundSettings.h"
#include "Render/GradientLibrary.h"
#include "Render/RenderWarnings.h"
#include "Render/WallpaperLibrary.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <vector>

namespace vorlen {

// Paints the picture behind the recording: a wallpaper, a mesh gradient, a two-colour linear gradient, a plain
// colour, the user's picture, or nothing. Pictures are Format_ARGB32_Premultiplied frames in sRGB, origin at the
// top left, covering exactly the requested size. Angles follow the stored settings: 0 runs from the bottom
// (first colour) to the top (second colour), 90 from left to right, growing clockwise on screen.
// Stateless. Thread: any thread. Every function blocks while it paints (a few milliseconds to some tens at
// 1920 × 1080); the frame renderer keeps the result until the size or a setting changes.
class BackgroundPainter {
public:
    BackgroundPainter() = delete;

    // The background of `settings` at `size`. Never fails: a wallpaper id that matches nothing, or whose picture
    // cannot be loaded, paints the first gradient preset; an image path that is absent, unreadable or leads out
    // of the bundle paints a dark grey (0.1, 0.1, 0.12); unreadable colour texts give black. The first two are
    // added to `warnings` when given. Relative image paths are resolved inside `bundle` with
    // ProjectBundle::resolve (no bundle: only absolute paths load). A blur above 0.5 blurs the whole picture with
    // a sigma of min(width, height) × blur ÷ 1080; the kind `none` is transparent and never blurred. A null image
    // when `size` is outside the frame limits (Platform/Image/Frame.h) or memory is short. Pictures are loaded
    // through `library` (its cache keeps them), wallpapers at 1.05 × and user pictures at 1 × the longer side.
    static QImage paint(const BackgroundSettings& settings, QSize size, const QString& bundle,
                        RenderWarnings* warnings = nullptr, WallpaperLibrary& library = WallpaperLibrary::shared());

    // The linear gradient of the first two colours at `angle` degrees across `size`, reaching the end colours at
    // the corners along the diagonal (the end points lie half a diagonal from the centre). One colour is used
    // twice; none gives black. Null for a size outside the frame limits.
    static QImage linear(const std::vector<QString>& colors, double angle, QSize size);

    // The preset's mesh gradient across `size`, turned clockwise by `rotation` degrees (its own angle added to
    // the base gradient's, the spots turned about the centre), then softened with a sigma of 1/60 of the longer
    // side. Null for a size outside the frame limits.
    static QImage mesh(const GradientPreset& preset, QSize size, double rotation);

    // `picture` scaled by one factor so that it covers `size`, centred: along the axis that overflows, equal
    // amounts are cut from both ends. Null for a null picture or a size outside the frame limits.
    static QImage aspectFill(const QImage& picture, QSize size);
};

} // namespace vorlen
