#include "Export/AudioExport.h"

#include "Export/Exporter.h"
#include "Export/VideoExport.h"
#include "Render/Composition/AudioMixer.h"

#include <QFileInfo>

#include <algorithm>

namespace vorlen {

namespace {

// A file of the mix that could not be read, as an export failure: the mix would go on with silence in its place,
// and the file would be reported complete.
std::optional<Error> readingFailure(const RenderWarnings& mixWarnings)
{
    for (const RenderWarning& warning : mixWarnings.items()) {
        if (warning.kind == RenderWarning::Kind::unreadableAudio) {
            return ExportError::failed(
                QStringLiteral("Reading audio failed: %1 could not be read.").arg(quotedForMessage(warning.subject)),
                warning.message);
        }
    }
    return std::nullopt;
}

} // namespace

MovieWriterSettings AudioExport::writerSettings(const QString& destination, std::int64_t audioBitrate)
{
    MovieWriterSettings settings;
    settings.videoCodec = MovieWriterSettings::VideoCodec::none;
    settings.audioChannels = AudioMixer::kChannelCount;
    if (QFileInfo(destination).suffix().toLower() == QLatin1String("wav")) {
        settings.container = MovieWriterSettings::Container::wav;
        settings.audioCodec = MovieWriterSettings::AudioCodec::pcm16;
    } else {
        settings.container = MovieWriterSettings::Container::m4a;
        settings.audioCodec = MovieWriterSettings::AudioCodec::aac;
        settings.audioBitrate = audioBitrate;
    }
    return settings;
}

double AudioExport::progressFraction(double writtenSeconds, double rangeSeconds, double cap)
{
    const double fraction = writtenSeconds / std::max(rangeSeconds, 0.01);
    return std::clamp(fraction, 0.0, cap);
}

Result<void> Exporter::exportAudio(const QString& destination, const std::vector<TimeRange>& speechRanges,
                                   const ExportProgress& progress)
{
    auto built = makeComposition(QSizeF(AudioExport::kCompositionSide, AudioExport::kCompositionSide),
                                 AudioExport::kCompositionFrameRate, speechRanges, false, false);
    if (!built) {
        return built.error();
    }
    const std::shared_ptr<const Composition> composition = built->composition;
    addWarnings(composition->warnings);
    if (auto unreadable = VideoExport::unreadableSource(composition->warnings, bundle())) {
        return *unreadable;
    }
    if (!VideoExport::hasAudio(*composition)) {
        return ExportError::failed(QStringLiteral("This project has no audio."));
    }
    const ExportRange range = rangeIn(*composition);

    MovieWriter writer;
    if (auto opened = writer.open(destination, AudioExport::writerSettings(destination, options().audioBitrate));
        !opened) {
        return opened.error();
    }
    AudioMixer mixer(*composition);
    const double rangeSeconds = range.durationSeconds();
    const auto reportProgress = [&](MediaTicks stretchStart) {
        if (progress) {
            progress(AudioExport::progressFraction(secondsFromTicks(stretchStart - range.start), rangeSeconds,
                                                   kMaxProgressWhileEncoding));
        }
    };
    const Result<void> pumped = pumpAudio(mixer, writer, range, reportProgress);
    addWarnings(mixer.warnings());
    if (!pumped) {
        writer.cancel();
        return pumped.error();
    }
    if (cancelled()) {
        writer.cancel();
        return ExportError::cancelled();
    }
    if (std::optional<Error> failure = readingFailure(mixer.warnings())) {
        writer.cancel();
        return *failure;
    }
    if (auto finished = writer.finish(); !finished) {
        return finished.error();
    }
    if (progress) {
        progress(1.0);
    }
    return {};
}

} // namespace vorlen
