#include "Editor/Player/PreviewPlayer.h"

#include "Editor/Model/PreviewFrameSink.h"
#include "Editor/Player/PictureStrip.h"
#include "Editor/Player/PreviewAudio.h"
#include "Editor/Player/StillRenderer.h"
#include "Editor/Player/VideoPlayback.h"
#include "Platform/Process/HeapArenas.h"
#include "Platform/Process/HostClock.h"
#include "Render/FramePipeline.h"

#include <QMetaObject>

#include <mutex>

#include <algorithm>
#include <cmath>

namespace vorlen {

namespace {

// The presenter looks for due frames this often: well under a frame at 60 frames per second.
constexpr int kPresenterIntervalMs = 4;
constexpr double kPlayerPeriodSeconds = 1.0 / 30;
constexpr double kPlayerSeekTimescale = 600;
// A seek shows the nearest cached frame at once when it lies this close.
constexpr double kPlayerStandInSeconds = 5.0;
// Adaptive quality: a run dropping this many frames in each of two seconds in a row (after its first second) goes
// to half size; going back up waits this many clean seconds, twice as long after each fall.
constexpr std::int64_t kPlayerDropsToReduce = 3;
constexpr int kPlayerLateWindowsToReduce = 2;
constexpr double kPlayerQualityGraceSeconds = 1.0;
constexpr int kPlayerFirstCleanWindows = 3;
constexpr int kPlayerMostCleanWindows = 48;
// After playback stops, ended runs are looked at this often until their threads are done.
constexpr int kPlayerSettleIntervalMs = 250;

std::shared_ptr<const Composition> halfSizeOf(const std::shared_ptr<const Composition>& composition)
{
    auto half = std::make_shared<Composition>(*composition);
    half->renderSize = QSize(std::max(2, composition->renderSize.width() / 4 * 2),
                             std::max(2, composition->renderSize.height() / 4 * 2));
    return half;
}

} // namespace

// The clock of a run as the drawing threads read it: where it started, its rate, and whether it runs yet.
struct PreviewPlayer::RunClock {
    explicit RunClock(const PreviewAudio* audio) : audio(audio) {}

    double seconds() const
    {
        const std::scoped_lock lock(mutex);
        return isRunning ? start + rate * audio->heardSeconds() : start;
    }
    void hold(double from, double newRate)
    {
        const std::scoped_lock lock(mutex);
        start = from;
        rate = newRate;
        isRunning = false;
    }
    void run()
    {
        const std::scoped_lock lock(mutex);
        isRunning = true;
    }

    const PreviewAudio* audio;
    mutable std::mutex mutex;
    double start = 0;
    double rate = 1;
    bool isRunning = false;
};

PreviewPlayer::PreviewPlayer() : PreviewPlayer(Options{}) {}

PreviewPlayer::PreviewPlayer(Options options)
    : options_(std::move(options)), audio_(std::make_unique<PreviewAudio>(options_.soundServer)),
      cache_(options_.frameCacheBytes), clock_(std::make_shared<RunClock>(audio_.get()))
{
    stills_ = std::make_unique<StillRenderer>([this](const StillRenderer::Request& request, QImage frame) {
        QMetaObject::invokeMethod(
            this,
            [this, ticket = request.ticket, composition = request.composition, index = request.frameIndex,
             frame = std::move(frame)] { stillDrawn(ticket, composition, index, frame); },
            Qt::QueuedConnection);
    });
    presenter_.setTimerType(Qt::PreciseTimer);
    presenter_.setInterval(kPresenterIntervalMs);
    QObject::connect(&presenter_, &QTimer::timeout, this, [this] { tick(); });
    runStarter_.setSingleShot(true);
    runStarter_.setInterval(0);
    QObject::connect(&runStarter_, &QTimer::timeout, this, [this] { beginRun(); });
    settler_.setSingleShot(true);
    settler_.setInterval(kPlayerSettleIntervalMs);
    QObject::connect(&settler_, &QTimer::timeout, this, [this] { settleAfterPlaying(); });
    firstStill_.setSingleShot(true);
    firstStill_.setInterval(0);
    QObject::connect(&firstStill_, &QTimer::timeout, this, [this] {
        if (item_ && status_ != Status::playing) {
            drawStill(frameAt(pausedSeconds_));
        }
    });
}

PreviewPlayer::~PreviewPlayer()
{
    presenter_.stop();
    settler_.stop();
    runStarter_.stop();
    firstStill_.stop();
    endRun();
    stills_.reset();
    strip_.reset();
    stoppedStrip_.reset();
    endedRuns_.clear();
    audio_.reset();
}

void PreviewPlayer::attachFrameSink(PreviewFrameSink* sink)
{
    if (sink == nullptr || isFrameSinkAttached(sink)) {
        return;
    }
    sinks_.push_back(sink);
    if (!shownFrame_.isNull()) {
        sink->showFrame(shownFrame_, shownSeconds_);
    }
}

void PreviewPlayer::detachFrameSink(PreviewFrameSink* sink)
{
    std::erase(sinks_, sink);
}

bool PreviewPlayer::isFrameSinkAttached(const PreviewFrameSink* sink) const
{
    return std::find(sinks_.begin(), sinks_.end(), sink) != sinks_.end();
}

void PreviewPlayer::setAdaptiveQuality(bool adaptive)
{
    options_.adaptiveQuality = adaptive;
    if (!adaptive && isReduced_) {
        isReduced_ = false;
        if (video_) {
            startRun(currentSeconds());
        }
    }
}

void PreviewPlayer::replaceCurrentItem(Item item)
{
    const bool wasPlaying = status_ == Status::playing;
    endRun();
    completeSeek(false);
    cache_.clear();
    shownFrameIndex_.reset();
    isReduced_ = false;
    isReductionUseless_ = false;
    windowsBeforeFullSize_ = kPlayerFirstCleanWindows;
    pausedSeconds_ = 0;
    firstStill_.stop();
    if (strip_) {
        strip_->stop();
    }
    stoppedStrip_ = std::move(strip_);
    if (!item.composition) {
        item_.reset();
        shownFrame_ = QImage();
        halfComposition_.reset();
        if (wasPlaying) {
            reportStatus(Status::paused);
        }
        return;
    }
    item_ = std::move(item);
    halfComposition_ = halfSizeOf(item_->composition);
    // The strip waits for the first frame shown: both would draw at once, and the frame is what is looked at.
    strip_ = std::make_unique<PictureStrip>(item_->composition, true);
    reportTime(0);
    if (wasPlaying && item_->composition->duration > 0) {
        startRun(0);
    } else {
        if (wasPlaying) {
            reportStatus(Status::paused);
        }
        firstStill_.start();
    }
}

bool PreviewPlayer::hasCurrentItem() const
{
    return item_.has_value();
}

void PreviewPlayer::setPitchAlgorithm(PitchAlgorithm algorithm)
{
    if (!item_ || item_->pitchAlgorithm == algorithm) {
        return;
    }
    item_->pitchAlgorithm = algorithm;
    if (status_ == Status::playing && runRate_ != 1) {
        startRun(currentSeconds());
    }
}

void PreviewPlayer::playImmediately(float rate)
{
    if (!(rate > 0) || !std::isfinite(rate)) {
        pause();
        return;
    }
    rate_ = rate;
    if (!item_) {
        return;
    }
    if (status_ == Status::playing) {
        // At the run's own rate the run goes on: starting it again would only open its sources anew.
        if (rate != runRate_) {
            startRun(currentSeconds());
        }
        return;
    }
    const double duration = item_->composition->durationSeconds();
    if (pausedSeconds_ >= duration) {
        // At the end there is nothing to play: the player stays paused there.
        reportTime(pausedSeconds_);
        return;
    }
    completeSeek(true);
    startRun(pausedSeconds_);
    reportStatus(Status::playing);
    reportTime(pausedSeconds_);
}

void PreviewPlayer::pause()
{
    if (status_ != Status::playing) {
        return;
    }
    const double now = currentSeconds();
    endRun();
    settler_.start();
    pausedSeconds_ = now;
    reportStatus(Status::paused);
    reportTime(now);
    const std::int64_t frame = frameAt(now);
    if (shownFrameIndex_ != frame || isReduced_) {
        drawStill(frame);
    }
}

void PreviewPlayer::setRate(float rate)
{
    if (!(rate > 0) || !std::isfinite(rate)) {
        pause();
        return;
    }
    rate_ = rate;
    if (status_ == Status::playing && rate != runRate_) {
        startRun(currentSeconds());
    }
}

void PreviewPlayer::setDefaultRate(float rate)
{
    defaultRate_ = rate;
}

void PreviewPlayer::setMuted(bool muted)
{
    muted_ = muted;
    audio_->setMuted(muted);
}

void PreviewPlayer::setVolume(float volume)
{
    if (std::isnan(volume)) {
        return;
    }
    volume_ = std::clamp(volume, 0.0f, 1.0f);
    audio_->setVolume(volume_);
}

void PreviewPlayer::seek(double seconds, double toleranceSeconds, std::function<void(bool finished)> completion)
{
    const auto complete = [this, completion = std::move(completion)](bool finished) {
        if (completion) {
            QMetaObject::invokeMethod(
                this, [completion, finished] { completion(finished); }, Qt::QueuedConnection);
        }
    };
    if (!item_) {
        complete(false);
        return;
    }
    completeSeek(false);
    const double target = clampToItem(std::round(seconds * kPlayerSeekTimescale) / kPlayerSeekTimescale);
    reportTime(target);
    if (status_ == Status::playing) {
        startRun(target);
        complete(true);
        return;
    }
    pausedSeconds_ = target;
    firstStill_.stop();
    const std::int64_t frame = frameAt(target);
    if (const std::optional<QImage> exact = cache_.exact(frame)) {
        show(*exact, target);
        shownFrameIndex_ = frame;
        dropStillUnderway();
        complete(true);
        return;
    }
    const auto toleranceFrames =
        std::int64_t(std::floor(std::max(0.0, toleranceSeconds) * item_->composition->frameRate + 1e-6));
    const auto standInFrames = std::int64_t(kPlayerStandInSeconds * item_->composition->frameRate);
    if (const std::optional<FrameCache::Entry> near = cache_.nearest(frame, standInFrames)) {
        show(near->image, target);
        shownFrameIndex_ = near->isFullSize ? std::optional<std::int64_t>(near->frameIndex) : std::nullopt;
        if (near->isFullSize && std::abs(near->frameIndex - frame) <= toleranceFrames) {
            dropStillUnderway();
            complete(true);
            return;
        }
    } else if (const auto picture = strip_->nearest(target)) {
        show(picture->second, target);
        shownFrameIndex_.reset();
    }
    const std::uint64_t ticket = nextTicket_;
    pendingSeek_ = PendingSeek{ticket, frame, [complete](bool finished) { complete(finished); }};
    drawStill(frame);
}

void PreviewPlayer::refreshFrame()
{
    if (!item_ || status_ == Status::playing) {
        return;
    }
    firstStill_.stop();
    cache_.clear();
    cacheValidFromTicket_ = nextTicket_;
    shownFrameIndex_.reset();
    const std::uint64_t ticket = nextTicket_;
    if (pendingSeek_) {
        pendingSeek_->ticket = ticket;
    }
    drawStill(frameAt(pausedSeconds_));
}

void PreviewPlayer::setObservers(std::function<void(double seconds)> periodic, std::function<void(Status)> status)
{
    periodic_ = std::move(periodic);
    statusObserver_ = std::move(status);
    if (statusObserver_) {
        statusObserver_(status_);
    }
}

double PreviewPlayer::currentSeconds() const
{
    if (status_ != Status::playing || !item_) {
        return pausedSeconds_;
    }
    if (isPriming_) {
        return std::min(runStartSeconds_, item_->composition->durationSeconds());
    }
    const double clock = runStartSeconds_ + runRate_ * audio_->heardSeconds();
    lastClockSeconds_ = std::max(lastClockSeconds_, clock);
    return std::min(lastClockSeconds_, item_->composition->durationSeconds());
}

bool PreviewPlayer::hasSoundServer() const
{
    return audio_->hasSoundServer();
}

std::int64_t PreviewPlayer::droppedFrameCount() const
{
    return droppedBefore_ + (video_ ? video_->droppedCount() : 0);
}

void PreviewPlayer::startRun(double fromSeconds)
{
    endRun();
    runStartSeconds_ = fromSeconds;
    runRate_ = rate_;
    lastClockSeconds_ = fromSeconds;
    lastReportedSeconds_ = fromSeconds;
    status_ = Status::playing;
    firstStill_.stop();
    // The clock waits until the run's first frames are drawn and its sound mixed: opening the sources and decoding
    // from a key frame would otherwise cost the first frames of every run.
    isPriming_ = true;
    primingUntil_ = hostTimeNow() + options_.mostPrimingSeconds;
    clock_ = std::make_shared<RunClock>(audio_.get());
    clock_->hold(fromSeconds, runRate_);
    // The run opens the files itself; the paused frames' decoders would only hold memory meanwhile.
    stills_->releaseSources();
    // A run keeps only its last frames shown; the scrubbed frames beyond that would otherwise stay, beside the
    // frames it draws ahead, until its first frame shows.
    cache_.trim(options_.playingFrameCacheBytes);
    strip_->setHeld(true);
    cleanWindows_ = 0;
    lateWindows_ = 0;
    // Its sound and frames start once the caller's turn is done: a new item and a seek while playing each start
    // a run, and a run let go at once would still open and decode its sources beside the one that follows.
    runStarter_.start();
}

void PreviewPlayer::beginRun()
{
    if (status_ != Status::playing || !item_ || video_) {
        return;
    }
    primingUntil_ = hostTimeNow() + options_.mostPrimingSeconds;
    audio_->prepare(item_->composition, ticksFromSeconds(runStartSeconds_), runRate_, item_->pitchAlgorithm);
    startVideo(runStartSeconds_);
    presenter_.start();
}

void PreviewPlayer::startVideo(double fromSeconds)
{
    if (video_) {
        droppedBefore_ += video_->droppedCount();
        video_->cancel();
        endedRuns_.push_back(std::move(video_));
    }
    const int drawers = options_.drawers > 0 ? options_.drawers : FramePipeline::kMaxDrawingThreads;
    qualityGraceUntil_ = hostTimeNow() + kPlayerQualityGraceSeconds;
    video_ = std::make_unique<VideoPlayback>(
        isReduced_ ? halfComposition_ : item_->composition, frameAt(fromSeconds),
        [clock = clock_] { return clock->seconds(); }, drawers);
}

void PreviewPlayer::endRun()
{
    runStarter_.stop();
    presenter_.stop();
    isPriming_ = false;
    if (video_) {
        droppedBefore_ += video_->droppedCount();
        video_->cancel();
        endedRuns_.push_back(std::move(video_));
    }
    audio_->stop();
    if (strip_) {
        strip_->setHeld(false);
    }
    if (status_ == Status::playing) {
        status_ = Status::paused;
    }
}

void PreviewPlayer::tick()
{
    joinFinishedRuns();
    if (!video_ || !item_) {
        return;
    }
    if (isPriming_) {
        if (!(video_->isPrimed() && audio_->isPrimed()) && hostTimeNow() < primingUntil_) {
            return;
        }
        isPriming_ = false;
        // What the paused frames' decoders freed as the run started and the run has not taken up would stay
        // resident beside the run's decoders and frames until playback stops. Given back once the run has what
        // it needs to start: before, the run would fault the same memory in again and start later.
        stills_->returnFreeMemory();
        // The run's first frame is shown as its clock starts, however long that start then takes to be seen.
        if (std::optional<VideoPlayback::Frame> first = video_->takeDue(runStartSeconds_)) {
            showRunFrame(std::move(*first));
        }
        audio_->begin();
        clock_->run();
        qualityGraceUntil_ = hostTimeNow() + kPlayerQualityGraceSeconds;
    }
    const double now = currentSeconds();
    if (now >= item_->composition->durationSeconds()) {
        finishAtEnd();
        return;
    }
    if (std::optional<VideoPlayback::Frame> frame = video_->takeDue(now)) {
        showRunFrame(std::move(*frame));
    }
    if (now - lastReportedSeconds_ >= kPlayerPeriodSeconds - 1e-9) {
        lastReportedSeconds_ = now;
        reportTime(now);
    }
    adaptQuality();
}

void PreviewPlayer::showRunFrame(VideoPlayback::Frame frame)
{
    dropStillUnderway();
    show(frame.image, frame.seconds);
    ++shownFrames_;
    shownFrameIndex_ = isReduced_ ? std::nullopt : std::optional<std::int64_t>(frame.frameIndex);
    const qsizetype share = std::max(options_.playingFrameCacheBytes, frame.image.sizeInBytes());
    cache_.store(frame.frameIndex, std::move(frame.image), !isReduced_, share);
}

void PreviewPlayer::finishAtEnd()
{
    const double duration = item_->composition->durationSeconds();
    endRun();
    settler_.start();
    pausedSeconds_ = duration;
    reportTime(duration);
    reportStatus(Status::paused);
    const std::int64_t last = frameAt(duration);
    if (shownFrameIndex_ != last) {
        drawStill(last);
    }
}

void PreviewPlayer::show(const QImage& frame, double seconds)
{
    if (frame.isNull()) {
        return;
    }
    shownFrame_ = frame;
    shownSeconds_ = seconds;
    // A sink may detach itself or another while frames are handed out.
    const std::vector<PreviewFrameSink*> sinks = sinks_;
    for (PreviewFrameSink* sink : sinks) {
        if (isFrameSinkAttached(sink)) {
            sink->showFrame(frame, seconds);
        }
    }
}

void PreviewPlayer::drawStill(std::int64_t frameIndex)
{
    stillTicket_ = nextTicket_++;
    stillFrameIndex_ = frameIndex;
    stills_->request(StillRenderer::Request{item_->composition, frameIndex, stillTicket_});
}

void PreviewPlayer::dropStillUnderway()
{
    // A still asked for before is still cached when it comes, but no longer shown.
    stillTicket_ = nextTicket_++;
    showFromTicket_ = stillTicket_;
}

void PreviewPlayer::stillDrawn(std::uint64_t ticket, std::shared_ptr<const Composition> composition,
                               std::int64_t frameIndex, QImage frame)
{
    if (!item_ || composition != item_->composition) {
        return;
    }
    if (ticket >= cacheValidFromTicket_) {
        cache_.store(frameIndex, frame, true);
    }
    if (status_ == Status::playing) {
        return;
    }
    // An earlier frame of the same place, drawn while edits asked for newer ones: a step on the way.
    const bool isStep = ticket < stillTicket_ && ticket >= showFromTicket_ && frameIndex == stillFrameIndex_;
    if (ticket != stillTicket_ && !isStep) {
        return;
    }
    show(frame, pausedSeconds_);
    showFromTicket_ = ticket + 1;
    if (isStep) {
        return;
    }
    shownFrameIndex_ = frameIndex;
    strip_->setHeld(false);
    if (pendingSeek_ && pendingSeek_->ticket == ticket) {
        completeSeek(true);
    }
}

void PreviewPlayer::completeSeek(bool finished)
{
    if (pendingSeek_) {
        const auto completion = std::move(pendingSeek_->completion);
        pendingSeek_.reset();
        if (completion) {
            completion(finished);
        }
    }
}

void PreviewPlayer::reportStatus(Status status)
{
    status_ = status;
    QMetaObject::invokeMethod(
        this,
        [this, status] {
            if (statusObserver_) {
                statusObserver_(status);
            }
        },
        Qt::QueuedConnection);
}

void PreviewPlayer::reportTime(double seconds)
{
    QMetaObject::invokeMethod(
        this,
        [this, seconds] {
            if (periodic_) {
                periodic_(seconds);
            }
        },
        Qt::QueuedConnection);
}

void PreviewPlayer::adaptQuality()
{
    const double now = hostTimeNow();
    if (now < qualityGraceUntil_) {
        // A run that just started opens its files and decodes from a key frame: what it drops then says nothing
        // of its pace.
        qualityWindowStart_ = now;
        qualityWindowDrops_ = droppedFrameCount();
        return;
    }
    if (now - qualityWindowStart_ < 1.0) {
        return;
    }
    const std::int64_t drops = droppedFrameCount() - qualityWindowDrops_;
    qualityWindowStart_ = now;
    qualityWindowDrops_ = droppedFrameCount();
    if (!options_.adaptiveQuality) {
        return;
    }
    if (!isReduced_) {
        if (isReductionUseless_) {
            return;
        }
        lateWindows_ = drops >= kPlayerDropsToReduce ? lateWindows_ + 1 : 0;
        if (lateWindows_ >= kPlayerLateWindowsToReduce) {
            isReduced_ = true;
            dropsWhenReduced_ = drops;
            lateWindows_ = 0;
            cleanWindows_ = 0;
            startVideo(currentSeconds());
        }
        return;
    }
    if (drops >= dropsWhenReduced_) {
        // Drawing smaller does not help here (the sources' scaling costs more than it saves): full size it is,
        // for the rest of this item.
        isReduced_ = false;
        isReductionUseless_ = true;
        startVideo(currentSeconds());
        return;
    }
    cleanWindows_ = drops == 0 ? cleanWindows_ + 1 : 0;
    if (cleanWindows_ >= windowsBeforeFullSize_) {
        isReduced_ = false;
        cleanWindows_ = 0;
        windowsBeforeFullSize_ = std::min(windowsBeforeFullSize_ * 2, kPlayerMostCleanWindows);
        startVideo(currentSeconds());
    }
}

std::int64_t PreviewPlayer::frameAt(double seconds) const
{
    const Composition& composition = *item_->composition;
    const std::int64_t count = composition.frameCount();
    if (count <= 0) {
        return 0;
    }
    const MediaTicks ticks = ticksFromSeconds(seconds);
    auto frame = std::int64_t(double(ticks) * composition.frameRate / kCompositionTimescale);
    frame = std::clamp<std::int64_t>(frame, 0, count - 1);
    while (frame + 1 < count && composition.frameTime(frame + 1) <= ticks) {
        ++frame;
    }
    while (frame > 0 && composition.frameTime(frame) > ticks) {
        --frame;
    }
    return frame;
}

double PreviewPlayer::clampToItem(double seconds) const
{
    if (!std::isfinite(seconds) || seconds < 0) {
        return std::isnan(seconds) || seconds < 0 ? 0 : item_->composition->durationSeconds();
    }
    return std::min(seconds, item_->composition->durationSeconds());
}

void PreviewPlayer::joinFinishedRuns()
{
    std::erase_if(endedRuns_, [](const std::unique_ptr<VideoPlayback>& run) { return run->isFinished(); });
}

void PreviewPlayer::settleAfterPlaying()
{
    if (status_ == Status::playing) {
        return;
    }
    joinFinishedRuns();
    if (!endedRuns_.empty()) {
        settler_.start();
        return;
    }
    HeapArenas::returnFreeMemory();
}

std::shared_ptr<PreviewPlayer> makePreviewPlayer()
{
    return std::make_shared<PreviewPlayer>();
}

} // namespace vorlen
