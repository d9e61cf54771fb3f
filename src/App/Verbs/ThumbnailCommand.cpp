/*
 * Writes one PNG picture of a project bundle. picture() prefers a preview image stored for the
 * bundle and otherwise lets renderedFrame() load the project with its events, build a composition
 * and draw a single frame. run() parses the arguments, shrinks the picture to fit, encodes it in
 * memory and writes the file last. A stored preview comes back at its own size, so only the
 * scaling in run() holds it to the limit.
 */
#include "App/Verbs/ThumbnailCommand.h"

#include "Core/Bundle/ProjectBundle.h"
#include "Platform/Process/AtomicFile.h"
#include "Platform/Process/ConsoleStream.h"
#include "Render/Composition/CompositionBuilder.h"
#include "Render/Composition/VideoCompositor.h"
#include "Render/RenderContext.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <memory>

namespace vorlen {

namespace {

void writeLine(ConsoleStream& stream, const QString& line)
{
    stream.write((line + QLatin1Char('\n')).toUtf8());
}

// Frames per second of the composition a thumbnail is drawn from; only one frame is read.
constexpr double kRenderFrameRate = 30;

QString usage()
{
    return QStringLiteral("usage: vorlen thumbnail [-s SIZE] <path.vorlen> <out.png>");
}

// File managers may pass a URI (%u) where a path (%i) was asked for.
QString localPath(const QString& argument)
{
    return argument.startsWith(QLatin1String("file://")) ? QUrl(argument).toLocalFile() : argument;
}

Result<QImage> renderedFrame(const QString& bundle, int size)
{
    Result<Project> project = ProjectBundle::load(bundle);
    if (!project) {
        return project.error();
    }
    Result<RecordingEvents> events = ProjectBundle::loadEvents(*project, bundle);
    if (!events) {
        return events.error();
    }
    // A project without a recording is measured as if it had been recorded at 1920 × 1080.
    const QSizeF recordingSize = project->recording ? project->recording->pixelSize() : QSizeF(1920, 1080);
    const QSizeF canvas = project->canvas.size(recordingSize);
    // Drawn at the size asked for; a canvas too small to scale is drawn as it is.
    const double scale = std::min(1.0, double(size) / std::max({canvas.width(), canvas.height(), 1.0}));
    // A 3840 × 2160 canvas at size 256 has the scale 256/3840 and is drawn at 256 × 144. The 1.0
    // inside max() prevents a division by zero, and each side stays at least 2: a 4000 × 10 canvas
    // would otherwise be 0.64 high.
    const QSizeF renderSize(std::max(2.0, canvas.width() * scale), std::max(2.0, canvas.height() * scale));
    auto context = RenderContext::make(*project, *events, bundle, false, false, std::nullopt);
    Result<Composition> built = CompositionBuilder::build(*project, bundle, context, renderSize, kRenderFrameRate);
    if (!built) {
        return built.error();
    }
    // The editor's own file preview is taken at the cover time, or one second in (half-way on a shorter timeline).
    const double duration = built->durationSeconds();
    // A 10 s timeline gives 1 s, one of 1.2 s gives 0.6 s. The duration is read before the next
    // line moves the composition out of `built`, which must not be used afterwards.
    const double seconds = project->thumbnailTime.value_or(std::min(duration * 0.5, 1.0));
    VideoCompositor compositor(std::make_shared<const Composition>(std::move(built).value()));
    QImage frame = compositor.render(ticksFromSeconds(seconds));
    if (frame.isNull()) {
        return Error::make(Error::Code::generic, QStringLiteral("No frame of %1 could be drawn.").arg(bundle));
    }
    return frame;
}

} // namespace

Result<QImage> ThumbnailCommand::picture(const QString& bundle, int size)
{
    if (!QFileInfo(ProjectBundle::projectFilePath(bundle)).isFile()) {
        return Error::make(Error::Code::notFound, QStringLiteral("%1 is not a Vorlen project.").arg(bundle));
    }
    if (const std::optional<QString> preview = ProjectBundle::filePreviewPath(bundle)) {
        QImage stored(*preview);
        // A preview that exists but cannot be decoded loads as a null image; the frame is then
        // rendered instead of failing.
        if (!stored.isNull()) {
            return stored;
        }
    }
    return renderedFrame(bundle, size);
}

int ThumbnailCommand::run(const QStringList& arguments)
{
    int size = kDefaultSize;
    QStringList positional;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("-s") || argument == QLatin1String("--size")) {
            bool isNumber = false;
            // A final "-s" without a value leaves isNumber false and so ends as a usage error, as
            // do text, 0 and negative numbers.
            size = i + 1 < arguments.size() ? arguments.at(i + 1).toInt(&isNumber) : 0;
            if (!isNumber || size <= 0) {
                writeLine(ConsoleStream::standardOutput(), usage());
                return 2;
            }
            ++i;
        } else {
            // Unknown options land here too and are caught only by the count of two below.
            positional << localPath(argument);
        }
    }
    if (positional.size() != 2) {
        writeLine(ConsoleStream::standardOutput(), usage());
        return 2;
    }
    // Also removes a trailing slash, so "Demo.vorlen/" and "Demo.vorlen" name the same bundle.
    const QString bundle = QDir::cleanPath(positional.at(0));
    const Result<QImage> image = picture(bundle, size);
    if (!image) {
        writeLine(ConsoleStream::standardError(), QStringLiteral("error: ") + image.error().message);
        return 1;
    }
    // The larger side is brought to the limit: 1024 × 640 at size 256 becomes 256 × 160. A picture
    // that already fits keeps its size.
    const QImage scaled = image->width() > size || image->height() > size
                              ? image->scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                              : *image;
    // Encoding into memory first means that a failed encoding never touches the output file.
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    if (!scaled.save(&png, "PNG")) {
        writeLine(ConsoleStream::standardError(),
                  QStringLiteral("error: The thumbnail of %1 could not be encoded.").arg(bundle));
        return 1;
    }
    if (const Result<void> written = AtomicFile::write(positional.at(1), png.data()); !written) {
        writeLine(ConsoleStream::standardError(), QStringLiteral("error: ") + written.error().message);
        return 1;
    }
    return 0;
}

} // namespace vorlen
