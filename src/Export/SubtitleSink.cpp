#include "Export/SubtitleSink.h"

#include "Export/Exporter.h"
#include "Platform/Process/AtomicFile.h"
#include "Services/Captions/SubtitleFiles.h"

namespace vorlen {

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
    return AtomicFile::write(destination_, text.toUtf8());
}

void SubtitleSink::cancel() {}

} // namespace vorlen
