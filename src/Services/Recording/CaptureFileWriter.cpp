#include "Services/Recording/CaptureFileWriter.h"

#include "Platform/Process/HostClock.h"
#include "Services/Recording/AudioTrackWriter.h"
#include "Services/Recording/CaptureGeometry.h"
#include "Services/Recording/CapturePacer.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QPainter>

#include <algorithm>
#include <bit>
#include <cmath>

namespace vorlen {

namespace {

constexpr double kStopTolerance = 1e-6;
constexpr double kPacerLagSeconds = 0.15;
constexpr std::int64_t kFreeTimeScale = 1000000; // free mode: microsecond timestamps
constexpr std::int64_t kMaxWaitingFill = 1000000;
constexpr double kClockSmallestJump = 0.0005;
constexpr double kClockLargestJump = 0.02;
constexpr double kClockLargestCorrection = 0.25;
constexpr double kJitterTolerance = 1e-6;
constexpr double kSnapDistance = 0.02;
// How far a source's track may lag or lead its stamps before it is pulled back a sample per buffer: above the
// stamps' own wander (a tenth of a millisecond), well inside the couple of milliseconds a sync check allows.
constexpr double kDriftDeadband = 0.00025;
constexpr double kLeadingSilenceThreshold = 0.0005;
constexpr double kMaxSilenceSeconds = 600;
// Repeated slots and pictures lost this near each other go together; and a gap of at most this long after a screen
// that changed in this many of its last eight slots is a fault of the recording, not the screen's own pace.
constexpr double kNearbySeconds = 0.1;
constexpr int kBusyRecentSlots = 6;
constexpr std::uint64_t kRecentSlotsMask = 0xFF;

vorlen::Result<bool> appendedOrError(const vorlen::Result<void>& appended)
{
    return appended ? vorlen::Result<bool>(true) : vorlen::Result<bool>(appended.error());
}

CaptureError movieFailure(const Error& error)
{
    return CaptureError::writerFailed(error.message, error.detail);
}

// A picture of another size than the movie (the display or window changed size) scaled whole into it, its aspect
// kept and centred between black bars; one a pixel off (an odd size) fills the movie.
QImage fittedIntoMovie(const QImage& image, QSize movie)
{
    const QRect target = CaptureGeometry::letterboxRect(image.size(), movie);
    if (target.size() == movie) {
        return image.scaled(movie, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    QImage frame(movie, QImage::Format_RGB32);
    frame.fill(Qt::black);
    QPainter painter(&frame);
    painter.drawImage(target.topLeft(), image.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return frame;
}

CaptureError audioFailure(const QString& path, const CaptureError& error)
{
    return CaptureError::writerFailed(
        QStringLiteral("could not write %1 (%2)").arg(QFileInfo(path).fileName(), error.text), error.detail);
}

// The writer's own sentence names the file and why (a full disk says so); `otherwise` where it gave none.
CaptureError trackFailure(const AudioTrackWriter& track, const QString& otherwise)
{
    return track.failureText().isEmpty() ? audioFailure(track.path(), CaptureError::writerFailed(otherwise))
                                         : CaptureError::writerFailed(track.failureText(), track.failureDetail());
}

} // namespace

CaptureFileWriter::CaptureFileWriter(Options options) : options_(std::move(options))
{
    QDir().mkpath(options_.folder);
    if (options_.diskSpace) {
        diskGuard_.emplace(options_.folder, *options_.diskSpace);
    }
}

CaptureFileWriter::~CaptureFileWriter()
{
    cancel();
}

int CaptureFileWriter::effectiveFrameRate() const
{
    return std::max(options_.frameRate, 1);
}

MovieWriterSettings CaptureFileWriter::videoSettings(const QString& codec, int width, int height, int fps)
{
    MovieWriterSettings settings;
    settings.container = MovieWriterSettings::Container::mov;
    settings.width = width;
    settings.height = height;
    settings.frameRate = std::max(fps, 1);
    settings.keyFrameInterval = std::max(2 * fps, 1);
    settings.transfer = MovieWriterSettings::Transfer::bt709;
    if (codec == QLatin1String("prores")) {
        settings.videoCodec = MovieWriterSettings::VideoCodec::proRes422;
    } else if (codec == QLatin1String("h264")) {
        settings.videoCodec = MovieWriterSettings::VideoCodec::h264;
        settings.quality = screenQuality;
        settings.preset = MovieWriterSettings::Preset::veryfast;
    } else {
        settings.videoCodec = MovieWriterSettings::VideoCodec::hevc;
        settings.quality = screenQuality;
        // On text x265's "superfast" costs about a tenth more CPU than "ultrafast" for files a third smaller and
        // 3 dB more PSNR: "ultrafast" codes nothing in blocks smaller than 16 pixels.
        settings.preset = MovieWriterSettings::Preset::superfast;
    }
    // Without reordering packets come in presentation order, so the last one can be held for the exact end.
    settings.allowFrameReordering = false;
    return settings;
}

int CaptureFileWriter::videoQueueLength(const MovieWriterSettings& settings)
{
    // x265 runs at about half speed for its first half second; a queue of 8 lost 10 to 20 frames of a 1080p60 take
    // to that alone. Converted frames are 4:2:0 at 8 bits (1.5 bytes a pixel) or ProRes at 10 bits, 4:2:2 (4) or
    // 4:4:4 with alpha (8).
    using VideoCodec = MovieWriterSettings::VideoCodec;
    constexpr double kBudgetBytes = 128.0 * 1024 * 1024;
    constexpr int kShortest = 8;
    constexpr int kLongest = 64;
    const double bytesPerPixel = settings.videoCodec == VideoCodec::h264 || settings.videoCodec == VideoCodec::hevc
                                     ? 1.5
                                 : settings.videoCodec == VideoCodec::proRes4444 ? 8.0
                                                                                 : 4.0;
    const double frameBytes = std::max(1.0, double(settings.width) * double(settings.height) * bytesPerPixel);
    const double halfSecond = std::ceil(std::max(settings.frameRate, 1.0) / 2);
    return int(
        std::clamp(std::min(halfSecond, std::floor(kBudgetBytes / frameBytes)), double(kShortest), double(kLongest)));
}

bool CaptureFileWriter::refusedQuickly(double hostTime) const
{
    const std::scoped_lock lock(stateMutex_);
    return closed_ || failure_ || stopHost_ < hostTime;
}

void CaptureFileWriter::recordFailure(const CaptureError& error)
{
    {
        const std::scoped_lock lock(stateMutex_);
        if (failure_) {
            return;
        }
        failure_ = error;
    }
    qWarning().noquote() << "Vorlen: screen writer failed:" << error.errorDescription() << error.detail;
    if (onFailure) {
        onFailure(error);
    }
}

void CaptureFileWriter::prepareVideo(QSize size)
{
    const std::scoped_lock io(ioMutex_);
    if (preparedVideo_.valid() || videoWriter_) {
        return;
    }
    screenPath_ = QDir(options_.folder).filePath(options_.screenFile);
    const int width = std::max(2, size.width() & ~1);
    const int height = std::max(2, size.height() & ~1);
    preparedVideo_ = std::async(std::launch::async, [this, width, height] { return openVideo(width, height); });
}

std::unique_ptr<MovieWriter> CaptureFileWriter::takePreparedVideoLocked()
{
    if (!preparedVideo_.valid()) {
        return nullptr;
    }
    return preparedVideo_.get().writer;
}

std::optional<CaptureError> CaptureFileWriter::setupVideoLocked(const QImage& image)
{
    screenPath_ = QDir(options_.folder).filePath(options_.screenFile);
    // H.264 and HEVC need even sizes; an odd frame is scaled into the even size below it.
    const int width = std::max(2, image.width() & ~1);
    const int height = std::max(2, image.height() & ~1);
    if (preparedVideo_.valid()) {
        PreparedVideo prepared = preparedVideo_.get();
        if (prepared.writer && prepared.width == width && prepared.height == height) {
            videoWriter_ = std::move(prepared.writer);
            pixelWidth_ = width;
            pixelHeight_ = height;
            expectedBytesPerSecond_ = expectedBytesPerSecond(screenSettings(width, height), options_);
            return std::nullopt;
        }
        if (prepared.writer) {
            prepared.writer->cancel();
        }
    }
    PreparedVideo opened = openVideo(width, height);
    if (!opened.writer) {
        return opened.failure;
    }
    videoWriter_ = std::move(opened.writer);
    pixelWidth_ = width;
    pixelHeight_ = height;
    expectedBytesPerSecond_ = expectedBytesPerSecond(screenSettings(width, height), options_);
    return std::nullopt;
}

MovieWriterSettings CaptureFileWriter::screenSettings(int width, int height) const
{
    const int rate = effectiveFrameRate();
    MovieWriterSettings settings = settingsOverride ? *settingsOverride
                                   : options_.videoSettingsOverride
                                       ? *options_.videoSettingsOverride
                                       : videoSettings(options_.codec, width, height, rate);
    settings.container = MovieWriterSettings::Container::mov;
    settings.width = width;
    settings.height = height;
    settings.frameRate = rate;
    return settings;
}

double CaptureFileWriter::expectedBytesPerSecond(const MovieWriterSettings& screen, const Options& options)
{
    // Bits a pixel of each frame while much of the screen changes (a video playing, windows dragged), measured on
    // moving 1080p60 test pictures: x264 at CRF 18 "veryfast" 0.12, x265 at CRF 20 "superfast" no less; ProRes from
    // its nominal rates. Scrolling text or a still screen writes a tenth of it or less, and the take's own rate takes
    // over after its first seconds: until then the disk is planned for the most a take of these settings writes.
    using VideoCodec = MovieWriterSettings::VideoCodec;
    double bitsPerPixel = 0;
    switch (screen.videoCodec) {
    case VideoCodec::none:
        break;
    case VideoCodec::h264:
    case VideoCodec::hevc:
        bitsPerPixel = 0.1;
        break;
    case VideoCodec::proRes422:
        bitsPerPixel = 2.4;
        break;
    case VideoCodec::proRes422HQ:
        bitsPerPixel = 3.5;
        break;
    case VideoCodec::proRes4444:
        bitsPerPixel = 5.3;
        break;
    }
    const bool hasBitrate = screen.videoBitrate && *screen.videoBitrate > 0 &&
                            (screen.videoCodec == VideoCodec::h264 || screen.videoCodec == VideoCodec::hevc);
    double bytes =
        hasBitrate ? double(*screen.videoBitrate) / 8
                   : double(screen.width) * double(screen.height) * std::max(screen.frameRate, 1.0) * bitsPerPixel / 8;
    // 16-bit samples at 48 kHz; lossless coding keeps about all of them for sound that is not silence.
    constexpr double kTrackBytesPerChannel = 48000.0 * 2;
    if (options.systemAudio) {
        bytes += 2 * kTrackBytesPerChannel;
    }
    if (options.microphone) {
        bytes += (options.micStereo ? 2 : 1) * kTrackBytesPerChannel;
    }
    return bytes;
}

CaptureFileWriter::PreparedVideo CaptureFileWriter::openVideo(int width, int height)
{
    QFile::remove(screenPath_);
    const int rate = effectiveFrameRate();
    MovieWriterSettings settings = screenSettings(width, height);
    settings.videoTimeScale = isGridMode() ? rate : kFreeTimeScale;
    settings.audioCodec = MovieWriterSettings::AudioCodec::none;
    settings.allowFrameReordering = false;
    settings.fragmentSeconds = fragmentSeconds;
    settings.writesInPlace = true;
    settings.videoQueueLength = videoQueueLength(settings);
    // A writer that waits for the encoder is fed faster than real time, beside other work.
    settings.isLive = !options_.waitsForEncoder;
    settings.maxEncoderDelay = settings.isLive ? encoderDelaySeconds : 0;

    PreparedVideo video{width, height, std::make_unique<MovieWriter>(), std::nullopt};
    video.writer->setFailureHandler([this](const Error& error) { recordFailure(movieFailure(error)); });
    if (const auto opened = video.writer->open(screenPath_, settings); !opened) {
        video.writer.reset();
        video.failure = movieFailure(opened.error());
    }
    return video;
}

bool CaptureFileWriter::appendVideo(const CaptureVideoFrame& frame)
{
    const double host = frame.hostTime;
    if (frame.image.isNull() || !std::isfinite(host) || refusedQuickly(host)) {
        return false;
    }
    bool isFirstFrame = false;
    {
        std::unique_lock io(ioMutex_);
        watchDiskLocked(host);
        double time = 0;
        double stopLimit = std::numeric_limits<double>::infinity();
        bool needsStart = false;
        {
            const std::scoped_lock state(stateMutex_);
            if (closed_ || failure_ || stopHost_ < host) {
                return false;
            }
            if (!timeline_.start) {
                if (timeline_.isPaused()) {
                    return false; // paused before the first frame
                }
                needsStart = true;
            } else {
                const auto mapped = timeline_.timelineTime(host);
                if (!mapped) {
                    return false;
                }
                time = *mapped;
                if (std::isfinite(stopHost_)) {
                    stopLimit = timeline_.duration(stopHost_);
                }
            }
        }
        if (needsStart) {
            if (const auto failed = setupVideoLocked(frame.image)) {
                recordFailure(*failed);
                return false;
            }
            const std::scoped_lock state(stateMutex_);
            timeline_.setStart(host);
        }
        const double limit = stopLimit - kStopTolerance;
        // A picture that came after its slot was filled with a repeat (the pacer's, behind a busy hand-over) leaves
        // its changes to the next picture.
        if (!(lastVideoTL_ < time) || !videoWriter_) {
            droppedChanges_ += videoWriter_ ? frame.changes : 0;
            return false;
        }
        const int rate = effectiveFrameRate();
        std::int64_t slot = -1;
        std::int64_t pts = 0;
        if (isGridMode()) {
            slot = std::llround(time * rate);
            if (slot <= lastSlot_) {
                slot = lastSlot_ + 1;
            }
            const double slotTime = double(slot) / rate;
            if (!(slotTime - time <= 1.0 / rate && slotTime < limit)) {
                droppedChanges_ += slotTime < limit ? frame.changes : 0;
                return false;
            }
            // Repeats have room of their own in the encoder's queue: filling the skipped slots never costs the
            // live frame its place. Once even that room is full the frame waits with them: written past an empty
            // slot it would leave a hole in the grid for good.
            if (!fillSlotsLocked(slot - 1, false)) {
                ++stats_.encoderBusyDrops;
                droppedChanges_ += frame.changes;
                return false;
            }
            pts = slot;
        } else {
            pts = std::llround(time * double(kFreeTimeScale));
            if (pts <= lastFreePts_) {
                return false;
            }
        }
        QImage image = frame.image;
        if (image.width() != pixelWidth_ || image.height() != pixelHeight_) {
            image = fittedIntoMovie(image, QSize(pixelWidth_, pixelHeight_));
        }
        const auto appended = options_.waitsForEncoder ? appendedOrError(videoWriter_->appendVideo(image, pts))
                                                       : videoWriter_->tryAppendVideo(image, pts);
        if (!appended) {
            recordFailure(movieFailure(appended.error()));
            return false;
        }
        if (!appended.value()) {
            ++stats_.encoderBusyDrops;
            droppedChanges_ += frame.changes;
            return false;
        }
        if (isGridMode()) {
            lastVideoTL_ = double(slot) / rate;
            lastSlot_ = slot;
            hasLastImage_ = true;
            noteChangedRepeatsLocked(slot, frame.changes);
        } else {
            lastVideoTL_ = time;
            lastFreePts_ = pts;
        }
        isFirstFrame = frameCount_ == 0;
        ++frameCount_;
        ++stats_.sourceFrames;
        if (frameTap) {
            frameTap(slot, image);
        }
        if (isFirstFrame) {
            startPacerLocked();
        }
    }
    if (isFirstFrame && onFirstFrame) {
        if (QCoreApplication* application = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(application, onFirstFrame, Qt::QueuedConnection);
        } else {
            onFirstFrame();
        }
    }
    return true;
}

void CaptureFileWriter::noteChangedRepeatsLocked(std::int64_t slot, std::int64_t changes)
{
    if (changes <= 0 && lastChangedSlot_ >= 0) {
        return; // a grab that brought nothing new is one more repeat before the next change
    }
    const std::int64_t repeated = slot - lastChangedSlot_ - 1;
    const auto nearby = std::max<std::int64_t>(1, std::llround(kNearbySeconds * effectiveFrameRate()));
    if (slot - unpairedSince_ > nearby) {
        unpairedRepeats_ = 0;
        unpairedLost_ = 0;
    }
    if (unpairedRepeats_ == 0 && unpairedLost_ == 0) {
        unpairedSince_ = lastChangedSlot_ + 1;
    }
    // Each change beyond the picture's own was on screen during a repeated slot near it: a picture the grabber or
    // the encoder missed, or one that came a slot late while the next came on time.
    unpairedRepeats_ += repeated;
    unpairedLost_ += std::max<std::int64_t>(0, changes + droppedChanges_ - 1);
    std::int64_t counted = std::min(unpairedRepeats_, unpairedLost_);
    unpairedRepeats_ -= counted;
    unpairedLost_ -= counted;
    // A short gap in a screen that had a new picture in nearly every slot before it: the picture came a little
    // late for its slot. A screen changing at a lower rate (a 30 fps video) or that was still repeats no fault.
    const int recent = std::popcount(changedSlots_ & kRecentSlotsMask);
    if (repeated > 0 && repeated <= nearby && recent >= kBusyRecentSlots) {
        const std::int64_t late = std::min(repeated, unpairedRepeats_);
        counted += late;
        unpairedRepeats_ -= late;
    }
    stats_.changedRepeats += counted;
    changedSlots_ = repeated + 1 >= 64 ? 1 : (changedSlots_ << (repeated + 1)) | 1;
    lastChangedSlot_ = slot;
    droppedChanges_ = 0;
}

bool CaptureFileWriter::fillSlotsLocked(std::int64_t target, bool wait)
{
    if (!isGridMode() || !videoWriter_ || !hasLastImage_ || lastSlot_ < 0 || target <= lastSlot_) {
        return true;
    }
    const int rate = effectiveFrameRate();
    const std::int64_t maxSlots = wait ? kMaxWaitingFill : 2 * std::int64_t(rate);
    std::int64_t handled = 0;
    for (std::int64_t slot = lastSlot_ + 1; slot <= target && handled < maxSlots; ++slot, ++handled) {
        // The final fill waits for the encoder rather than leave the end of the grid empty.
        const auto appended = wait || options_.waitsForEncoder ? appendedOrError(videoWriter_->appendRepeat(slot))
                                                               : videoWriter_->tryAppendRepeat(slot);
        if (!appended) {
            recordFailure(movieFailure(appended.error()));
            return false;
        }
        if (!appended.value()) {
            return false; // the slot stays open for the next tick or live frame
        }
        lastSlot_ = slot;
        lastVideoTL_ = double(slot) / rate;
        ++frameCount_;
        ++stats_.duplicatedFrames;
    }
    return true;
}

void CaptureFileWriter::startPacerLocked()
{
    if (!isGridMode() || !options_.realTimePacer || pacer_) {
        return;
    }
    const std::function<double()> clock =
        options_.hostClock ? options_.hostClock : std::function<double()>(hostTimeNow);
    // The pacer is stopped before the writer goes away (finish, cancel, destructor), so `this` outlives it.
    pacer_ = std::make_unique<CapturePacer>(1.0 / effectiveFrameRate(),
                                            [this, clock] { appendIdle(clock() - kPacerLagSeconds); });
}

void CaptureFileWriter::watchDiskLocked(double hostTime)
{
    if (!diskGuard_) {
        return;
    }
    diskGuard_->setExpectedBytesPerSecond(expectedBytesPerSecond_ + cameraBytesPerSecond_.load());
    double recorded = 0;
    {
        const std::scoped_lock state(stateMutex_);
        // Before the first frame there is no take to stop yet: its first frame must still be written.
        if (closed_ || failure_ || !timeline_.start || !(hostTime <= stopHost_)) {
            return;
        }
        recorded = timeline_.duration(hostTime);
    }
    const std::optional<DiskSpaceGuard::Notice> notice = diskGuard_->check(hostTime, recorded);
    if (!notice) {
        return;
    }
    if (notice->level == DiskSpaceGuard::Level::reserved) {
        const std::scoped_lock state(stateMutex_);
        stopHost_ = std::min(stopHost_, hostTime);
    }
    qWarning().noquote() << "Vorlen: free disk space of" << options_.folder << "is"
                         << (notice->level == DiskSpaceGuard::Level::reserved ? "used up to the reserve:" : "low:")
                         << notice->availableBytes << "bytes";
    if (onDiskSpace) {
        onDiskSpace(*notice);
    }
}

void CaptureFileWriter::appendIdle(double hostTime)
{
    if (!isGridMode() || !std::isfinite(hostTime)) {
        return;
    }
    const std::scoped_lock io(ioMutex_);
    watchDiskLocked(hostTime);
    std::optional<double> time;
    {
        const std::scoped_lock state(stateMutex_);
        if (closed_ || failure_ || !(hostTime <= stopHost_)) {
            return;
        }
        time = timeline_.timelineTime(hostTime);
    }
    if (time) {
        // The slot the idle instant falls in stays free for a live frame.
        fillSlotsLocked(std::llround(*time * effectiveFrameRate()) - 1, false);
    }
}

bool CaptureFileWriter::appendSystemAudio(const CaptureAudioBuffer& buffer)
{
    return options_.systemAudio && appendAudio(buffer, false);
}

bool CaptureFileWriter::appendMicrophone(const CaptureAudioBuffer& buffer)
{
    return options_.microphone && appendAudio(buffer, true);
}

bool CaptureFileWriter::appendAudio(const CaptureAudioBuffer& buffer, bool isMic)
{
    const double host = buffer.hostTime;
    const double rate = buffer.sampleRate;
    const std::int64_t frames = buffer.frameCount();
    if (!std::isfinite(host) || !(rate > 0) || frames <= 0 || refusedQuickly(host)) {
        return false;
    }
    const std::scoped_lock io(ioMutex_);
    watchDiskLocked(host);
    SourceClock& clock = isMic ? micClock_ : systemClock_;
    double jumpMs = 0;
    if (clock.lastRawEnd) {
        const double jump = host - *clock.lastRawEnd;
        if (std::abs(jump) > kClockSmallestJump && std::abs(jump) <= kClockLargestJump) {
            clock.correction -= jump;
            jumpMs = std::abs(jump) * 1000;
        }
    }
    if (std::abs(clock.correction) > kClockLargestCorrection) {
        clock.correction = 0;
    }
    const double seconds = double(frames) / rate;
    clock.lastRawEnd = host + seconds;
    const double correctedStart = host + clock.correction;

    std::vector<Piece> pieces;
    CaptureTimeline timeline;
    {
        const std::scoped_lock state(stateMutex_);
        if (closed_ || failure_) {
            return false;
        }
        for (const auto& [x, y] : timeline_.recordedSegments(correctedStart, correctedStart + seconds, stopHost_)) {
            if (const auto time = timeline_.timelineTime(x)) {
                pieces.push_back(Piece{x, y, *time});
            }
        }
        timeline = timeline_;
    }
    if (pieces.empty()) {
        return false;
    }
    std::unique_ptr<AudioTrackWriter>& track = isMic ? mic_ : system_;
    if (!track) {
        const QString path = QDir(options_.folder).filePath(isMic ? options_.microphoneFile : options_.systemAudioFile);
        const std::optional<int> forcedChannels = !isMic               ? std::optional<int>(2)
                                                  : options_.micStereo ? std::nullopt
                                                                       : std::optional<int>(1);
        auto created = AudioTrackWriter::create(path, buffer.sampleRate, buffer.channels, forcedChannels,
                                                options_.waitsForEncoder);
        if (!created) {
            recordFailure(audioFailure(path, created.error()));
            return false;
        }
        track = std::move(created).value();
    }
    Stats::Audio& stats = isMic ? stats_.microphone : stats_.system;
    if (jumpMs > 0.5) {
        ++stats.clockJumps;
        stats.maxClockJumpMs = std::max(stats.maxClockJumpMs, jumpMs);
    }
    bool appended = false;
    for (const Piece& piece : pieces) {
        trackStageLocked(*track, buffer, correctedStart, piece, timeline, stats, appended);
    }
    if (track->hasFailed()) {
        // A track that cannot be written ends the take like the movie: a take must not go on without its sound.
        recordFailure(trackFailure(*track, QStringLiteral("the write failed")));
        return false;
    }
    return appended;
}

void CaptureFileWriter::trackStageLocked(AudioTrackWriter& track, const CaptureAudioBuffer& buffer,
                                         double correctedStart, const Piece& piece, const CaptureTimeline& timeline,
                                         Stats::Audio& stats, bool& appended)
{
    const double rate = buffer.sampleRate;
    const std::int64_t frames = buffer.frameCount();
    std::int64_t first = std::max<std::int64_t>(0, std::llround((piece.hostStart - correctedStart) * rate));
    const std::int64_t last = std::min<std::int64_t>(frames, std::llround((piece.hostEnd - correctedStart) * rate));
    std::int64_t count = last - first;
    if (count <= 0) {
        return;
    }
    if (first > 0 || last < frames) {
        ++stats.trimmed;
    }
    double duration = double(count) / rate;
    const bool isAfterResume =
        track.lastHostEnd >= 0 && track.lastEnd >= 0 &&
        timeline.pausedDuration(piece.hostStart) - timeline.pausedDuration(track.lastHostEnd) > kJitterTolerance;

    std::optional<double> position;
    bool repeatLast = false;
    if (isAfterResume) {
        const double gap = piece.time - track.lastEnd;
        if (gap > kJitterTolerance) {
            stats.silenceMs += track.appendSilence(track.lastEnd, piece.time, false) * 1000;
            position = track.lastEnd;
        } else if (gap >= -kJitterTolerance) {
            position = track.lastEnd;
        } else {
            // The resumed audio overlaps what was written before the pause: drop its start.
            const double perSample = std::max(duration / double(std::max<std::int64_t>(count, 1)), 1e-9);
            const std::int64_t dropped = std::int64_t(std::ceil(-gap / perSample));
            if (count - dropped <= 0) {
                ++stats.overlapDrops;
            } else {
                first += dropped;
                count -= dropped;
                ++stats.trimmed;
                duration = double(count) * perSample;
                position = track.lastEnd;
            }
        }
    } else if (track.lastEnd < 0) {
        if (piece.time > kLeadingSilenceThreshold) {
            stats.silenceMs += track.appendSilence(0, std::min(piece.time, kMaxSilenceSeconds), false) * 1000;
        }
        track.lastEnd = piece.time;
        position = piece.time;
    } else {
        const double offset = piece.time - track.lastEnd;
        if (offset < -kSnapDistance) {
            ++stats.overlapDrops;
        } else if (std::abs(offset) <= kSnapDistance) {
            if (std::abs(offset) > kJitterTolerance) {
                ++stats.snapped;
                stats.maxJitterMs = std::max(stats.maxJitterMs, std::abs(offset) * 1000);
            }
            position = track.lastEnd;
            // A sound card's clock runs apart from the host's by up to a few hundred parts per million: snapping
            // alone would let the track slide up to kSnapDistance from the video and then jump. A sample more or
            // less per buffer keeps it within the deadband, too little to hear.
            if (offset > kDriftDeadband) {
                repeatLast = true;
            } else if (offset < -kDriftDeadband && count > 1) {
                ++first;
                --count;
                duration = double(count) / rate;
            }
        } else {
            ++stats.gaps;
            stats.silenceMs += track.appendSilence(track.lastEnd, piece.time, false) * 1000;
            position = track.lastEnd;
        }
    }
    if (position) {
        const float* samples = buffer.samples->data() + first * buffer.channels;
        if (track.append(samples, count, buffer.channels)) {
            if (repeatLast && track.append(samples + (count - 1) * buffer.channels, 1, buffer.channels)) {
                duration += 1 / rate;
            }
            track.lastEnd = *position + duration;
            ++stats.buffers;
            appended = true;
        }
    }
    track.lastHostEnd = piece.hostEnd;
}

void CaptureFileWriter::pause(double hostTime)
{
    const std::scoped_lock state(stateMutex_);
    timeline_.pause(hostTime);
}

void CaptureFileWriter::resume(double hostTime)
{
    const std::scoped_lock state(stateMutex_);
    timeline_.resume(hostTime);
}

void CaptureFileWriter::markStop(double hostTime)
{
    const std::scoped_lock state(stateMutex_);
    stopHost_ = std::min(stopHost_, hostTime);
}

bool CaptureFileWriter::hasStarted() const
{
    const std::scoped_lock state(stateMutex_);
    return timeline_.start.has_value();
}

bool CaptureFileWriter::isPaused() const
{
    const std::scoped_lock state(stateMutex_);
    return timeline_.isPaused();
}

CaptureTimeline CaptureFileWriter::currentTimeline() const
{
    const std::scoped_lock state(stateMutex_);
    return timeline_;
}

std::optional<double> CaptureFileWriter::timelineTime(double hostTime) const
{
    const std::scoped_lock state(stateMutex_);
    return timeline_.timelineTime(hostTime);
}

double CaptureFileWriter::elapsed(double hostTime) const
{
    const std::scoped_lock state(stateMutex_);
    return timeline_.duration(std::min(stopHost_, hostTime));
}

CaptureFileWriter::Stats CaptureFileWriter::currentStats() const
{
    const std::scoped_lock io(ioMutex_);
    return stats_;
}

std::int64_t CaptureFileWriter::currentFrameCount() const
{
    const std::scoped_lock io(ioMutex_);
    return frameCount_;
}

std::optional<CaptureError> CaptureFileWriter::currentFailure() const
{
    const std::scoped_lock state(stateMutex_);
    return failure_;
}

vorlen::Result<CaptureFileWriter::Result, CaptureError> CaptureFileWriter::finish(double hostTime)
{
    {
        const std::scoped_lock state(stateMutex_);
        stopHost_ = std::min(stopHost_, hostTime);
    }
    std::unique_ptr<CapturePacer> pacer;
    {
        const std::scoped_lock io(ioMutex_);
        pacer = std::move(pacer_);
    }
    pacer.reset(); // joined outside the lock: a tick may be waiting for it

    const int rate = effectiveFrameRate();
    std::unique_ptr<MovieWriter> writer;
    std::unique_ptr<AudioTrackWriter> system;
    std::unique_ptr<AudioTrackWriter> mic;
    std::optional<CaptureError> failure;
    CaptureTimeline timeline;
    Result result;
    std::int64_t endPts = 0;
    double endSeconds = 0;
    {
        const std::scoped_lock io(ioMutex_);
        double stop = 0;
        {
            const std::scoped_lock state(stateMutex_);
            timeline = timeline_;
            stop = stopHost_;
        }
        // The end comes first: a slot that would start at the end is not written, so the last sample always
        // has a length.
        // Never past the earliest stop mark: a source that ended marks where its take ends.
        double end = std::max(timeline.duration(std::min(hostTime, stop)), 1.0 / rate);
        if (isGridMode()) {
            if (lastSlot_ >= 0) {
                const double lastSlotTime = double(lastSlot_) / rate;
                if (lastSlotTime >= end - 1e-6 && lastSlotTime < end + 0.5 / rate) {
                    end = double(lastSlot_ + 1) / rate; // the last slot is shown for its full length
                }
            }
            endPts = std::llround(end * rate);
            // Audio already written cannot be cut back, so the movie reaches at least as far as the tracks.
            for (const auto* track : {system_.get(), mic_.get()}) {
                if (track != nullptr && track->lastEnd > 0) {
                    endPts = std::max(endPts, std::int64_t(std::ceil(track->lastEnd * rate - 1e-6)));
                }
            }
            if (timeline.start) {
                const double recorded = timeline.duration(stop);
                const auto target = std::int64_t(std::ceil(recorded * rate - 1e-6)) - 1;
                fillSlotsLocked(std::min(target, endPts - 1), true);
            }
            endPts = std::max(endPts, lastSlot_ + 1);
            endSeconds = double(endPts) / rate;
        } else {
            endPts = std::max<std::int64_t>(std::llround(end * double(kFreeTimeScale)), lastFreePts_ + 1);
            for (const auto* track : {system_.get(), mic_.get()}) {
                if (track != nullptr && track->lastEnd > 0) {
                    endPts = std::max<std::int64_t>(endPts,
                                                    std::llround(std::ceil(track->lastEnd * double(kFreeTimeScale))));
                }
            }
            endSeconds = double(endPts) / double(kFreeTimeScale);
        }
        {
            const std::scoped_lock state(stateMutex_);
            closed_ = true;
            failure = failure_;
        }
        hasLastImage_ = false;
        writer = std::move(videoWriter_);
        // Only a take without a single frame leaves the prepared movie unused.
        if (!writer) {
            writer = takePreparedVideoLocked();
        }
        system = std::move(system_);
        mic = std::move(mic_);
        result.frameCount = frameCount_;
        result.pixelWidth = pixelWidth_;
        result.pixelHeight = pixelHeight_;
        result.stats = stats_;
    }
    // After a failure the files keep what reached the disk: they may be the user's only copy of the take.
    const auto keepTracks = [&] {
        for (auto* track : {system.get(), mic.get()}) {
            if (track != nullptr) {
                track->finish(track->lastEnd);
            }
        }
    };
    if (failure) {
        if (writer) {
            (void)writer->finish();
        }
        keepTracks();
        return *failure;
    }
    if (!writer || result.frameCount <= 0) {
        if (writer) {
            writer->cancel();
        }
        for (auto* track : {system.get(), mic.get()}) {
            if (track != nullptr) {
                track->cancel();
            }
        }
        return CaptureError::noFrames();
    }

    if (const auto finished = writer->finish(endPts); !finished) {
        keepTracks();
        const auto recorded = currentFailure();
        return recorded ? *recorded : movieFailure(finished.error());
    }
    result.duration = endSeconds;
    result.timeline = timeline;
    result.screenURL = screenPath_;
    if (system) {
        result.systemAudioURL = system->finish(endSeconds);
    }
    if (mic) {
        result.microphoneURL = mic->finish(endSeconds);
    }
    // A track that got sound but could not be completed stays in the work folder with the rest of the take.
    for (const auto* track : {system.get(), mic.get()}) {
        const std::optional<QString>& url = track == system.get() ? result.systemAudioURL : result.microphoneURL;
        if (track != nullptr && track->lastEnd >= 0 && !url) {
            return trackFailure(*track, QStringLiteral("could not complete it"));
        }
    }
    return result;
}

void CaptureFileWriter::cancel()
{
    {
        const std::scoped_lock state(stateMutex_);
        closed_ = true;
    }
    std::unique_ptr<CapturePacer> pacer;
    std::unique_ptr<MovieWriter> writer;
    std::unique_ptr<AudioTrackWriter> system;
    std::unique_ptr<AudioTrackWriter> mic;
    {
        const std::scoped_lock io(ioMutex_);
        pacer = std::move(pacer_);
        hasLastImage_ = false;
        writer = std::move(videoWriter_);
        if (!writer) {
            writer = takePreparedVideoLocked();
        }
        system = std::move(system_);
        mic = std::move(mic_);
    }
    pacer.reset();
    if (writer) {
        writer->cancel();
        QFile::remove(screenPath_);
    }
    if (system) {
        system->cancel();
    }
    if (mic) {
        mic->cancel();
    }
}

} // namespace vorlen
