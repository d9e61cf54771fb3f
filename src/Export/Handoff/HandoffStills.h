#pragma once

#include "Base/Result.h"
#include "Export/Handoff/HandoffLayout.h"
#include "Export/Handoff/NLEMedia.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

namespace vorlen {

// The still pictures of a hand-off: the canvas background, the screen's shadow and bezel and its corners and
// border per layout group, and the pictures of each freeze frame. Pictures are premultiplied ARGB32 in sequence
// pixels (origin top-left) and are written as 8-bit sRGB PNG files with straight alpha.
// Thread: one build at a time; the renderer's caches lock themselves.
namespace HandoffStills {

// The screen's drop shadow and, with the device mockup, its bezel around the screen rectangle of `scene`, on a
// transparent picture of the sequence size; none when the style has neither.
std::optional<QImage> shadowLayer(const NLEPlan& plan, FrameRenderer& renderer, CameraScene::Layout scene);

// The background painted back over the parts of the screen rectangle of `scene` outside its rounded outline, and
// the border ring along that outline; none when the corners are (nearly) square and there is no border.
std::optional<QImage> cornersLayer(const NLEPlan& plan, CameraScene::Layout scene, const QImage& background);

// Writes the rectangle (0, 0, size) of `image` (transparent where the image does not reach) as a PNG, through a
// temporary file. The asset is a still of `size`, with alpha unless `id` is "background". Fails with "Could not
// write <file name>".
[[nodiscard]] Result<NLEAsset> writePNG(const QImage& image, QSize size, const QString& path, const QString& id,
                                        const QString& name);

// The stills stage: "background.png", then per layout group in use the shadow and corners stills; fills the
// media's background, shadow and corners.
[[nodiscard]] Result<void> writeStills(const NLEBuildContext& context, NLEMedia& media);

// The camera movie the camera layer was made from, and the geometry of one camera layer frame.
struct CameraLayerSource {
    QString path;
    QSizeF bubble;
    double margin = 0;
    double unit = 1;
};

// The freeze stage: for each freeze segment its screen, cursor and camera stills, as far as their sources and
// layers exist. A frame that cannot be read leaves that still out. Fails when a still cannot be written or the
// build is cancelled (checked before each segment).
[[nodiscard]] Result<void> writeFreezeStills(const NLEBuildContext& context,
                                             const std::optional<CameraLayerSource>& camera, NLEMedia& media);

} // namespace HandoffStills

} // namespace vorlen
