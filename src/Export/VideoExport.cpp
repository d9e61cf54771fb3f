#include "Export/VideoExport.h"

#include "Core/Bundle/ProjectBundle.h"
#include "Export/Exporter.h"
#include "Platform/Media/MovieWriter.h"
#include "Platform/Process/ThreadName.h"
#include "Render/Composition/AudioMixer.h"
#include "Render/Composition/VideoCompositor.h"

#include <QImage>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace vorlen {

namespace {

using Settings = MovieWriterSettings;

bool isProRes(ExportFormat format)
{
    return format == ExportFormat::movProRes || format == ExportFormat::movProRes4444;
}

Settings::Preset presetFor(ExportQuality quality)
{
    switch (quality) {
    case ExportQuality::studio:
        return Settings::Preset::slow;
    case ExportQuality::draft:
        return Settings::Preset::veryfast;
    case ExportQuality::best:
    case ExportQuality::social:
    case ExportQuality::web:
    case ExportQuality::webLow:
        break;
    }
    return Settings::Preset::medium;
}

// A bounded first-in first-out hand-over between threads: rendering runs at most a few frames ahead of
// encoding, so memory stays flat however long the export.
// Thread: any number of producers and consumers.
template <class T>
class BoundedQueue {
public:
    explicit BoundedQueue(std::size_t capacity) : capacity_(capacity) {}

    // Blocks while full. False once the queue was closed (the item is dropped).
    bool push(T item)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return closed_ || items_.size() < capacity_; });
        if (closed_) {
            return false;
        }
        items_.push_back(std::move(item));
        lock.unlock();
        changed_.notify_all();
        return true;
    }

    // Blocks while empty. None once the producers finished and every item was taken, or after close().
    std::optional<T> pop()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return closed_ || finished_ || !items_.empty(); });
        if (closed_ || items_.empty()) {
            return std::nullopt;
        }
        T item = std::move(items_.front());
        items_.pop_front();
        lock.unlock();
        changed_.notify_all();
        return item;
    }

    // No more items will come.
    void finish()
    {
        {
            const std::scoped_lock lock(mutex_);
            finished_ = true;
        }
        changed_.notify_all();
    }

    // Nothing more is taken: waiting pushes return false, waiting pops none, and queued items are dropped.
    void close()
    {
        {
            const std::scoped_lock lock(mutex_);
            closed_ = true;
            items_.clear();
        }
        changed_.notify_all();
    }

private:
    const std::size_t capacity_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // Guarded by mutex_:
    std::deque<T> items_;
    bool finished_ = false;
    bool closed_ = false;
};

struct NumberedFrame {
    std::int64_t index = 0;
    VideoCompositor::PreparedFrame prepared;
};

// Finished frames drawn out of order by several threads, handed on in frame order. A frame more than `window`
// ahead of the next one to hand on waits, so the set stays small.
// Thread: drawing threads call put() and drawerDone(); one consumer calls takeNext().
class OrderedFrames {
public:
    OrderedFrames(std::size_t window, int drawers) : window_(std::int64_t(window)), drawersLeft_(drawers) {}

    // Blocks while `index` is too far ahead. False once closed.
    bool put(std::int64_t index, QImage image)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return closed_ || index < next_ + window_; });
        if (closed_) {
            return false;
        }
        frames_.emplace(index, std::move(image));
        lock.unlock();
        changed_.notify_all();
        return true;
    }

    void drawerDone()
    {
        {
            const std::scoped_lock lock(mutex_);
            --drawersLeft_;
        }
        changed_.notify_all();
    }

    // The next frame in order with its index; none once every drawer is done without it, or after close().
    std::optional<std::pair<std::int64_t, QImage>> takeNext()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return closed_ || drawersLeft_ == 0 || frames_.count(next_) > 0; });
        const auto found = frames_.find(next_);
        if (closed_ || found == frames_.end()) {
            return std::nullopt;
        }
        std::pair<std::int64_t, QImage> frame{next_, std::move(found->second)};
        frames_.erase(found);
        ++next_;
        lock.unlock();
        changed_.notify_all();
        return frame;
    }

    void close()
    {
        {
            const std::scoped_lock lock(mutex_);
            closed_ = true;
            frames_.clear();
        }
        changed_.notify_all();
    }

private:
    const std::int64_t window_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // Guarded by mutex_:
    std::map<std::int64_t, QImage> frames_;
    std::int64_t next_ = 0;
    int drawersLeft_ = 0;
    bool closed_ = false;
};

// Holds the audio feed to at most VideoExport::kAudioLead ahead of the video fed to the writer.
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
        changed_.wait(lock, [&] { return released_ || audioTime <= videoTime_ + VideoExport::kAudioLead; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    // Guarded by mutex_:
    MediaTicks videoTime_ = 0;
    bool released_ = false;
};

// The first error of the export's threads.
class FirstError {
public:
    void set(const Error& error)
    {
        const std::scoped_lock lock(mutex_);
        if (!error_) {
            error_ = error;
        }
        failed_.store(true, std::memory_order_release);
    }
    bool failed() const { return failed_.load(std::memory_order_acquire); }
    std::optional<Error> get() const
    {
        const std::scoped_lock lock(mutex_);
        return error_;
    }

private:
    mutable std::mutex mutex_;
    std::optional<Error> error_; // guarded by mutex_
    std::atomic<bool> failed_{false};
};

// A source the compositor or the mixer could not read leaves frames or sound out: the export fails rather than
// pass the gap off as whole.
std::optional<Error> readingFailure(const RenderWarnings& warnings, RenderWarning::Kind kind, const QString& what)
{
    for (const RenderWarning& warning : warnings.items()) {
        if (warning.kind == kind) {
            return ExportError::failed(
                QStringLiteral("%1: %2 could not be read.").arg(what, quotedForMessage(warning.subject)),
                warning.message);
        }
    }
    return std::nullopt;
}

void nameThread(const char* name)
{
    setCurrentThreadName(name);
}

} // namespace

MovieWriterSettings::Container VideoExport::container(const ExportOptions& options)
{
    return !isProRes(options.format) && !options.movContainer ? Settings::Container::mp4 : Settings::Container::mov;
}

MovieWriterSettings VideoExport::writerSettings(const ExportOptions& options, QSize size, int frameRate,
                                                bool hasAudio)
{
    Settings settings;
    settings.container = container(options);
    settings.videoCodec = codec(options.format);
    settings.width = size.width();
    settings.height = size.height();
    settings.frameRate = frameRate;
    settings.transfer = transferFunction(options.color);
    if (!isProRes(options.format)) {
        // The asked rate, as the key frame interval below (29.97, not the 30 the frames are timed at).
        const double rate = std::isfinite(options.frameRate) && options.frameRate > 0 ? options.frameRate : frameRate;
        if (options.constantQuality) {
            settings.quality = *options.constantQuality;
        } else if (const auto tierQuality = vorlen::constantQuality(options.quality)) {
            settings.quality = *tierQuality;
        } else {
            const double bitsPerPixel =
                bpp(options.quality) * (options.format == ExportFormat::mp4HEVC ? 0.8 : 1.0);
            settings.videoBitrate = std::int64_t(bitsPerPixel * rate * size.width() * size.height());
        }
        if (options.videoBitrate) {
            settings.videoBitrate = *options.videoBitrate;
        }
        settings.keyFrameInterval =
            std::isfinite(options.frameRate) ? std::max(1, int(std::min(2 * options.frameRate, 1e6))) : 1;
        settings.allowFrameReordering = options.quality != ExportQuality::draft;
        settings.preset = presetFor(options.quality);
    }
    if (hasAudio) {
        settings.audioCodec = isProRes(options.format) ? Settings::AudioCodec::pcm16 : Settings::AudioCodec::aac;
        settings.audioChannels = AudioMixer::kChannelCount;
        settings.audioBitrate = options.audioBitrate;
    } else {
        settings.audioCodec = Settings::AudioCodec::none;
    }
    return settings;
}

bool VideoExport::hasAudio(const Composition& composition)
{
    return std::any_of(composition.audioTracks.begin(), composition.audioTracks.end(),
                       [](const AudioTrack& track) { return !track.segments.empty(); });
}

int VideoExport::drawingThreadCount()
{
    return std::clamp(QThread::idealThreadCount() / 3, 1, kMaxDrawingThreads);
}

std::optional<Error> VideoExport::unreadableSource(const RenderWarnings& compositionWarnings, const QString& bundle)
{
    for (const RenderWarning& warning : compositionWarnings.items()) {
        if (warning.kind == RenderWarning::Kind::missingMediaFile) {
            const Result<QString> resolved = ProjectBundle::resolve(bundle, warning.subject);
            const QString file = resolved ? *resolved : warning.subject;
            return ExportError::failed(
                QStringLiteral("Reading audio failed: %1 could not be read.").arg(quotedForMessage(file)),
                warning.message);
        }
    }
    return std::nullopt;
}

std::int64_t VideoExport::frameCount(MediaTicks durationTicks, int frameRate)
{
    if (durationTicks <= 0 || frameRate <= 0) {
        return 0;
    }
    const std::int64_t seconds = durationTicks / kCompositionTimescale;
    const std::int64_t rest = durationTicks % kCompositionTimescale;
    return seconds * frameRate + (rest * frameRate + kCompositionTimescale - 1) / kCompositionTimescale;
}

Result<void> Exporter::exportVideo(const QString& destination, const std::vector<TimeRange>& speechRanges,
                                   const ExportProgress& progress)
{
    // Without a recording the builder refuses the project; any valid size lets it say so.
    const QSizeF recordingSize = project().recording ? project().recording->pixelSize() : QSizeF(1920, 1080);
    const QSizeF outputSize = options().outputSize(project().canvas.size(recordingSize));
    auto built = makeComposition(outputSize, options().frameRate, speechRanges, true, false);
    if (!built) {
        return built.error();
    }
    const std::shared_ptr<const Composition> composition = built->composition;
    addWarnings(composition->warnings);
    if (auto unreadable = VideoExport::unreadableSource(composition->warnings, bundle())) {
        return *unreadable;
    }
    const ExportRange range = rangeIn(*composition);
    const std::int64_t frames = VideoExport::frameCount(range.duration, composition->frameRate);
    if (frames <= 0) {
        return ExportError::failed(QStringLiteral("The project's timeline is empty; there is nothing to export."));
    }
    const bool withAudio = VideoExport::hasAudio(*composition);

    MovieWriter writer;
    if (auto opened = writer.open(destination, VideoExport::writerSettings(options(), composition->renderSize,
                                                                            composition->frameRate, withAudio));
        !opened) {
        return opened.error();
    }

    const int drawers = VideoExport::drawingThreadCount();
    BoundedQueue<NumberedFrame> prepared(VideoExport::kFramesInFlight);
    OrderedFrames drawn(std::size_t(VideoExport::kFramesInFlight + drawers), drawers);
    AudioPacer pacer;
    FirstError firstError;
    // Each written by its own thread, read after the joins.
    RenderWarnings fetchWarnings;
    std::vector<RenderWarnings> drawWarnings(static_cast<std::size_t>(drawers));
    RenderWarnings mixWarnings;

    // Source pictures and their content numbers follow the timeline, so one thread fetches them in order.
    std::thread fetcher([&] {
        nameThread("vorlen.fetch");
        VideoCompositor compositor(composition);
        compositor.openSources(range.start + composition->frameTime(0));
        for (std::int64_t index = 0; index < frames; ++index) {
            if (cancelled() || firstError.failed()) {
                break;
            }
            NumberedFrame frame{index, compositor.prepare(range.start + composition->frameTime(index))};
            // The export fails on an unreadable source anyway: stop now rather than encode the rest first.
            if (auto failure = readingFailure(compositor.warnings(), RenderWarning::Kind::unreadableVideo,
                                              QStringLiteral("Reading failed"))) {
                firstError.set(*failure);
                break;
            }
            if (!prepared.push(std::move(frame))) {
                break;
            }
        }
        fetchWarnings = compositor.warnings();
        prepared.finish();
    });

    std::vector<std::thread> drawing;
    for (int drawer = 0; drawer < drawers; ++drawer) {
        drawing.emplace_back([&, drawer] {
            nameThread("vorlen.render");
            RenderWarnings& warnings = drawWarnings[std::size_t(drawer)];
            if (drawer == 0) {
                // Opening and decoding the sources takes as long as painting the background: do both at once.
                VideoCompositor::warmUp(*composition, range.start + composition->frameTime(0));
            }
            while (auto frame = prepared.pop()) {
                QImage image = VideoCompositor::draw(*composition, frame->prepared, &warnings);
                frame->prepared = {};
                if (!drawn.put(frame->index, std::move(image))) {
                    break;
                }
            }
            drawn.drawerDone();
        });
    }

    std::optional<std::thread> audio;
    if (withAudio) {
        audio.emplace([&] {
            nameThread("vorlen.export.a");
            AudioMixer mixer(*composition);
            auto pumped = pumpAudio(mixer, writer, range, [&](MediaTicks at) { pacer.waitToMix(at - range.start); });
            if (!pumped) {
                firstError.set(pumped.error());
            }
            mixWarnings = mixer.warnings();
        });
    }

    const double durationSeconds = std::max(range.durationSeconds(), 0.01);
    while (auto frame = drawn.takeNext()) {
        if (cancelled() || firstError.failed()) {
            break;
        }
        const MediaTicks offset = composition->frameTime(frame->first);
        pacer.videoReached(offset);
        if (progress) {
            progress(std::min(secondsFromTicks(offset) / durationSeconds, kMaxProgressWhileEncoding));
        }
        if (auto appended = writer.appendVideo(frame->second); !appended) {
            firstError.set(appended.error());
            break;
        }
    }
    prepared.close();
    drawn.close();
    pacer.release();
    fetcher.join();
    for (std::thread& thread : drawing) {
        thread.join();
    }
    if (audio) {
        audio->join();
    }
    RenderWarnings videoWarnings = fetchWarnings;
    for (const RenderWarnings& warnings : drawWarnings) {
        videoWarnings.merge(warnings);
    }
    addWarnings(videoWarnings);
    addWarnings(mixWarnings);
    if (auto failure = readingFailure(videoWarnings, RenderWarning::Kind::unreadableVideo,
                                      QStringLiteral("Reading failed"))) {
        firstError.set(*failure);
    }
    if (auto failure = readingFailure(mixWarnings, RenderWarning::Kind::unreadableAudio,
                                      QStringLiteral("Reading audio failed"))) {
        firstError.set(*failure);
    }
    if (!cancelled() && !firstError.failed() && writer.videoFrameCount() != frames) {
        firstError.set(ExportError::failed(QStringLiteral("Rendering stopped before the last frame.")));
    }

    if (cancelled()) {
        writer.cancel();
        return ExportError::cancelled();
    }
    if (const auto error = firstError.get()) {
        writer.cancel();
        return *error;
    }
    if (auto finished = writer.finish(); !finished) {
        return finished;
    }
    if (progress) {
        progress(1.0);
    }
    return {};
}

} // namespace vorlen
