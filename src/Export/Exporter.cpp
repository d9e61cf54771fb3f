#include "Export/Exporter.h"

#include "Core/Settings/Prefs.h"
#include "Platform/Media/MovieWriter.h"
#include "Platform/Media/TemporaryOutput.h"
#include "Platform/Process/LargeBlockReuse.h"
#include "Render/Composition/AudioMixer.h"
#include "Render/Composition/CompositionBuilder.h"
#include "Render/RenderContext.h"
#include "Services/Captions/SubtitleFiles.h"
#include "Services/Waveform.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vorlen {

namespace {

// The in and out points are kept at the resolution movie time ranges are usually made with.
constexpr double kRangeTimescale = 600;

MediaTicks ticksAtRangeTimescale(double seconds)
{
    return ticksFromSeconds(std::round(seconds * kRangeTimescale) / kRangeTimescale);
}

// A still of the last clip's last frame, appended as the ending card's clip.
Clip endingClip(const Clip& last)
{
    Clip ending(std::max(last.sourceStart, last.sourceEnd - 1.0 / 30.0), last.sourceEnd, last.source);
    ending.freezeDuration = Exporter::kEndingSeconds;
    return ending;
}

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

Error ExportError::failed(QString message, QString detail)
{
    return Error::make(Error::Code::generic, std::move(message), std::move(detail));
}

Error ExportError::cancelled()
{
    return Error::make(Error::Code::cancelled, QStringLiteral("Export cancelled"));
}

Exporter::Exporter(Project project, QString bundle, RecordingEvents events, ExportOptions options)
    : project_(std::move(project)), bundle_(std::move(bundle)), events_(std::move(events)),
      options_(std::move(options))
{
}

Exporter::~Exporter() = default;

Result<void> Exporter::run(const QString& destination, const std::vector<TimeRange>& speechRanges,
                           const ExportProgress& progress)
{
    if (destination.isEmpty()) {
        return ExportError::failed(QStringLiteral("No destination was given for the export."));
    }
    if (QFileInfo(destination).isDir()) {
        return ExportError::failed(
            QStringLiteral("%1 is a folder; choose a file name to export to.").arg(quotedForMessage(destination)));
    }
    // Frames are allocated and freed many times a second for the whole export. x264 pads its planes to whole
    // huge pages, which would then be resident; H.264 and HEVC exports keep to small pages, as their memory was
    // measured with.
    const bool padsToHugePages = options_.kind == ExportKind::video && (options_.format == ExportFormat::mp4H264 ||
                                                                        options_.format == ExportFormat::mp4HEVC);
    const LargeBlockReuse reuse(padsToHugePages ? LargeBlockReuse::HugePages::off : LargeBlockReuse::HugePages::kept);
    switch (options_.kind) {
    case ExportKind::video:
        return exportVideo(destination, speechRanges, progress);
    case ExportKind::audio:
        return exportAudio(destination, speechRanges, progress);
    case ExportKind::subtitles:
        return exportSubtitles(destination, progress);
    case ExportKind::gif:
        return exportGIF(destination, progress);
    }
    return ExportError::failed(QStringLiteral("Unknown export kind."));
}

void Exporter::cancel()
{
    cancelled_.store(true, std::memory_order_release);
}

Result<void> Exporter::exportSubtitles(const QString& destination, const ExportProgress& progress)
{
    const auto& segments = project_.captions.segments;
    if (segments.empty()) {
        return ExportError::failed(
            QStringLiteral("This project has no captions yet \u2014 transcribe or import some first."));
    }
    QString text;
    if (options_.subtitleFormat == QLatin1String("vtt")) {
        text = SubtitleFiles::vtt(segments, project_);
    } else if (options_.subtitleFormat == QLatin1String("txt")) {
        text = SubtitleFiles::plainText(segments);
    } else {
        text = SubtitleFiles::srt(segments, project_);
    }
    if (auto written = writeTextFile(destination, text); !written) {
        return written;
    }
    if (progress) {
        progress(1.0);
    }
    return {};
}

std::optional<ExportRange> Exporter::timeRange() const
{
    if (!options_.useInOut) {
        return std::nullopt;
    }
    const double start = project_.inPoint.value_or(0);
    const double end = project_.outPoint.value_or(project_.duration());
    if (!(start < end) || !std::isfinite(start) || !std::isfinite(end)) {
        return std::nullopt;
    }
    const MediaTicks startTicks = ticksAtRangeTimescale(start);
    const MediaTicks endTicks = ticksAtRangeTimescale(end);
    if (endTicks <= startTicks) {
        return std::nullopt;
    }
    return ExportRange{startTicks, endTicks - startTicks};
}

ExportRange Exporter::rangeIn(const Composition& composition) const
{
    return timeRange().value_or(ExportRange{0, composition.duration});
}

Result<Exporter::BuiltComposition> Exporter::makeComposition(QSizeF size, double fps,
                                                             const std::vector<TimeRange>& speechRanges,
                                                             bool branding, bool watermark) const
{
    Project copy = project_;
    if (options_.burnCaptions) {
        copy.captions.show = *options_.burnCaptions;
    }
    std::optional<double> endingStart;
    if (branding && Prefs::value(Prefs::exportEndingScreen) && !options_.useInOut && !copy.clips.empty()) {
        endingStart = copy.duration();
        copy.clips.push_back(endingClip(copy.clips.back()));
    }
    bool showsWatermark = false;
    if (branding || watermark) {
        showsWatermark = options_.watermark.value_or(Prefs::value(Prefs::exportBrandWatermark));
    }
    auto context = RenderContext::make(copy, events_, bundle_, true, showsWatermark, endingStart);
    context->setSpeechRanges(speechRanges);
    auto built = CompositionBuilder::build(copy, bundle_, context, size, fps, &Waveform::microphoneSpeech);
    if (!built) {
        return built.error();
    }
    return BuiltComposition{std::make_shared<const Composition>(std::move(built).value()), std::move(context),
                            endingStart};
}

Exporter::PitchAlgorithm Exporter::pitchAlgorithm()
{
    const char* value = std::getenv("VORLEN_PITCH_ALGO");
    if (value == nullptr) {
        return PitchAlgorithm::varispeed;
    }
    const QByteArray text(value);
    if (text == "timeDomain") {
        return PitchAlgorithm::timeDomain;
    }
    if (text == "spectral") {
        return PitchAlgorithm::spectral;
    }
    return PitchAlgorithm::varispeed;
}

Result<void> Exporter::pumpAudio(AudioMixer& mixer, MovieWriter& writer, ExportRange range,
                                 const std::function<void(MediaTicks stretchStart)>& beforeAppend) const
{
    std::vector<float> samples(std::size_t(kAudioChunkFrames) * AudioMixer::kChannelCount);
    for (MediaTicks at = range.start; at < range.end();) {
        if (cancelled()) {
            return {};
        }
        const std::int64_t frames = std::min<std::int64_t>(kAudioChunkFrames, range.end() - at);
        mixer.mix(at, frames, samples.data());
        if (beforeAppend) {
            beforeAppend(at);
        }
        if (auto appended = writer.appendAudio(samples.data(), frames); !appended) {
            return appended;
        }
        at += frames;
    }
    return {};
}

RenderWarnings Exporter::warnings() const
{
    const std::scoped_lock lock(warningsMutex_);
    return warnings_;
}

void Exporter::addWarnings(const RenderWarnings& more)
{
    const std::scoped_lock lock(warningsMutex_);
    warnings_.merge(more);
}

} // namespace vorlen
