/*
 * Drives one take from opening its sources to handing the finished files over for saving. The
 * constructor starts a thread that about every 200 ms moves input events to a journal on disk and
 * records frame counts. Starting opens camera, screen, sound and input in that order: a screen
 * that fails discards the take, while a camera or sound source that fails is reported and left
 * out. Stopping marks the end first, then closes the sources, journal thread, camera and writer,
 * and saves the take, keeps it for recovery or, without frames, removes it. Several mutexes guard
 * what threads share.
 */
#include "Services/Recording/RecordingEngine.h"

#include "Core/Document/RepeatedFrames.h"
#include "Platform/Capture/AudioCapture.h"
#include "Platform/Capture/CameraCapture.h"
#include "Platform/Capture/DisplayModes.h"
#include "Platform/Capture/InputSource.h"
#include "Platform/Capture/ScreenSource.h"
#include "Platform/Capture/SecureFieldProbe.h"
#include "Platform/Process/HostClock.h"
#include "Platform/Process/ThreadName.h"
#include "Services/Recording/CameraRecorder.h"
#include "Services/Recording/CaptureExclusions.h"
#include "Services/Recording/CaptureGeometry.h"
#include "Services/Recording/EventRecorder.h"
#include "Services/Recording/TakeRecovery.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <thread>
#include <utility>
#include <vector>

namespace vorlen {

namespace {

CaptureFileWriter::Options writerOptions(const RecordingOptions& options, const RecordingEngine::Tuning& tuning)
{
    CaptureFileWriter::Options writer;
    writer.folder = options.workFolder;
    writer.codec = options.codec;
    writer.frameRate = int(options.frameRate);
    // Any name but "none" asks for the track; startScreen reads this flag back to decide whether
    // it opens the system audio.
    writer.systemAudio = options.systemAudioSource != QStringLiteral("none");
    writer.microphone = options.microphoneID.has_value();
    writer.micStereo = options.micStereo;
    // The repeat counting in journalFrames and finishedTake depends on this flag.
    writer.constantFrameRate = true;
    writer.realTimePacer = tuning.realTimePacer;
    writer.waitsForEncoder = tuning.waitsForEncoder;
    writer.hostClock = tuning.hostClock;
    writer.diskSpace = tuning.diskSpace;
    return writer;
}

// An audio track that received audio but gave no file could not be completed; its samples are lost to the take.
std::optional<CaptureError> lostTrack(const std::optional<QString>& file, const CaptureFileWriter::Stats::Audio& stats,
                                      const QString& name)
{
    // Zero buffers also covers a source left out at the start: leaveOut has told the user of that
    // already.
    if (file || stats.buffers == 0) {
        return std::nullopt;
    }
    return CaptureError::writerFailed(QStringLiteral("could not complete %1").arg(name));
}

// A crash loses at most this much of the input events: about what it loses of the movie.
constexpr auto kJournalPeriod = std::chrono::milliseconds(200);

// `from` keeps its size but holds moved-from elements, so its contents must not be used
// afterwards.
template <class T> void appendMoved(std::vector<T>& into, std::vector<T>& from)
{
    into.insert(into.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

// Joins list by list, the new entries behind the old ones, without sorting by time. A list added
// to RawEvents needs its line here, or flushEvents and stopSources would lose the recorder's
// entries for it.
void appendMoved(EventNormalizer::RawEvents& into, EventNormalizer::RawEvents from)
{
    appendMoved(into.cursor, from.cursor);
    appendMoved(into.clicks, from.clicks);
    appendMoved(into.keys, from.keys);
    appendMoved(into.zoomHolds, from.zoomHolds);
    appendMoved(into.secureFields, from.secureFields);
}

// The camera's first picture is waited for this long before the screen starts, checking this often.
constexpr double kCameraWarmUpSeconds = 1.5;
constexpr auto kCameraWarmUpPoll = std::chrono::milliseconds(10);

QString startStepName(RecordingStartStep step)
{
    switch (step) {
    case RecordingStartStep::screenContent:
        return QStringLiteral("reading the screen");
    case RecordingStartStep::camera:
        return QStringLiteral("starting the camera");
    case RecordingStartStep::screen:
        return QStringLiteral("starting the screen capture");
    case RecordingStartStep::systemAudio:
        return QStringLiteral("starting the system audio");
    case RecordingStartStep::microphone:
        return QStringLiteral("starting the microphone");
    }
    return {};
}

// The start failure as the user reads it: the step, then what the source said.
Error startFailure(RecordingStartStep step, const Error& error)
{
    // Code and detail pass through unchanged. A desktop without a screen reads "The recording
    // could not start (reading the screen): This desktop offers no screen to record."
    return Error::make(error.code,
                       QStringLiteral("The recording could not start (%1): %2").arg(startStepName(step), error.message),
                       error.detail);
}

// A screen of the display server in global points: its X pixel rectangle from the captured display's top left.
QRect sourcePixels(const DesktopScreen& screen, const std::optional<QRectF>& sourceRect)
{
    if (!sourceRect) {
        return screen.pixelRect;
    }
    // The conversion to int cuts fractions off. A screen at x 1920 with a source rectangle at x
    // 100.7 gives x 2020.
    return QRect(screen.pixelRect.x() + int(sourceRect->x()), screen.pixelRect.y() + int(sourceRect->y()),
                 int(sourceRect->width()), int(sourceRect->height()));
}

} // namespace

Result<std::unique_ptr<RecordingEngine>> RecordingEngine::create(RecordingOptions options, Tuning tuning)
{
    return create(std::move(options), CaptureSettings{}, std::move(tuning));
}

Result<std::unique_ptr<RecordingEngine>> RecordingEngine::create(RecordingOptions options, CaptureSettings settings,
                                                                 Tuning tuning)
{
    TakeManifest manifest;
    // Copied here, because the options are moved into the engine further down.
    manifest.options = options;
    manifest.state = TakeManifest::State::recording;
    manifest.startDate = QDateTime::currentDateTime();
    manifest.captureRect = options.target.rect;
    // Provisional like the rectangle above: startSteps replaces both through setCaptureRegion once
    // the plan is made.
    manifest.scale = 2.0;
    Result<TakeFolder> folder = TakeFolder::create(manifest);
    if (!folder) {
        return folder.error();
    }
    return std::unique_ptr<RecordingEngine>(new RecordingEngine(
        std::move(options), std::move(settings), std::move(*folder), std::move(manifest), std::move(tuning)));
}

// Members are initialized in the order of their declaration, not in the order written here:
// options_, tuning_ and folder_ must be declared before writer_ and frameJournal_, whose
// initializers read them.
RecordingEngine::RecordingEngine(RecordingOptions options, CaptureSettings settings, TakeFolder folder,
                                 TakeManifest manifest, Tuning tuning)
    : options_(std::move(options)), settings_(std::move(settings)), tuning_(std::move(tuning)),
      folder_(std::move(folder)), writer_(std::make_unique<CaptureFileWriter>(writerOptions(options_, tuning_))),
      manifest_(std::move(manifest)), frameJournal_(folder_.filePath(QString::fromLatin1(FrameJournal::kFileName)))
{
    // events_ and journal_ are set together or not at all; a null journal_ later tells flushEvents
    // and recordedEvents that the take stores no input.
    if (recordsEvents()) {
        events_.emplace();
        journal_ = std::make_unique<EventJournal>(folder_.filePath(QString::fromLatin1(EventJournal::kFileName)));
    }
    // Started once the journals exist, as the thread uses them. From here on the engine must pass
    // through endJournal before it is destroyed: destroying a thread that is still joinable
    // terminates the program.
    journalThread_ = std::thread([this] { runJournal(); });
    writer_->onFailure = [this](const CaptureError& error) {
        // The writer keeps the failure for finish(); the user hears of it now.
        if (onProblem) {
            onProblem(error);
        }
    };
    writer_->onDiskSpace = [this](const DiskSpaceGuard::Notice& notice) { diskSpaceNoticed(notice); };
}

// The folder that disk space messages name. The take's own choice goes before the one in the
// settings, and an empty string counts as no choice.
QString RecordingEngine::savedPlace() const
{
    if (options_.projectsFolder && !options_.projectsFolder->isEmpty()) {
        return *options_.projectsFolder;
    }
    if (!settings_.saving.projectsFolder.isEmpty()) {
        return settings_.saving.projectsFolder;
    }
    // Two levels up from the work folder: "/a/b/take" gives "/a".
    return QFileInfo(QFileInfo(folder_.path()).absolutePath()).absolutePath();
}

// A low level only warns and is not kept among the take's problems. Any other level is kept, told,
// and passed to onStreamStopped as the reason to end the take. Nothing is stopped here: the state
// stays running until the owner calls stop().
void RecordingEngine::diskSpaceNoticed(const DiskSpaceGuard::Notice& notice)
{
    if (notice.level == DiskSpaceGuard::Level::low) {
        // A warning while there is still time to act; the take itself is fine. A corrected estimate replaces the
        // one told before.
        if (onProblem) {
            CaptureError warning = CaptureError::targetUnavailable(DiskSpaceGuard::warningText(notice, savedPlace()));
            warning.subject = CaptureError::Subject::roomLeft;
            onProblem(warning);
        }
        return;
    }
    const QString sentence = DiskSpaceGuard::stopText(notice, savedPlace());
    noteProblem(CaptureError::targetUnavailable(sentence));
    // Once stop() or abort() has begun, the owner is not asked to stop again.
    if (isRunning() && onStreamStopped) {
        onStreamStopped(Error::make(Error::Code::io, sentence));
    }
}

RecordingEngine::~RecordingEngine()
{
    // The take has ended before, through stop(), abort() or a failed start. The journal thread is
    // joined by then, so endJournal returns at once, and releaseSession restores a display mode
    // only if one is still held.
    if (state_.load() != State::running) {
        stopSources();
        endJournal(false);
        releaseSession();
        return;
    }
    // Destroyed while running: the same order as in stop(), but nothing is saved as a project. One
    // moment serves the mark, the camera, the writer and the manifest, so that they agree on the
    // end. onProblem can still be called from here, so whatever it refers to must outlive the
    // engine.
    const double now = this->now();
    writer_->markStop(now);
    stopSources();
    endJournal(true);
    (void)finishCamera(now);
    releaseSession();
    {
        const std::scoped_lock lock(controlMutex_);
        manifest_.state = TakeManifest::State::stopping;
        manifest_.stopHost = now;
    }
    // Completed files, left in the work folder for recovery.
    (void)writer_->finish(now);
    // After finish, so that the manifest gets the timeline as the writer leaves it.
    rewriteManifest();
}

const QString& RecordingEngine::workFolder() const
{
    return folder_.path();
}

QString RecordingEngine::cameraFilePath() const
{
    return folder_.filePath(QStringLiteral("camera.mov"));
}

// The constructor asks this for the journal and startSteps for the recorder, which keeps the two
// in step.
bool RecordingEngine::recordsEvents() const
{
    return options_.recordEvents && options_.target.kind != CaptureTarget::Kind::device;
}

bool RecordingEngine::appendVideo(const CaptureVideoFrame& frame)
{
    return writer_->appendVideo(frame);
}

void RecordingEngine::appendIdle(double hostTime)
{
    writer_->appendIdle(hostTime);
}

bool RecordingEngine::appendSystemAudio(const CaptureAudioBuffer& buffer)
{
    return writer_->appendSystemAudio(buffer);
}

bool RecordingEngine::appendMicrophone(const CaptureAudioBuffer& buffer)
{
    return writer_->appendMicrophone(buffer);
}

// This and the append functions below take events from outside the engine's own recorder. They
// drop what arrives when the take records no events or is not running.
void RecordingEngine::appendCursor(const EventNormalizer::RawCursor& sample)
{
    const std::scoped_lock lock(eventsMutex_);
    // The state is read under the lock. stop() changes the state before its last flush takes the
    // same lock, so a sample either reaches that flush or is refused.
    if (events_ && isRunning()) {
        events_->cursor.push_back(sample);
    }
}

void RecordingEngine::appendClick(const EventNormalizer::RawClick& click)
{
    const std::scoped_lock lock(eventsMutex_);
    if (events_ && isRunning()) {
        events_->clicks.push_back(click);
    }
}

void RecordingEngine::appendKey(const EventNormalizer::RawKey& key)
{
    const std::scoped_lock lock(eventsMutex_);
    if (events_ && isRunning()) {
        events_->keys.push_back(key);
    }
}

void RecordingEngine::appendZoomHold(double pressedHost, double releasedHost)
{
    const std::scoped_lock lock(eventsMutex_);
    if (events_ && isRunning()) {
        events_->zoomHolds.emplace_back(pressedHost, releasedHost);
    }
}

void RecordingEngine::appendSecureField(const EventNormalizer::RawSecureField& field)
{
    const std::scoped_lock lock(eventsMutex_);
    if (events_ && isRunning()) {
        events_->secureFields.push_back(field);
    }
}

void RecordingEngine::flushEvents()
{
    if (!journal_) {
        return;
    }
    // Held from collecting to writing, so that two flushes at once cannot put their events into
    // the journal in swapped order.
    const std::scoped_lock flushLock(flushMutex_);
    EventNormalizer::RawEvents fresh;
    {
        const std::scoped_lock lock(eventsMutex_);
        if (events_) {
            // Leaves an empty set behind rather than an empty optional, so later appends still
            // find a place.
            fresh = std::exchange(*events_, {});
        }
    }
    {
        // eventsMutex_ is released before this lock is taken. stopSources takes eventsMutex_ while
        // it holds recorderMutex_, so nesting them the other way round here could deadlock.
        const std::scoped_lock lock(recorderMutex_);
        if (eventRecorder_) {
            appendMoved(fresh, eventRecorder_->takeEvents());
        }
    }
    journal_->add(fresh);
    const Result<void> flushed = journal_->flush();
    if (flushed) {
        journalFailing_ = false;
        return;
    }
    // Only the first failure in a row is told, since a full disk would otherwise repeat the
    // message five times a second. A flush that succeeds clears the mark: fail, fail, succeed,
    // fail gives two messages.
    if (!journalFailing_.exchange(true) && onProblem) {
        // The events stay in memory for the save; only a crash before the disk takes them again loses them.
        onProblem(CaptureError::writerFailed(flushed.error().message, flushed.error().detail));
    }
}

void RecordingEngine::runJournal()
{
    nameCurrentThread("vorlen-journal");
    std::unique_lock lock(journalWakeMutex_);
    // A timeout returns false and runs one more round; the ending flag returns true and leaves the
    // loop without a round. What is collected after the last round is left to endJournal.
    while (!journalWake_.wait_for(lock, kJournalPeriod, [this] { return journalEnding_; })) {
        // Not held during the round, which blocks on disk, so that endJournal can set its flag
        // meanwhile. A flag set then is not missed: the condition is checked before the next wait.
        lock.unlock();
        flushEvents();
        noteTimelineStart();
        journalFrames();
        lock.lock();
    }
}

// The caller holds sessionMutex_. With 9 changed repeats in the writer's statistics and 3 stream
// gaps in the session the result is 12; before the screen has started only the writer's part
// counts.
std::int64_t RecordingEngine::repeatedFramesLocked(const CaptureFileWriter::Stats& stats) const
{
    // Slots that repeat the picture before them while the screen changed: the grabber woke too late or caught a
    // slot before its change, the encoder could not take a picture, or a picture the desktop numbered never reached
    // the take (Wayland). A still screen repeats no fault.
    std::int64_t lost = 0;
    if (session_ && isSessionCounting_) {
        const ScreenSourceCounters screen = session_->screenCounters();
        lost = screen.streamGaps;
    }
    return stats.changedRepeats + lost;
}

void RecordingEngine::journalFrames()
{
    if (!writer_->options().constantFrameRate || !isRunning()) {
        return;
    }
    // While the controlling thread starts or stops the session this record waits for the next one.
    const std::unique_lock lock(sessionMutex_, std::try_to_lock);
    // Waiting here would also hold up the flushing of events, which runs on this same thread.
    if (!lock.owns_lock()) {
        return;
    }
    // The count first: repeats are never counted among frames the record does not hold.
    const std::int64_t frames = writer_->currentFrameCount();
    // The statistics are read a moment after the frame count and may be ahead of it: 100 frames
    // with 103 repeats are stored as 100.
    const std::int64_t repeated = std::min(frames, repeatedFramesLocked(writer_->currentStats()));
    // No record is made before the first frame, so no journal file exists until then.
    if (frames > 0) {
        // A journal that cannot be written costs only the count of a recovered take; the disk's trouble is told by
        // the media's own writers.
        (void)frameJournal_.append({frames, repeated});
    }
}

// Writes the manifest once when the timeline gets its start. Without it, a crash before the first
// pause, resume or flag would leave a manifest that knows no start.
void RecordingEngine::noteTimelineStart()
{
    if (isStartNoted_ || !isRunning() || !writer_->currentTimeline().start) {
        return;
    }
    // Set before the write, so a write that fails is not tried again here; the next change to the
    // manifest carries the start along.
    isStartNoted_ = true;
    rewriteManifest();
}

// Callers run stopSources first, because it moves the recorder's last events into events_, where
// the final flush finds them. Pass false when the events are not wanted any more.
void RecordingEngine::endJournal(bool flushesLast)
{
    // A second call does nothing, not even the last flush.
    if (!journalThread_.joinable()) {
        return;
    }
    {
        const std::scoped_lock lock(journalWakeMutex_);
        // Set under the lock: otherwise the notification could fall between the thread's check and
        // its wait, and the join would take up to a full period longer.
        journalEnding_ = true;
    }
    journalWake_.notify_all();
    journalThread_.join();
    // After the join, so this flush follows the last one of the thread.
    if (flushesLast) {
        flushEvents();
    }
}

// An empty optional means that the take stores no input; an error means that the journal could not
// be read, for which stop() keeps the folder instead of saving.
Result<std::optional<EventNormalizer::RawEvents>> RecordingEngine::recordedEvents() const
{
    if (!journal_) {
        return std::optional<EventNormalizer::RawEvents>();
    }
    Result<EventNormalizer::RawEvents> events = journal_->contents();
    if (!events) {
        return events.error();
    }
    return std::optional<EventNormalizer::RawEvents>(std::move(*events));
}

// Keeps the problem for FinishedTake::captureErrors and tells it at once. The callback runs on the
// calling thread, which may be one of a source.
void RecordingEngine::noteProblem(const CaptureError& error)
{
    {
        const std::scoped_lock lock(problemsMutex_);
        problems_.push_back(error);
    }
    // Outside the lock, so a callback that reports a problem itself does not take problemsMutex_
    // twice.
    if (onProblem) {
        onProblem(error);
    }
}

void RecordingEngine::reportProblem(const CaptureError& error)
{
    noteProblem(error);
}

// Takes controlMutex_ itself, so callers must have let go of it; flag and setCaptureRegion close
// their block before they call this.
void RecordingEngine::rewriteManifest()
{
    Result<void> written;
    {
        const std::scoped_lock lock(controlMutex_);
        manifest_.timeline = writer_->currentTimeline();
        // Written under the lock, so that of two rewrites at once the older state cannot land on
        // disk last.
        written = folder_.write(manifest_);
    }
    if (!written && onProblem) {
        // Only recovery after a crash needs the manifest; the take itself goes on.
        onProblem(CaptureError::writerFailed(written.error().message, written.error().detail));
    }
}

void RecordingEngine::pause(double hostTime)
{
    // The writer first: the manifest copies the writer's timeline and would otherwise miss this
    // pause. The same holds for resume.
    writer_->pause(hostTime);
    rewriteManifest();
}

void RecordingEngine::resume(double hostTime)
{
    writer_->resume(hostTime);
    rewriteManifest();
}

void RecordingEngine::flag(double hostTime)
{
    if (!isRunning()) {
        return;
    }
    {
        const std::scoped_lock lock(controlMutex_);
        manifest_.flags.push_back(hostTime);
    }
    rewriteManifest();
}

void RecordingEngine::setCaptureRegion(const QRectF& rect, double scale)
{
    {
        const std::scoped_lock lock(controlMutex_);
        manifest_.captureRect = rect;
        manifest_.scale = scale;
    }
    rewriteManifest();
}

// Takes ownership. A recorder attached before is cancelled, and only after the lock is released,
// so that its shutdown does not hold up manifest writes.
void RecordingEngine::attachCamera(std::unique_ptr<CameraFileRecorder> camera)
{
    std::unique_ptr<CameraFileRecorder> replaced;
    {
        const std::scoped_lock lock(controlMutex_);
        replaced = std::exchange(camera_, std::move(camera));
    }
    if (replaced) {
        replaced->cancel();
    }
}

std::optional<CameraFile> RecordingEngine::finishCamera(double hostTime)
{
    std::unique_ptr<CameraFileRecorder> camera;
    {
        const std::scoped_lock lock(controlMutex_);
        // Moved out under the lock, so a later call finds no camera and returns nothing.
        camera = std::move(camera_);
    }
    if (!camera) {
        return std::nullopt;
    }
    // There are three results: an error, which is noted while the take goes on without a camera;
    // success without a file, which is passed on silently; and a file, whose offset goes into the
    // manifest too.
    Result<std::optional<CameraFile>, CaptureError> finished = camera->finish(hostTime);
    if (!finished) {
        noteProblem(finished.error());
        return std::nullopt;
    }
    if (*finished) {
        const std::scoped_lock lock(controlMutex_);
        manifest_.cameraOffset = (*finished)->offset;
    }
    return *finished;
}

FinishedTake RecordingEngine::finishedTake(const CaptureFileWriter::Result& result,
                                           const std::optional<CameraFile>& camera)
{
    FinishedTake take;
    take.screenFile = result.screenURL;
    take.systemAudioFile = result.systemAudioURL;
    take.microphoneFile = result.microphoneURL;
    if (camera) {
        take.cameraFile = camera->path;
        take.cameraOffset = camera->offset;
    }
    take.duration = result.duration;
    take.pixelWidth = result.pixelWidth;
    take.pixelHeight = result.pixelHeight;
    take.frameCount = result.frameCount;
    take.timeline = result.timeline;
    take.stats = result.stats.toJSON();
    const CaptureFileWriter::Options& writer = writer_->options();
    if (writer.constantFrameRate) {
        // Keeps its default counters when there is no session, as in a take fed through the append
        // functions alone.
        ScreenSourceCounters screen;
        {
            const std::scoped_lock lock(sessionMutex_);
            take.repeatedFrames = repeatedFramesLocked(result.stats);
            if (session_) {
                screen = session_->screenCounters();
            }
        }
        // At most one of the two warnings is told; the one about repeated frames goes first.
        if (auto warning = repeatedFramesWarning(*take.repeatedFrames, result.frameCount, double(writer.frameRate))) {
            noteProblem(CaptureError::targetUnavailable(*warning));
        } else if (auto busy = busyDesktopWarning(screen.idleWhileBusy, result.frameCount, double(writer.frameRate))) {
            noteProblem(CaptureError::targetUnavailable(*busy));
        }
    }
    if (auto lost = lostTrack(result.systemAudioURL, result.stats.system, writer.systemAudioFile)) {
        noteProblem(*lost);
    }
    if (auto lost = lostTrack(result.microphoneURL, result.stats.microphone, writer.microphoneFile)) {
        noteProblem(*lost);
    }
    // Copied last, so that the warnings noted above are in the list. The lock comes this late
    // because noteProblem takes it itself.
    const std::scoped_lock lock(problemsMutex_);
    take.captureErrors = problems_;
    return take;
}

// Ends the take and returns the saved output. Every path after the first check leaves the state
// finished; a failure that is not for want of frames keeps the work folder for recovery.
Result<RecordingOutput> RecordingEngine::stop(double hostTime)
{
    State expected = State::running;
    // Of two callers at once only one gets past this exchange; the other receives the error.
    if (!state_.compare_exchange_strong(expected, State::stopping)) {
        return Error::make(
            Error::Code::generic,
            QStringLiteral("The recording in %1 is no longer running.").arg(quotedForMessage(folder_.path())));
    }
    // Marked before the sources close, which takes time in which the movie must not run on.
    writer_->markStop(hostTime);
    {
        const std::scoped_lock lock(controlMutex_);
        manifest_.state = TakeManifest::State::stopping;
        manifest_.stopHost = hostTime;
    }
    // On disk before the slow steps, so a crash during them leaves the stop time for recovery.
    rewriteManifest();

    stopSources();
    // After the sources, to catch their last events, and before recordedEvents, which reads them
    // back from the journal.
    endJournal(true);
    const std::optional<CameraFile> camera = finishCamera(hostTime);
    releaseSession();
    const Result<CaptureFileWriter::Result, CaptureError> result = writer_->finish(hostTime);
    Result<std::optional<EventNormalizer::RawEvents>> recorded = recordedEvents();
    // Moves the events out, but `recorded` still tells success from failure, which is checked
    // further down.
    const std::optional<EventNormalizer::RawEvents> events = recorded ? std::move(*recorded) : std::nullopt;
    TakeManifest manifest;
    {
        const std::scoped_lock lock(controlMutex_);
        // Without a result the writer's own timeline is the best there is for recovery.
        manifest_.timeline = result ? result->timeline : writer_->currentTimeline();
        manifest = manifest_;
    }
    if (!result) {
        // A take without a single frame has nothing to recover, so its folder goes; after any
        // other failure the folder stays.
        if (result.error().kind == CaptureError::Kind::noFrames) {
            folder_.remove();
        } else {
            TakeRecovery::keepForLater(folder_, std::move(manifest), events);
            folder_.release();
        }
        state_ = State::finished;
        return result.error().toError();
    }
    if (!recorded) {
        // The journal stays with the media: a later recovery may read what this one could not.
        TakeRecovery::keepForLater(folder_, std::move(manifest), std::nullopt);
        folder_.release();
        state_ = State::finished;
        return recorded.error();
    }

    const FinishedTake files = finishedTake(*result, camera);
    Result<RecordingOutput> output = TakeRecovery::saveAndRemove(folder_, manifest, events, files, settings_.saving);
    if (!output) {
        // Kept for recovery, which may be offered at once by this program.
        folder_.release();
    }
    state_ = State::finished;
    return output;
}

void RecordingEngine::abort()
{
    // The exchange lets one call through: a second abort(), or one after stop() has returned, does
    // nothing and leaves the saved or kept files alone.
    if (state_.exchange(State::finished) == State::finished) {
        return;
    }
    throwAway();
}

void RecordingEngine::throwAway()
{
    // Newest first: the sources, the camera and its file, the writer, the display mode and the session's wake
    // lock; the work folder last.
    stopSources();
    // No last flush, as the folder with the journal is removed below.
    endJournal(false);
    std::unique_ptr<CameraFileRecorder> camera;
    {
        const std::scoped_lock lock(controlMutex_);
        camera = std::move(camera_);
    }
    if (camera) {
        camera->cancel();
    }
    writer_->cancel();
    releaseSession();
    folder_.remove();
}

// The writer is given the same clock through writerOptions, so moments taken here fit its
// timeline.
double RecordingEngine::now() const
{
    return tuning_.hostClock ? tuning_.hostClock() : hostTimeNow();
}

Result<void> RecordingEngine::start(RecordingSources sources)
{
    startCallHost_ = hostTimeNow();
    const Result<void> started = startSteps(sources);
    if (started) {
        return {};
    }
    // Before the sources are closed: the session's onStop checks the state, and closing must not
    // be told as a recording that ended early.
    state_ = State::finished;
    throwAway();
    return started.error();
}

Result<void> RecordingEngine::startSteps(RecordingSources& sources)
{
    // A take that crashed with the display switched left a record; put that mode back before reading the modes.
    displayModes_ = sources.displayModes ? sources.displayModes() : nullptr;
    if (displayModes_) {
        RefreshRateMatcher::restoreLeftover(*displayModes_);
    }
    if (sources.inhibitor) {
        inhibitor_ = sources.inhibitor(QStringLiteral("Screen recording"));
    }
    const bool isDevice = options_.target.kind == CaptureTarget::Kind::device;
    // Switched before the desktop is read, so that the plan is made from the screens as they are
    // after the switch. A device take has no display to match.
    if (options_.matchRefreshRate && !isDevice && displayModes_) {
        refreshSwitch_ =
            RefreshRateMatcher::matchIfNeeded(displayModes_, options_.target.displayID, options_.frameRate);
    }

    // Set before the step runs and cleared once the screen is up, so that after a failure it names
    // the step that failed.
    failedStep_ = StartStep::screenContent;
    // A missing factory becomes an error like that of one that failed, so that a single check
    // below covers both.
    Result<std::unique_ptr<DesktopInfo>> desktop =
        sources.desktop ? sources.desktop()
                        : Result<std::unique_ptr<DesktopInfo>>(Error::make(
                              Error::Code::unsupported, QStringLiteral("This desktop offers no screen to record.")));
    if (!desktop) {
        return startFailure(StartStep::screenContent, desktop.error());
    }
    const std::vector<DesktopScreen> screens = (*desktop)->screens();
    const ShareableContent content = shareableContent(screens, (*desktop)->windows());
    // The first screen is taken as the primary one, and its bottom edge is where global points
    // have y 0. With a bottom of 1080, EventRecorder turns a pointer at pixel y 100 into y 980. No
    // screens give 0.
    const double primaryBottom =
        screens.empty() ? 0.0 : double(screens.front().pixelRect.y() + screens.front().pixelRect.height());
    ScreenPlan::Inputs inputs;
    inputs.content = content;
    inputs.exclusions = settings_.exclusions;
    inputs.ownPID = sources.ownPID;
    inputs.platform = sources.platform;
    inputs.chromeWindows = CaptureExclusions::windowNumbers();
    DesktopInfo& info = **desktop;
    // Refers to `desktop`, which ends with this function, so it must not be kept for the take;
    // startEvents opens a reader of its own for that.
    inputs.windowFrame = [&info, primaryBottom](std::uint32_t windowID) -> std::optional<QRectF> {
        const std::optional<QRect> frame = info.frameOf(windowID);
        if (!frame) {
            return std::nullopt;
        }
        return CaptureGeometry::flippedRect(QRectF(*frame), primaryBottom);
    };
    const Result<ScreenPlan, CaptureError> plan = ScreenPlan::make(options_, inputs);
    if (!plan) {
        return startFailure(StartStep::screenContent, plan.error().toError());
    }
    // Must come before startEvents, which reads the rectangle back from the manifest.
    setCaptureRegion(plan->rect, plan->scale);
    // The encoder starts while the devices open: the first frame would otherwise wait for it.
    writer_->prepareVideo(QSize(plan->pixelWidth, plan->pixelHeight));

    // Before the screen, so that the camera's warm-up does not become part of the movie.
    if (options_.cameraID) {
        if (Result<void> camera = startCamera(sources); !camera) {
            leaveOut(StartStep::camera, camera.error());
        }
    }
    if (Result<void> screen =
            startScreen(sources, screens, *plan, CaptureFilters::windowsLeftOut(plan->filter, content));
        !screen) {
        // startScreen has set failedStep_ by then, so the message names the screen capture.
        return startFailure(*failedStep_, screen.error());
    }
    failedStep_.reset();
    // Input comes last, when no step is left that can fail the start.
    if (recordsEvents()) {
        startEvents(sources, primaryBottom);
    }
    return {};
}

Result<void> RecordingEngine::startCamera(RecordingSources& sources)
{
    if (!sources.camera) {
        return Error::make(Error::Code::unsupported, QStringLiteral("This desktop offers no camera."));
    }
    Result<std::unique_ptr<CameraCapture>> capture =
        sources.camera(*options_.cameraID, options_.cameraResolution, int(options_.cameraFrameRate));
    if (!capture) {
        return capture.error();
    }
    // A rate of 0 means 30 for the file; the capture above still gets the number as chosen.
    const double frameRate = options_.cameraFrameRate > 0 ? double(options_.cameraFrameRate) : 30.0;
    auto recorder = std::make_unique<CameraRecorder>(std::move(*capture), *writer_, cameraFilePath(), frameRate);
    recorder->onWarning = [this](const QString& sentence) { reportProblem(CaptureError::targetUnavailable(sentence)); };
    if (Result<void> started = recorder->start(); !started) {
        return started.error();
    }
    cameraChoice_ = recorder->choice();
    // From bits to bytes: a bitrate of 8,000,000 gives 1,000,000 bytes per second.
    writer_->setCameraBytesPerSecond(double(cameraChoice_->bitrate) / 8);
    // A camera that has not delivered by then is kept: it may still come, and the take must not wait longer.
    const double warmUpEnd = hostTimeNow() + kCameraWarmUpSeconds;
    // Ends soon after the first delivery: a camera that delivers after 0.4 seconds costs about
    // that long, not the full 1.5.
    while (!recorder->isDelivering() && hostTimeNow() < warmUpEnd) {
        std::this_thread::sleep_for(kCameraWarmUpPoll);
    }
    // Handed to the engine only once it runs; on the failed paths above the recorder is destroyed
    // with this function.
    attachCamera(std::move(recorder));
    return {};
}

// Only the picture can fail this step. Once the screen runs, an audio source that cannot be opened
// or started is left out and the result is still success.
Result<void> RecordingEngine::startScreen(RecordingSources& sources, const std::vector<DesktopScreen>& screens,
                                          const ScreenPlan& plan, const std::set<std::uint32_t>& leftOut)
{
    failedStep_ = StartStep::screen;
    if (!sources.screen) {
        return Error::make(Error::Code::unsupported, QStringLiteral("This desktop offers no screen to record."));
    }
    ScreenSourceRequest request;
    request.frameRate = int(options_.frameRate);
    if (plan.filter.kind == ContentFilter::Kind::window) {
        request.windowID = plan.filter.windowID;
        // No window to name: the desktop's dialog picks it.
        request.windowFromDialog = plan.filter.windowID == 0;
    } else {
        const auto screen = std::find_if(screens.begin(), screens.end(), [&](const DesktopScreen& candidate) {
            return candidate.displayID == plan.filter.displayID;
        });
        // When the display is no longer in the list the area stays unset.
        if (screen != screens.end()) {
            request.area = sourcePixels(*screen, plan.sourceRect);
            // A display take records the display, whatever size it turns to; an area stays where it was drawn.
            if (options_.target.kind == CaptureTarget::Kind::display) {
                request.followedDisplay = screen->displayID;
            }
        }
        if (plan.filter.kind == ContentFilter::Kind::display && sources.platform.excludesWindowsFromDisplay) {
            request.leaveOut = leftOut;
            // The chrome shown during the take (the pill, the toolbar) did not exist when the plan was made.
            request.leaveOutNow = [] { return CaptureExclusions::windowNumbers(); };
        }
    }
    request.isCancelled = isStartCancelled;
    request.onWaiting = onStartNote;
    {
        // The journal's thread looks at session_ under the same lock.
        const std::scoped_lock lock(sessionMutex_);
        session_ = std::make_unique<ScreenCaptureSession>(*writer_);
    }
    // Both callbacks are set before the screen starts, so that nothing said during the start is
    // lost.
    session_->onStop = [this](const Error& error) {
        // A stop that follows from stop(), abort() or a failed start is expected and not told.
        if (!isRunning()) {
            return;
        }
        // The take ends where its picture did: the grid must not run on repeating the last one.
        writer_->markStop(now());
        noteProblem(
            CaptureError::targetUnavailable(QStringLiteral("The recording ended early: %1").arg(error.message)));
        // The state is still running: the owner has to call stop() to get the output.
        if (onStreamStopped) {
            onStreamStopped(error);
        }
    };
    session_->onWarning = [this](const QString& sentence) { reportProblem(CaptureError::targetUnavailable(sentence)); };
    if (Result<void> started = session_->startScreen(sources.screen(), request); !started) {
        return started.error();
    }
    {
        // From now on the journal's thread may read the session's counters.
        const std::scoped_lock lock(sessionMutex_);
        isSessionCounting_ = true;
    }
    if (writer_->options().systemAudio) {
        Result<std::unique_ptr<AudioCapture>> capture =
            sources.systemAudio
                ? sources.systemAudio(options_.systemAudioSource)
                : Result<std::unique_ptr<AudioCapture>>(
                      Error::make(Error::Code::unsupported, QStringLiteral("This desktop offers no system audio.")));
        // A capture that could not be opened and one that did not start end in the same report.
        // The microphone below works the same way.
        Result<void> started = capture ? session_->startSystemAudio(std::move(*capture)) : capture.error();
        if (!started) {
            leaveOut(StartStep::systemAudio, started.error());
        }
    }
    if (options_.microphoneID) {
        Result<std::unique_ptr<AudioCapture>> capture =
            sources.microphone ? sources.microphone(*options_.microphoneID, options_.micStereo)
                               : Result<std::unique_ptr<AudioCapture>>(Error::make(
                                     Error::Code::unsupported, QStringLiteral("This desktop offers no microphone.")));
        Result<void> started = capture ? session_->startMicrophone(std::move(*capture)) : capture.error();
        if (!started) {
            leaveOut(StartStep::microphone, started.error());
        }
    }
    return {};
}

void RecordingEngine::leaveOut(StartStep step, const Error& error)
{
    QString source;
    switch (step) {
    case StartStep::camera:
        source = QStringLiteral("The camera");
        break;
    case StartStep::systemAudio:
        source = QStringLiteral("The system audio");
        break;
    case StartStep::microphone:
        source = QStringLiteral("The microphone");
        break;
    case StartStep::screenContent:
    case StartStep::screen:
        // These two steps are not left out: startSteps fails the whole start with startFailure
        // instead.
        return;
    }
    reportProblem(CaptureError::targetUnavailable(QStringLiteral("%1 is not recorded: %2").arg(source, error.message)));
}

void RecordingEngine::startEvents(RecordingSources& sources, double primaryBottom)
{
    // The take goes on; events can then come only through the append functions.
    if (!sources.input) {
        return;
    }
    std::function<std::optional<QRectF>()> rectProvider;
    // Only a window's area is followed while the take runs. The reader is separate from that of
    // the plan and is kept in windowTracker_, because the recorder's sampling thread calls it
    // throughout the take.
    if (options_.target.kind == CaptureTarget::Kind::window && sources.desktop) {
        if (Result<std::unique_ptr<DesktopInfo>> tracker = sources.desktop()) {
            windowTracker_ = std::move(*tracker);
            // Holds a plain pointer to the tracker, so windowTracker_ must outlive the recorder;
            // stopSources destroys them in that order.
            rectProvider = [tracker = windowTracker_.get(), window = options_.target.windowID,
                            primaryBottom]() -> std::optional<QRectF> {
                const std::optional<QRect> frame = tracker->frameOf(window);
                if (!frame) {
                    // The recorder then keeps the last area it knew.
                    return std::nullopt;
                }
                return CaptureGeometry::flippedRect(QRectF(*frame), primaryBottom);
            };
        }
    }
    QRectF rect;
    {
        const std::scoped_lock lock(controlMutex_);
        rect = manifest_.captureRect;
    }
    input_ = sources.input();
    if (settings_.events.maskPasswordFields && sources.secureFields) {
        secureFields_ = sources.secureFields();
    }
    // The probe pointer is null when masking is off or the desktop offers none, which the recorder
    // accepts.
    auto recorder = std::make_unique<EventRecorder>(
        *input_, secureFields_.get(),
        EventRecorder::Options::fromSettings(rect, std::move(rectProvider), primaryBottom, settings_.events));
    // Started before it is stored, so that flushEvents on the journal's thread cannot reach a
    // recorder that is still starting. It is stored after a failure as well, since its pointer
    // samples go on.
    const Result<void> started = recorder->start();
    {
        const std::scoped_lock lock(recorderMutex_);
        eventRecorder_ = std::move(recorder);
    }
    if (!started) {
        // The pointer is still sampled; clicks and keys are lost, which the user must hear of.
        reportProblem(CaptureError::targetUnavailable(
            QStringLiteral("Clicks and keys are not recorded: %1").arg(started.error().message)));
    }
}

void RecordingEngine::stopSources()
{
    {
        const std::scoped_lock recorderLock(recorderMutex_);
        if (eventRecorder_) {
            // Stopped before its events are taken: stopping settles the keys that wait for the
            // password-field poll, and takeEvents then no longer holds modifier presses back.
            eventRecorder_->stop();
            EventNormalizer::RawEvents recorded = eventRecorder_->takeEvents();
            const std::scoped_lock lock(eventsMutex_);
            if (events_) {
                appendMoved(*events_, std::move(recorded));
            }
        }
        // The recorder goes first, because it borrows the probe, the input and the tracker
        // destroyed after it.
        eventRecorder_.reset();
    }
    secureFields_.reset();
    input_.reset();
    windowTracker_.reset();
    const std::scoped_lock lock(sessionMutex_);
    if (session_) {
        // Stopped but not destroyed: finishedTake still reads its counters.
        session_->stop();
    }
}

// In stop() this runs before the writer finishes, so the display mode and the wake lock are not
// held through the writing of the files.
void RecordingEngine::releaseSession()
{
    if (refreshSwitch_ && displayModes_) {
        RefreshRateMatcher::restore(*displayModes_, *refreshSwitch_);
    }
    // Cleared so that a second call, such as the destructor's after stop(), does not switch the
    // display again.
    refreshSwitch_.reset();
    inhibitor_.reset();
}

} // namespace vorlen
