#include "Platform/Vision/PersonSegmenter.h"

#include "Platform/Vision/ModelPersonSegmenter.h"

#include <QFileInfo>
#include <QLoggingCategory>

namespace vorlen {

Result<QImage> NoModelPersonSegmenter::personMask(const QImage& picture, SegmentationQuality quality) const
{
    Q_UNUSED(picture);
    Q_UNUSED(quality);
    return Error::make(Error::Code::unsupported,
                       QStringLiteral("Removing the camera background needs a person segmentation model, and none "
                                      "is installed."));
}

namespace {

Q_LOGGING_CATEGORY(segmentationLog, "vorlen.segmentation")

struct Standard {
    std::shared_ptr<const PersonSegmenter> segmenter;
    bool hasModel = false;
};

const Standard& standardSegmenter()
{
    static const Standard standard = [] {
        const QStringList paths = ModelPersonSegmenter::modelSearchPaths();
        QString path;
        for (const QString& candidate : paths) {
            if (QFileInfo::exists(candidate)) {
                path = candidate;
                break;
            }
        }
        if (path.isEmpty()) {
            path = paths.isEmpty() ? QStringLiteral("selfie_segmentation_landscape.tflite") : paths.last();
        }
        // A file named by the environment is taken as it is; the installed one must be the file this build knows.
        const bool chosen = !qEnvironmentVariableIsEmpty("VORLEN_SEGMENTATION_MODEL") && path == paths.first();
        auto opened =
            ModelPersonSegmenter::open(path, chosen ? QString() : ModelPersonSegmenter::expectedModelSha256());
        if (!opened) {
            qCWarning(segmentationLog).noquote() << opened.error().message << opened.error().detail;
            return Standard{NoModelPersonSegmenter::shared(), false};
        }
        return Standard{std::move(*opened), true};
    }();
    return standard;
}

} // namespace

bool PersonSegmenter::isModelAvailable()
{
    return standardSegmenter().hasModel;
}

std::shared_ptr<const PersonSegmenter> PersonSegmenter::standard()
{
    return standardSegmenter().segmenter;
}

std::shared_ptr<const NoModelPersonSegmenter> NoModelPersonSegmenter::shared()
{
    static const auto segmenter = std::make_shared<const NoModelPersonSegmenter>();
    return segmenter;
}

} // namespace vorlen
