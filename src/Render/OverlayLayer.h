#pragma once

#include "Core/Document/Overlay.h"
#include "Render/PictureCache.h"
#include "Render/RenderWarnings.h"

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace vorlen {

// Draws the user's overlays (text labels, blurred boxes, spotlights, pictures) onto a finished output frame.
// Overlays stand in canvas fractions of the output frame, so they ignore the zoom camera; each is drawn at full
// strength for its whole time window (the caller picks the overlays whose window holds the frame's time and
// leaves out those that carry a redaction).
//
// Picture overlays are read through ProjectBundle::resolve: a relative path is looked up inside the bundle folder
// and refused when it leads out of it (or when there is no bundle); an absolute path is read as it stands. The
// picture's header is checked before decoding and absurd sizes are refused. Decoded pictures, and the pictures
// scaled and cornered for their box, are kept in a byte-budgeted cache, so an overlay that holds still decodes
// and scales its file once.
//
// Thread: any thread, locked inside (the cache guards itself); several threads may draw at once.
class OverlayLayer {
public:
    static constexpr qsizetype kDefaultByteBudget = qsizetype(128) * 1024 * 1024;

    // `bundle` is the project bundle folder, or none for a project that has no folder (then only absolute
    // picture paths load).
    explicit OverlayLayer(std::optional<QString> bundle, qsizetype pictureByteBudget = kDefaultByteBudget);

    const std::optional<QString>& bundle() const { return bundle_; }

    // Draws `overlay` in place on `frame` (Format_ARGB32_Premultiplied, origin top left), whatever its time
    // window or redaction says. `size` is the output size the overlay's rect is a fraction of (normally
    // frame.size()); `unit` is output pixels per layout unit, in which the font size, blur radius and corner
    // radii are given. Drawing reaches no further than the frame.
    //   text: bold text of unit × fontSize pixels centred on the box (it may stand out beyond it), on a pill when
    //         backgroundHex is set, with a shadow otherwise;
    //   blur: the box blurred (sigma unit × blurRadius, reading the frame as drawn so far), corners of radius
    //         unit × 12 when that exceeds half a pixel;
    //   highlight: everything outside the box, corners of radius unit × 12, darkened by 55 %;
    //   image: the picture fitted inside the box keeping its aspect ratio, centred, corners of radius unit × 10
    //          when that exceeds half a pixel.
    // Never fails: a missing, unreadable, refused or oversized picture leaves the frame unchanged and, when
    // `warnings` is given, adds a missingOverlayImage warning naming the stored path. Slow on the first frame of
    // a picture (decodes the file); blocks the caller.
    void applyOverlay(QImage& frame, const Overlay& overlay, QSize size, double unit,
                      RenderWarnings* warnings = nullptr) const;

    // The overlay's box in output pixels (origin top left): its rect times the output size.
    static QRectF pixelRect(const Overlay& overlay, QSize size);

    PictureCache::Stats cacheStatsForTesting() const { return pictures_.stats(); }

private:
    void drawImage(QImage& frame, const Overlay& overlay, const QRectF& box, double unit,
                   RenderWarnings* warnings) const;

    const std::optional<QString> bundle_;
    mutable PictureCache pictures_;
};

} // namespace vorlen
