#include "Render/RenderWarnings.h"

#include <algorithm>

namespace vorlen {

RenderWarning RenderWarning::backgroundNotRemoved(const QString& cameraFile)
{
    return RenderWarning{Kind::backgroundNotRemoved, cameraFile,
                         QStringLiteral("Camera background removal is not available (the person segmentation model "
                                        "is not installed; run scripts/setup or reinstall): the camera is shown "
                                        "with its background.")};
}

void RenderWarnings::add(RenderWarning warning)
{
    if (std::find(items_.begin(), items_.end(), warning) == items_.end()) {
        items_.push_back(std::move(warning));
    }
}

void RenderWarnings::merge(const RenderWarnings& other)
{
    for (const RenderWarning& warning : other.items_) {
        add(warning);
    }
}

} // namespace vorlen
