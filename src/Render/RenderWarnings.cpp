#include "Render/RenderWarnings.h"

#include "Platform/Vision/PersonSegmenter.h"

#include <algorithm>

namespace vorlen {

RenderWarning RenderWarning::backgroundNotRemoved(const QString& cameraFile)
{
    QString reason = PersonSegmenter::unavailableReason();
    if (reason.isEmpty()) {
        reason = QStringLiteral("the person segmentation model cannot run.");
    }
    return RenderWarning{Kind::backgroundNotRemoved, cameraFile,
                         QStringLiteral("Camera background removal is not available, so the camera is shown with "
                                        "its background: ") +
                             reason};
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
