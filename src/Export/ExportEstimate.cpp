#include "Export/ExportEstimate.h"

#include "Export/Exporter.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <cmath>

namespace vorlen {

namespace {

// Removes the folder when the measurement ends, however it ends.
class ScopedFolder {
public:
    explicit ScopedFolder(QString path) : path_(std::move(path)) {}
    ~ScopedFolder() { QDir(path_).removeRecursively(); }
    ScopedFolder(const ScopedFolder&) = delete;
    ScopedFolder& operator=(const ScopedFolder&) = delete;

    QString filePath(const QString& name) const { return QDir(path_).filePath(name); }

private:
    QString path_;
};

Result<QString> makeFolder()
{
    const QString temporary = QDir::tempPath();
    const QString name = QString::fromLatin1(ExportEstimate::kFolderPrefix) +
                         QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toUpper();
    // mkdir, not mkpath: a folder of that name that is already there is not ours to fill or remove.
    if (!QDir().mkpath(temporary) || !QDir(temporary).mkdir(name)) {
        return Error::make(Error::Code::io,
                           QStringLiteral("Could not create a temporary folder in %1 to measure the export size.")
                               .arg(quotedForMessage(temporary)));
    }
    return QDir(temporary).filePath(name);
}

} // namespace

std::optional<ExportEstimate::Windows> ExportEstimate::windows(double start, double end)
{
    const double span = end - start;
    if (!std::isfinite(span) || !(span > 0)) {
        return std::nullopt;
    }
    if (span <= kWholeSpanSeconds) {
        return Windows{{start}, span};
    }
    const double room = span - kSampleSeconds;
    return Windows{{start + room * 0.15, start + room * 0.5, start + room * 0.85}, kSampleSeconds};
}

bool ExportEstimate::isMeasurable(const ExportOptions& options)
{
    return options.kind == ExportKind::video && !options.videoBitrate &&
           (options.format == ExportFormat::mp4H264 || options.format == ExportFormat::mp4HEVC);
}

Result<std::optional<double>> ExportEstimate::measure(const Project& project, const QString& bundle,
                                                      const RecordingEvents& events, const ExportOptions& options,
                                                      const std::atomic<bool>* cancel)
{
    if (!isMeasurable(options) || !project.recording) {
        return std::optional<double>();
    }
    const double start = options.useInOut ? project.inPoint.value_or(0) : 0;
    const double end = options.useInOut ? project.outPoint.value_or(project.duration()) : project.duration();
    const auto windows = ExportEstimate::windows(start, end);
    if (!windows) {
        return std::optional<double>();
    }

    const auto madeFolder = makeFolder();
    if (!madeFolder) {
        return madeFolder.error();
    }
    const ScopedFolder folder(*madeFolder);
    const auto isCancelled = [cancel] { return cancel != nullptr && cancel->load(std::memory_order_acquire); };

    double totalBytes = 0;
    for (std::size_t index = 0; index < windows->starts.size(); ++index) {
        if (isCancelled()) {
            return ExportError::cancelled();
        }
        Project sampleProject = project;
        sampleProject.inPoint = windows->starts[index];
        sampleProject.outPoint = windows->starts[index] + windows->length;
        ExportOptions sampleOptions = options;
        sampleOptions.useInOut = true;

        Exporter exporter(std::move(sampleProject), bundle, events, sampleOptions);
        const QString samplePath = folder.filePath(QStringLiteral("sample-%1.mp4").arg(index));
        const auto exported = exporter.run(samplePath, {}, [&](double) {
            if (isCancelled()) {
                exporter.cancel();
            }
        });
        if (!exported) {
            return exported.error();
        }
        const QFileInfo sample(samplePath);
        if (!sample.isFile()) {
            return ExportError::failed(QStringLiteral("Could not read the size of a sample export."));
        }
        totalBytes += double(sample.size());
    }
    const double span = end - start;
    return std::optional<double>(span * totalBytes / (windows->length * double(windows->starts.size())));
}

} // namespace vorlen
