#include "Export/Exporter.h"

#include "Core/Bundle/ProjectBundle.h"
#include "Export/AudioExport.h"
#include "Export/AudioSink.h"
#include "Export/ExportComposition.h"
#include "Export/GifSink.h"
#include "Export/MovieSink.h"
#include "Export/SubtitleSink.h"
#include "Export/VideoExport.h"
#include "Platform/Media/TemporaryOutput.h"
#include "Platform/Process/LargeBlockReuse.h"
#include "Platform/Process/ThreadName.h"
#include "Render/Composition/AudioMixer.h"
#include "Render/FramePipeline.h"

#include <QFileInfo>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace vorlen {

namespace {

// Audio moves to the sink in stretches of this many 48 kHz frames.
constexpr std::int64_t kAudioChunkFrames = 4096;
// A movie's audio is mixed at most this far ahead of the video frames fed so far, so the two stay interleaved in
// the file.
constexpr MediaTicks kAudioLead = kCompositionTimescale / 2;

// Holds the audio feed to at most kAudioLead ahead of the video fed to the sink.
// Thread: the video feed calls videoReached() and release(); the audio thread waits.
class AudioPacer {
public:
    void videoReached(MediaTicks time)
    {
        {
            const std::scoped_lock lock(mutex_);
            videoTime_ = time;
        }
        changed_.notify_all();
    }

    // Lets the audio run to its end (the video is complete, or the export stops).
    void release()
    {
        {
            const std::scoped_lock lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }

    void waitToMix(MediaTicks audioTime)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return released_ || audioTime <= videoTime_ + kAudioLead; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    // Guarded by mutex_:
    MediaTicks videoTime_ = 0;
    bool released_ = false;
};

// A source file that could not be read leaves pictures or sound out: the export fails rather than pass the gap
// off as whole. The one place a render warning becomes an export failure.
std::optional<Error> readingFailure(const RenderWarnings& warnings, const QString& bundle)
{
    for (const RenderWarning& warning : warnings.items()) {
        switch (warning.kind) {
        case RenderWarning::Kind::unreadableVideo:
            return ExportError::failed(
                QStringLiteral("Reading failed: %1 could not be read.").arg(quotedForMessage(warning.subject)),
                warning.message);
        case RenderWarning::Kind::unreadableAudio:
            return ExportError::failed(
                QStringLiteral("Reading audio failed: %1 could not be read.").arg(quotedForMessage(warning.subject)),
                warning.message);
        case RenderWarning::Kind::missingMediaFile: {
            // An extra audio track's file the composition builder left out.
            const Result<QString> resolved = ProjectBundle::resolve(bundle, warning.subject);
            return ExportError::failed(QStringLiteral("Reading audio failed: %1 could not be read.")
                                           .arg(quotedForMessage(resolved ? *resolved : warning.subject)),
                                       warning.message);
        }
        default:
            break;
        }
    }
    return std::nullopt;
}

// Mixes `ranges` from `mixer`, one after another, in stretches of at most kAudioChunkFrames (the last of each
// cut at its end) into `sink`. `beforeAppend` is called with each stretch's start in the output (the ranges laid
// end to end from 0). Stops quietly once `stopped` says so.
Result<void> pumpAudio(AudioMixer& mixer, ExportSink& sink, const std::vector<ExportRange>& ranges,
                       const std::function<bool()>& stopped,
                       const std::function<void(MediaTicks outputStart)>& beforeAppend)
{
    std::vector<float> samples(std::size_t(kAudioChunkFrames) * AudioMixer::kChannelCount);
    MediaTicks output = 0;
    for (const ExportRange& range : ranges) {
        for (MediaTicks at = range.start; at < range.end();) {
            if (stopped()) {
                return {};
            }
            const std::int64_t frames = std::min<std::int64_t>(kAudioChunkFrames, range.end() - at);
            mixer.mix(at, frames, samples.data());
            beforeAppend(output + (at - range.start));
            if (auto appended = sink.appendAudio(samples.data(), frames); !appended) {
                return appended;
            }
            at += frames;
        }
        output += range.duration;
    }
    return {};
}

std::unique_ptr<ExportSink> makeSink(const Project& project, const ExportOptions& options)
{
    switch (options.kind) {
    case ExportKind::video:
        return std::make_unique<MovieSink>(project, options);
    case ExportKind::audio:
        return std::make_unique<AudioSink>(project, options);
    case ExportKind::subtitles:
        return std::make_unique<SubtitleSink>(project, options);
    case ExportKind::gif:
        return std::make_unique<GifSink>(project, options);
    }
    return nullptr;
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
    : project_(std::move(project)), bundle_(std::move(bundle)), events_(std::move(events)), options_(std::move(options))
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
    const std::unique_ptr<ExportSink> sink = makeSink(project_, options_);
    if (!sink) {
        return ExportError::failed(QStringLiteral("Unknown export kind."));
    }
    // Frames are allocated and freed many times a second for the whole export. x264 pads its planes to whole
    // huge pages, which would then be resident; H.264 and HEVC exports keep to small pages, as their memory was
    // measured with.
    const bool padsToHugePages = options_.kind == ExportKind::video &&
                                 (options_.format == ExportFormat::mp4H264 || options_.format == ExportFormat::mp4HEVC);
    const LargeBlockReuse reuse(padsToHugePages ? LargeBlockReuse::HugePages::off : LargeBlockReuse::HugePages::kept);
    // What an export killed outright left in this folder goes now; a write under way elsewhere holds its lock.
    TemporaryOutput::removeStale(QFileInfo(destination).absolutePath());
    if (Result<void> written = runSink(*sink, destination, speechRanges, progress); !written) {
        return written;
    }
    if (progress) {
        progress(1.0);
    }
    return {};
}

Result<void> Exporter::runSink(ExportSink& sink, const QString& destination, const std::vector<TimeRange>& speechRanges,
                               const ExportProgress& progress)
{
    const Result<ExportSink::Plan> planned = sink.plan();
    if (!planned) {
        return planned.error();
    }
    const ExportSink::Plan& plan = *planned;

    ExportSink::Stream stream;
    stream.isSizeSample = isSizeSample_;
    // The spans written, one after another: the export's range, or the pieces.
    std::vector<ExportRange> ranges;
    // Frames of each span, and where each span starts in the output.
    std::vector<std::int64_t> firstFrames;
    std::vector<MediaTicks> outputStarts;
    std::int64_t frames = 0;
    if (plan.composition) {
        auto built = ExportComposition::make(project_, bundle_, events_, options_, *plan.composition,
                                             plan.usesSpeech ? speechRanges : std::vector<TimeRange>{});
        if (!built) {
            return built.error();
        }
        stream.composition = built->composition;
        addWarnings(stream.composition->warnings);
        if (plan.takesAudio) {
            if (std::optional<Error> unreadable = readingFailure(stream.composition->warnings, bundle_)) {
                return *unreadable;
            }
        }
        stream.range =
            ExportComposition::timeRange(project_, options_).value_or(ExportRange{0, stream.composition->duration});
        if (pieces_.empty()) {
            ranges.push_back(stream.range);
        }
        for (const TimeRange& piece : pieces_) {
            const MediaTicks start = ticksFromSeconds(piece.lower);
            const MediaTicks end = std::min(ticksFromSeconds(piece.upper), stream.composition->duration);
            if (start < 0 || end <= start) {
                return ExportError::failed(QStringLiteral("The export range is empty."));
            }
            ranges.push_back(ExportRange{start, end - start});
        }
        MediaTicks output = 0;
        for (const ExportRange& range : ranges) {
            firstFrames.push_back(frames);
            outputStarts.push_back(output);
            output += range.duration;
            if (plan.frameCount) {
                const std::int64_t count = plan.frameCount(range, *stream.composition);
                if (count <= 0) {
                    return plan.emptyRange.value_or(ExportError::failed(QStringLiteral("The export range is empty.")));
                }
                frames += count;
            }
        }
        if (!pieces_.empty()) {
            stream.range = ExportRange{ranges.front().start, output};
        }
        stream.withAudio = plan.takesAudio && VideoExport::hasAudio(*stream.composition);
        if (plan.needsAudio && !stream.withAudio) {
            return ExportError::failed(QStringLiteral("This project has no audio."));
        }
    }

    if (Result<void> opened = sink.open(destination, stream); !opened) {
        sink.cancel();
        return opened;
    }
    const auto failed = [&](const Error& error) -> Result<void> {
        sink.cancel();
        return cancelled() ? ExportError::cancelled() : error;
    };

    // The output's length, and where frame `index` comes from: its span and its frame within the span.
    const double outputSeconds = std::max(secondsFromTicks(stream.range.duration), 0.01);
    const auto spanOf = [&](std::int64_t index) {
        return std::size_t(std::upper_bound(firstFrames.begin(), firstFrames.end(), index) - firstFrames.begin()) - 1;
    };
    const double capped = kMaxProgressWhileEncoding;
    // The first failure of the audio thread, and what stops it early (the frames failed).
    std::optional<Error> audioError;
    std::atomic<bool> audioFailed{false};
    std::atomic<bool> stopAudio{false};
    const auto audioStopped = [&] { return cancelled() || stopAudio.load(std::memory_order_acquire); };
    RenderWarnings mixWarnings;
    if (frames > 0) {
        const std::shared_ptr<const Composition> composition = stream.composition;
        AudioPacer pacer;
        std::optional<std::thread> audio;
        if (stream.withAudio) {
            audio.emplace([&] {
                nameCurrentThread("vorlen.export.a");
                AudioMixer mixer(*composition);
                auto pumped = pumpAudio(mixer, sink, ranges, audioStopped,
                                        [&](MediaTicks outputAt) { pacer.waitToMix(outputAt); });
                if (!pumped) {
                    audioError = pumped.error();
                    audioFailed.store(true, std::memory_order_release);
                }
                mixWarnings = mixer.warnings();
            });
        }
        FramePipeline pipeline(composition, &cancelled_);
        const auto timeOf = [&](std::int64_t index) {
            const std::size_t span = spanOf(index);
            return ranges[span].start + plan.frameOffset(index - firstFrames[span], *composition);
        };
        // Frame `index` goes to the sink through `append`, paced and reported around it.
        const auto handOver = [&](std::int64_t index, const std::function<Result<void>()>& append) -> Result<void> {
            if (audioFailed.load(std::memory_order_acquire)) {
                return ExportError::failed(QStringLiteral("Mixing the sound failed."));
            }
            const std::size_t span = spanOf(index);
            const MediaTicks offset = outputStarts[span] + plan.frameOffset(index - firstFrames[span], *composition);
            pacer.videoReached(offset);
            if (progress && plan.progressByFrameTime) {
                progress(std::min(secondsFromTicks(offset) / outputSeconds, capped));
            }
            if (Result<void> appended = append(); !appended) {
                return appended;
            }
            if (progress && !plan.progressByFrameTime) {
                progress(std::min(double(index + 1) / double(frames), capped));
            }
            return {};
        };
        const auto check = [&](const RenderWarnings& warnings) { return readingFailure(warnings, bundle_); };
        const Result<void> drawn =
            sink.convertsVideo()
                ? pipeline.run(
                      frames, timeOf, [&](const QImage& frame) { return sink.convertVideo(frame); },
                      [&](std::int64_t index, VideoPicture picture) {
                          return handOver(index, [&] { return sink.appendPicture(std::move(picture)); });
                      },
                      check)
                : pipeline.run(
                      frames, timeOf,
                      [&](std::int64_t index, QImage frame) {
                          return handOver(index, [&] { return sink.appendVideo(frame); });
                      },
                      check);
        if (!drawn) {
            stopAudio.store(true, std::memory_order_release);
        }
        pacer.release();
        if (audio) {
            audio->join();
        }
        addWarnings(pipeline.warnings());
        addWarnings(mixWarnings);
        // The audio thread's own error says more than the frames' stop it caused.
        if (!drawn && !audioError) {
            return failed(drawn.error());
        }
    } else if (stream.withAudio) {
        AudioMixer mixer(*stream.composition);
        const double rangeSeconds = stream.range.durationSeconds();
        auto pumped = pumpAudio(mixer, sink, ranges, audioStopped, [&](MediaTicks outputAt) {
            if (progress) {
                progress(AudioExport::progressFraction(secondsFromTicks(outputAt), rangeSeconds, capped));
            }
        });
        if (!pumped) {
            audioError = pumped.error();
        }
        mixWarnings = mixer.warnings();
        addWarnings(mixWarnings);
    }
    if (cancelled()) {
        return failed(ExportError::cancelled());
    }
    if (audioError) {
        return failed(*audioError);
    }
    if (std::optional<Error> unreadable = readingFailure(mixWarnings, bundle_)) {
        return failed(*unreadable);
    }
    if (Result<void> finished = sink.finish(); !finished) {
        sink.cancel();
        return finished;
    }
    return {};
}

void Exporter::setPieces(std::vector<TimeRange> pieces)
{
    pieces_ = std::move(pieces);
}

void Exporter::setSizeSample(bool isSizeSample)
{
    isSizeSample_ = isSizeSample;
}

void Exporter::cancel()
{
    cancelled_.store(true, std::memory_order_release);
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
