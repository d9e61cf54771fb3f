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
    QString problem;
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
        // A file named by the environment must be the very model this build knows, like the installed one: a
        // network of another kind would still run and cut the picture wrongly.
        auto opened = ModelPersonSegmenter::open(path, ModelPersonSegmenter::expectedModelSha256());
        if (!opened) {
            QString problem = opened.error().message;
            const bool chosen = !qEnvironmentVariableIsEmpty("VORLEN_SEGMENTATION_MODEL") && path == paths.first();
            if (chosen) {
                problem += QStringLiteral(" It was named by VORLEN_SEGMENTATION_MODEL.");
            }
            qCWarning(segmentationLog).noquote() << problem << opened.error().detail;
            return Standard{NoModelPersonSegmenter::shared(), false, problem};
        }
        return Standard{std::move(*opened), true, {}};
    }();
    return standard;
}

} // namespace

bool PersonSegmenter::isModelAvailable()
{
    return standardSegmenter().hasModel;
}

QString PersonSegmenter::unavailableReason()
{
    return standardSegmenter().problem;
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
