#include "Export/ExportUsage.h"

#include "Core/Document/Project.h"
#include "Export/ExportOptions.h"
#include "Services/Usage/Usage.h"

#include <algorithm>
#include <cmath>

namespace vorlen {

namespace {

double exportUsageRounded(double value)
{
    return std::isfinite(value) ? std::round(value) : 0.0;
}

double exportUsageFinite(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

} // namespace

UsageProps exportUsageProperties(const Project& project, const ExportOptions& options, std::optional<QSizeF> canvas,
                                 double took, const QString& source)
{
    const QString kindTitle = rawValue(options.kind);
    double seconds = project.duration();
    if (options.useInOut) {
        seconds = project.outPoint.value_or(project.duration()) - project.inPoint.value_or(0);
    }
    const QSizeF canvasSize =
        canvas.value_or(project.canvas.size(project.recording ? project.recording->pixelSize() : QSizeF(1920, 1080)));
    const QSizeF output = options.outputSize(canvasSize);
    const bool isPicture = options.kind == ExportKind::video || options.kind == ExportKind::gif;
    const bool hasCaptions = project.captions.show && !project.captions.segments.empty();
    const bool hasCamera = project.recording && project.recording->cameraFile.has_value() && project.camera.show;
    return {
        {QStringLiteral("kind"), kindTitle},
        {QStringLiteral("format"), options.kind == ExportKind::video ? rawValue(options.format) : kindTitle},
        {QStringLiteral("quality"), rawValue(options.quality)},
        {QStringLiteral("seconds"), exportUsageRounded(std::max(0.0, seconds))},
        {QStringLiteral("width"), exportUsageFinite(output.width())},
        {QStringLiteral("height"), exportUsageFinite(output.height())},
        {QStringLiteral("fps"),
         exportUsageFinite(options.kind == ExportKind::gif ? options.gifFPS : options.frameRate)},
        {QStringLiteral("badge"), isPicture && options.watermark.value_or(options.brandWatermark)},
        {QStringLiteral("took"), exportUsageRounded(took)},
        {QStringLiteral("source"), source},
        {QStringLiteral("zooms"), static_cast<double>(project.zooms.size())},
        {QStringLiteral("captions"), hasCaptions},
        {QStringLiteral("camera"), hasCamera},
    };
}

void recordExportUsage(const Project& project, const ExportOptions& options, std::optional<QSizeF> canvas, double took,
                       const QString& source)
{
    if (!Usage::shared().isStarted()) {
        return;
    }
    Usage::record(QStringLiteral("export"), exportUsageProperties(project, options, canvas, took, source));
}

void recordHandOffUsage(const Project& project, double took)
{
    const QString nle = QStringLiteral("nle");
    Usage::record(QStringLiteral("export"),
                  UsageProps{{QStringLiteral("kind"), nle},
                             {QStringLiteral("format"), nle},
                             {QStringLiteral("source"), nle},
                             {QStringLiteral("seconds"), exportUsageRounded(project.duration())},
                             {QStringLiteral("took"), exportUsageRounded(took)},
                             {QStringLiteral("badge"), false}});
}

ActiveExportCount::ActiveExportCount()
{
    ++Usage::shared().activeExports;
}

ActiveExportCount::~ActiveExportCount()
{
    --Usage::shared().activeExports;
}

} // namespace vorlen
