/*
 * Runs one take on a recording engine, keeping the slow parts, opening devices and saving, on pool
 * threads and all of the take's own state on the main thread. The pool tasks work on copies and
 * shared objects, then queue their answer to the main loop, where a weak token tells whether the
 * take still exists before it is touched. The start's answer installs the engine, so until then
 * the engine calls do nothing and the queries give false or zero. A save's answer can come from
 * the loop or from a caller that waits for it; whichever is first uses up the callback.
 */
#include "Services/Recorder/RecordingEngineTake.h"

#include "Core/Document/RepeatedFrames.h"

#include "Services/Recording/RecordingSources.h"

#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>
#include <QRunnable>
#include <QThreadPool>

#include <utility>

namespace vorlen {

namespace {

// Flattens a saved recording into what the controller needs. TakeOutput is filled by position, so
// the order of these values has to follow its fields. The editor note stays empty unless the
// project carries recording info with both a frame count and repeated frames.
TakeOutput takeOutput(const RecordingOutput& saved)
{
    QStringList warnings;
    for (const CaptureError& problem : saved.writer.captureErrors) {
        warnings.append(problem.errorDescription());
    }
    TakeOutput output{saved.url, saved.writer.duration, int(saved.writer.pixelWidth), int(saved.writer.pixelHeight),
                      warnings,  std::nullopt};
    // What the editor computes from the saved document as it opens.
    if (const std::optional<RecordingInfo>& recording = saved.project.recording;
        recording && recording->frameCount && recording->repeatedFrames) {
        output.editorNote =
            repeatedFramesWarning(*recording->repeatedFrames, *recording->frameCount, recording->frameRate);
    }
    return output;
}

} // namespace

RecordingEngineTake::RecordingEngineTake(RecordingOptions options, RecordingEngine::Tuning tuning,
                                         std::optional<CaptureSettings> settings)
    : options_(std::move(options)), tuning_(std::move(tuning)), settings_(std::move(settings))
{
}

// The flag is shared with the start task, so a start still under way can read it after the take
// has gone. The token ends with the members, which turns queued answers into no-ops.
RecordingEngineTake::~RecordingEngineTake()
{
    startCancelled_->store(true);
}

// Always queued, even when called on the main thread, so `work` never runs inside the caller. The
// token is checked when the work runs, not when it is posted; as takes also end on the main
// thread, one cannot vanish between the check and the call.
void RecordingEngineTake::onMainThread(const std::weak_ptr<int>& alive, std::function<void()> work)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [alive, work = std::move(work)] {
            if (alive.lock()) {
                work();
            }
        },
        Qt::QueuedConnection);
}

// `done` is called on the main thread, once, unless the take is destroyed first. The task captures
// copies of the options, tuning, settings and source wiring because `this` may be gone while it
// runs; `this` is only passed along for use behind the token.
void RecordingEngineTake::start(std::function<void(Result<void>)> done)
{
    // Devices open on a pool thread (a camera takes a second or two): the main thread keeps drawing meanwhile.
    QThreadPool::globalInstance()->start([this, alive = std::weak_ptr<int>(alive_), options = options_,
                                          tuning = tuning_, settings = settings_, startSources = startSources,
                                          cancelled = startCancelled_, done = std::move(done)]() mutable {
        Result<void> outcome;
        std::shared_ptr<RecordingEngine> engine;
        Result<std::unique_ptr<RecordingEngine>> created =
            settings ? RecordingEngine::create(options, *settings, tuning) : RecordingEngine::create(options, tuning);
        if (!created) {
            outcome = created.error();
        } else {
            // Shared from here on, since a stop lets the pool task hold the engine alongside the
            // take.
            engine = std::shared_ptr<RecordingEngine>(std::move(*created));
            // Wired before the sources start, so that a problem or note raised while they open
            // already has somewhere to go.
            wire(this, *engine, alive);
            engine->isStartCancelled = [cancelled] { return cancelled->load(); };
            if (startSources) {
                if (const Result<void> sources = startSources(*engine); !sources) {
                    // A failed start hands over no engine: it is aborted and released here, and
                    // the main thread receives only the error.
                    engine->abort();
                    engine.reset();
                    outcome = sources.error();
                }
            }
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, alive, engine, done = std::move(done), outcome = std::move(outcome)]() mutable {
                if (!alive.lock()) {
                    // The take went while its devices opened: nothing of it is kept.
                    if (engine) {
                        engine->abort();
                    }
                    return;
                }
                engine_ = std::move(engine);
                // An abort() that came while the engine was still being made found nothing to
                // abort, so it is carried out now. `done` is still called afterwards, with
                // isRunning() false.
                if (isAborted_ && engine_) {
                    engine_->abort();
                }
                // Running only once the answer is given, so the controller never sees a take run that it has not
                // started.
                isStarted_ = outcome.has_value() && !isAborted_;
                done(std::move(outcome));
            },
            Qt::QueuedConnection);
    });
}

// Sorts engine problems three ways: little room left goes to onRoomLeft, a failed writer ends the
// take through onStreamStopped, and everything else is a warning with the take going on.
void RecordingEngineTake::wire(RecordingEngineTake* self, RecordingEngine& engine, const std::weak_ptr<int>& alive)
{
    engine.writer().onFirstFrame = [self, alive] {
        // Queued to the main thread by the writer when a Qt application runs.
        if (alive.lock() && self->onFirstFrame) {
            self->onFirstFrame();
        }
    };
    // Called on the thread that met the problem: only the weak token is touched there.
    engine.onProblem = [self, alive](const CaptureError& problem) {
        if (problem.subject == CaptureError::Subject::roomLeft) {
            onMainThread(alive, [self, warning = problem.errorDescription()] {
                if (self->onRoomLeft) {
                    self->onRoomLeft(warning);
                }
            });
            return;
        }
        if (problem.kind != CaptureError::Kind::writerFailed) {
            onMainThread(alive, [self, warning = problem.errorDescription()] {
                if (self->onWarning) {
                    self->onWarning(warning);
                }
            });
            return;
        }
        onMainThread(alive, [self, error = problem.toError()] {
            // Asked on arrival, so a failure that was queued before a stop or an abort no longer
            // ends the take a second time.
            if (self->isRunning() && self->onStreamStopped) {
                self->onStreamStopped(error);
            }
        });
    };
    engine.onStartNote = [self, alive](const QString& note) {
        onMainThread(alive, [self, note] {
            if (self->onStartNote) {
                self->onStartNote(note);
            }
        });
    };
    engine.onStreamStopped = [self, alive](const Error& error) {
        onMainThread(alive, [self, error] {
            if (self->isRunning() && self->onStreamStopped) {
                self->onStreamStopped(error);
            }
        });
    };
}

bool RecordingEngineTake::isRunning() const
{
    return isStarted_ && !isAborted_ && engine_ && engine_->isRunning();
}

bool RecordingEngineTake::isPaused() const
{
    return engine_ && engine_->writer().isPaused();
}

double RecordingEngineTake::elapsed(double hostTime) const
{
    return engine_ ? engine_->writer().elapsed(hostTime) : 0.0;
}

void RecordingEngineTake::pause(double hostTime)
{
    if (engine_) {
        engine_->pause(hostTime);
    }
}

void RecordingEngineTake::resume(double hostTime)
{
    if (engine_) {
        engine_->resume(hostTime);
    }
}

void RecordingEngineTake::markStop(double hostTime)
{
    if (engine_) {
        engine_->writer().markStop(hostTime);
    }
}

void RecordingEngineTake::flag(double hostTime)
{
    if (engine_) {
        engine_->flag(hostTime);
    }
}

// Clearing isStarted_ first makes isRunning() false for the whole save, which silences late stream
// failures. The outcome is owned by the pool task and then by its queued answer; the take keeps
// only a weak reference.
void RecordingEngineTake::stop(double hostTime, std::function<void(Result<TakeOutput>)> done)
{
    Q_ASSERT(isRunning());
    isStarted_ = false;
    stopFolder_ = engine_->workFolder();
    auto outcome = std::make_shared<StopOutcome>();
    outcome->done = std::move(done);
    stopOutcome_ = outcome;
    // The engine stays alive on the pool thread until its save has ended, even if this take goes first.
    QThreadPool::globalInstance()->start(
        [this, engine = engine_, hostTime, outcome = std::move(outcome), alive = std::weak_ptr<int>(alive_)] {
            Result<RecordingOutput> saved = engine->stop(hostTime);
            {
                // The lock covers just the result, the one field both threads use; `done` is left
                // to the main thread.
                const std::scoped_lock lock(outcome->mutex);
                outcome->result = saved ? Result<TakeOutput>(takeOutput(*saved)) : Result<TakeOutput>(saved.error());
            }
            outcome->ready.notify_all();
            onMainThread(alive, [this, outcome] { answerStop(*outcome); });
        });
}

// Returns false when no stop is waiting for its answer. Otherwise blocks until the save has ended
// and calls `done` before returning; the answer queued by the pool task then finds `done` empty
// and does nothing.
bool RecordingEngineTake::awaitStop()
{
    const std::shared_ptr<StopOutcome> outcome = stopOutcome_.lock();
    if (!outcome || !outcome->done) {
        return false;
    }
    answerStop(*outcome);
    return true;
}

void RecordingEngineTake::answerStop(StopOutcome& outcome)
{
    if (!outcome.done) {
        return;
    }
    std::unique_lock lock(outcome.mutex);
    outcome.ready.wait(lock, [&outcome] { return outcome.result.has_value(); });
    Result<TakeOutput> result = std::move(*outcome.result);
    lock.unlock();
    // Recorded before `done` runs, so the callback can already read keptWorkFolder(). A failed
    // save whose folder no longer exists reports none.
    if (!result && QDir(stopFolder_).exists()) {
        keptFolder_ = stopFolder_;
    }
    // Emptied before the call, so a nested answer cannot call it twice. No member is touched after
    // this, because the callback may release the take.
    std::exchange(outcome.done, {})(std::move(result));
}

// Works at any stage: the flags reach a start still on its pool thread, and an engine already
// installed is aborted directly.
void RecordingEngineTake::abort()
{
    isAborted_ = true;
    startCancelled_->store(true);
    if (engine_) {
        engine_->abort();
    }
}

std::unique_ptr<RecordingEngineTakeFactory> RecordingEngineTakeFactory::forThisDesktop()
{
    auto factory = std::make_unique<RecordingEngineTakeFactory>();
    factory->settings = [] { return CaptureSettings::read(); };
    factory->startSources = [](RecordingEngine& engine) { return engine.start(RecordingSources::current()); };
    return factory;
}

// Settings are read anew for each take, so a change applies from the next one; without a reader
// the engine is created without explicit settings.
std::unique_ptr<TakeEngine> RecordingEngineTakeFactory::make(const RecordingOptions& options)
{
    auto take = std::make_unique<RecordingEngineTake>(
        options, tuning, settings ? std::optional<CaptureSettings>(settings()) : std::nullopt);
    take->startSources = startSources;
    return take;
}

} // namespace vorlen
