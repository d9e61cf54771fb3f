#include "Export/SubtitleSink.h"

#include "Export/Exporter.h"
#include "Platform/Media/TemporaryOutput.h"
#include "Services/Captions/SubtitleFiles.h"

#include <QFile>

namespace vorlen {

namespace {

Result<void> writeTextFile(const QString& destination, const QString& text)
{
    auto output = TemporaryOutput::create(destination);
    if (!output) {
        return output.error();
    }
    QFile file(output->path());
    const QByteArray bytes = text.toUtf8();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() ||
        !file.flush()) {
        return Error::make(Error::Code::io,
                           QStringLiteral("Could not write %1.").arg(quotedForMessage(destination)),
                           file.errorString());
    }
    file.close();
    return output->commit();
}

} // namespace

SubtitleSink::SubtitleSink(const Project& project, ExportOptions options)
    : project_(project), options_(std::move(options))
{
}

Result<ExportSink::Plan> SubtitleSink::plan() const
{
    if (project_.captions.segments.empty()) {
        return ExportError::failed(
            QStringLiteral("This project has no captions yet \u2014 transcribe or import some first."));
    }
    return Plan{};
}

Result<void> SubtitleSink::open(const QString& destination, const Stream&)
{
    destination_ = destination;
    return {};
}

Result<void> SubtitleSink::finish()
{
    const auto& segments = project_.captions.segments;
    QString text;
    if (options_.subtitleFormat == QLatin1String("vtt")) {
        text = SubtitleFiles::vtt(segments, project_);
    } else if (options_.subtitleFormat == QLatin1String("txt")) {
        text = SubtitleFiles::plainText(segments);
    } else {
        text = SubtitleFiles::srt(segments, project_);
    }
    return writeTextFile(destination_, text);
}

void SubtitleSink::cancel() {}

} // namespace vorlen
