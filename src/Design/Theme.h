#pragma once

#include <QColor>
#include <QFont>

namespace vorlen {

// The dark editor look: the fixed palette and corner radii shared by the editor, its inspectors and panels, the
// timeline, the recorder chrome and the other dark windows, and the fonts of the controls. Sizes are device-
// independent pixels (one point of the design is one pixel at scale 1).
// Thread: the colours are made once on first use (safe when first uses race) and read from any thread; font()
// needs the application object.
class Theme {
public:
    Theme() = delete;

    static const QColor& windowBG();
    static const QColor& panelBG2();
    static const QColor& controlBG();
    static const QColor& controlBGHover();
    static const QColor& border();
    static const QColor& borderStrong();
    static const QColor& text();
    static const QColor& textSecondary();
    static const QColor& textTertiary();
    static const QColor& accent();
    // accent at opacity 0.18.
    static const QColor& accentSoft();
    static const QColor& accentTopButton();
    static const QColor& valueBlue();
    static const QColor& danger();
    static const QColor& success();
    static const QColor& orange();
    static const QColor& clipBlue();
    static const QColor& clipBlueBorder();
    static const QColor& zoomTrack();
    static const QColor& zoomClip();

    // Corner radius of panels and of small controls.
    static constexpr double corner = 10;
    static constexpr double smallCorner = 6;

    enum class FontDesign { standard, monospaced, rounded };
    // The interface font at `pixels` design points (fractions kept: 12.5 is 12.5 pixels at scale 1).
    static QFont font(double pixels, QFont::Weight weight, FontDesign design = FontDesign::standard);
};

// `color` with its alpha multiplied by `opacity`.
QColor withOpacity(const QColor& color, double opacity);

} // namespace vorlen
