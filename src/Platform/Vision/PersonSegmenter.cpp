#include "Platform/Vision/PersonSegmenter.h"

namespace vorlen {

Result<QImage> NoModelPersonSegmenter::personMask(const QImage& picture, SegmentationQuality quality) const
{
    Q_UNUSED(picture);
    Q_UNUSED(quality);
    return Error::make(Error::Code::unsupported,
                       QStringLiteral("Removing the camera background needs a person segmentation model, and none "
                                      "is installed."));
}

bool PersonSegmenter::isModelAvailable()
{
    return false;
}

std::shared_ptr<const NoModelPersonSegmenter> NoModelPersonSegmenter::shared()
{
    static const auto segmenter = std::make_shared<const NoModelPersonSegmenter>();
    return segmenter;
}

} // namespace vorlen
