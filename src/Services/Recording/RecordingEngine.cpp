#include "Services/Recording/RecordingEngine.h"

#include "Platform/Process/HostClock.h"
#include "Services/Recording/TakeRecovery.h"

#include <QDateTime>
#include <QFileInfo>

#include <utility>

namespace vorlen {

namespace {

CaptureFileWriter::Options writerOptions(const RecordingOptions& options, const RecordingEngine::Tuning& tuning)
{
    CaptureFileWriter::Options writer;
    writer.folder = options.workFolder;
    writer.codec = options.codec;
    writer.frameRate = int(options.frameRate);
    writer.systemAudio = options.systemAudioSource != QStringLiteral("none");
    writer.microphone = options.microphoneID.has_value();
    writer.micStereo = options.micStereo;
    writer.constantFrameRate = true;
    writer.realTimePacer = tuning.realTimePacer;
    writer.waitsForEncoder = tuning.waitsForEncoder;
    writer.hostClock = tuning.hostClock;
    return writer;
}

// An audio track that received audio but gave no file could not be completed; its samples are lost to the take.
std::optional<CaptureError> lostTrack(const std::optional<QString>& file, const CaptureFileWriter::Stats::Audio& stats,
                                      const QString& name)
{
    if (file || stats.buffers == 0) {
        return std::nullopt;
    }
    return CaptureError::writerFailed(QStringLiteral("could not complete %1").arg(name));
}

} // namespace

Result<std::unique_ptr<RecordingEngine>> RecordingEngine::create(RecordingOptions options, Tuning tuning)
{
    TakeManifest manifest;
    manifest.options = options;
    manifest.state = TakeManifest::State::recording;
    manifest.startDate = QDateTime::currentDateTime();
    manifest.captureRect = options.target.rect;
    manifest.scale = 2.0;
    Result<TakeFolder> folder = TakeFolder::create(manifest);
    if (!folder) {
        return folder.error();
    }
    return std::unique_ptr<RecordingEngine>(
        new RecordingEngine(std::move(options), std::move(*folder), std::move(manifest), std::move(tuning)));
}

RecordingEngine::RecordingEngine(RecordingOptions options, TakeFolder folder, TakeManifest manifest, Tuning tuning)
    : options_(std::move(options)), tuning_(std::move(tuning)), folder_(std::move(folder)),
      writer_(std::make_unique<CaptureFileWriter>(writerOptions(options_, tuning_))), manifest_(std::move(manifest))
{
    if (recordsEvents()) {
        events_.emplace();
    }
    writer_->onFailure = [this](const CaptureError& error) {
        // The writer keeps the failure for finish(); the user hears of it now.
        if (onProblem) {
            onProblem(error);
        }
    };
}

RecordingEngine::~RecordingEngine()
{
    if (state_.load() != State::running) {
        return;
    }
    const double now = tuning_.hostClock ? tuning_.hostClock() : hostTimeNow();
    writer_->markStop(now);
    (void)finishCamera(now);
    {
        const std::scoped_lock lock(controlMutex_);
        manifest_.state = TakeManifest::State::stopping;
        manifest_.stopHost = now;
    }
    // Completed files, left in the work folder for recovery.
    (void)writer_->finish(now);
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

void RecordingEngine::appendCursor(const EventNormalizer::RawCursor& sample)
{
    const std::scoped_lock lock(eventsMutex_);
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

void RecordingEngine::noteProblem(const CaptureError& error)
{
    {
        const std::scoped_lock lock(problemsMutex_);
        problems_.push_back(error);
    }
    if (onProblem) {
        onProblem(error);
    }
}

void RecordingEngine::reportProblem(const CaptureError& error)
{
    noteProblem(error);
}

void RecordingEngine::rewriteManifest()
{
    Result<void> written;
    {
        const std::scoped_lock lock(controlMutex_);
        manifest_.timeline = writer_->currentTimeline();
        written = folder_.write(manifest_);
    }
    if (!written && onProblem) {
        // Only recovery after a crash needs the manifest; the take itself goes on.
        onProblem(CaptureError::writerFailed(written.error().message, written.error().detail));
    }
}

void RecordingEngine::pause(double hostTime)
{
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
        camera = std::move(camera_);
    }
    if (!camera) {
        return std::nullopt;
    }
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
    if (auto lost = lostTrack(result.systemAudioURL, result.stats.system, writer.systemAudioFile)) {
        noteProblem(*lost);
    }
    if (auto lost = lostTrack(result.microphoneURL, result.stats.microphone, writer.microphoneFile)) {
        noteProblem(*lost);
    }
    const std::scoped_lock lock(problemsMutex_);
    take.captureErrors = problems_;
    return take;
}

Result<RecordingOutput> RecordingEngine::stop(double hostTime)
{
    State expected = State::running;
    if (!state_.compare_exchange_strong(expected, State::stopping)) {
        return Error::make(
            Error::Code::generic,
            QStringLiteral("The recording in %1 is no longer running.").arg(quotedForMessage(folder_.path())));
    }
    writer_->markStop(hostTime);
    {
        const std::scoped_lock lock(controlMutex_);
        manifest_.state = TakeManifest::State::stopping;
        manifest_.stopHost = hostTime;
    }
    rewriteManifest();

    const std::optional<CameraFile> camera = finishCamera(hostTime);
    const Result<CaptureFileWriter::Result, CaptureError> result = writer_->finish(hostTime);
    std::optional<EventNormalizer::RawEvents> events;
    {
        const std::scoped_lock lock(eventsMutex_);
        events = std::move(events_);
        events_.reset();
    }
    TakeManifest manifest;
    {
        const std::scoped_lock lock(controlMutex_);
        manifest_.timeline = result ? result->timeline : writer_->currentTimeline();
        manifest = manifest_;
    }
    if (!result) {
        if (result.error().kind == CaptureError::Kind::noFrames) {
            folder_.remove();
        } else {
            TakeRecovery::keepForLater(folder_, std::move(manifest), events);
        }
        state_ = State::finished;
        return result.error().toError();
    }

    const FinishedTake files = finishedTake(*result, camera);
    Result<RecordingOutput> output = TakeRecovery::saveAndRemove(folder_, manifest, events, files);
    state_ = State::finished;
    return output;
}

void RecordingEngine::abort()
{
    if (state_.exchange(State::finished) == State::finished) {
        return;
    }
    std::unique_ptr<CameraFileRecorder> camera;
    {
        const std::scoped_lock lock(controlMutex_);
        camera = std::move(camera_);
    }
    if (camera) {
        camera->cancel();
    }
    writer_->cancel();
    folder_.remove();
}

} // namespace vorlen
