#include "Services/Recorder/RecordingEngineTake.h"

#include "Services/Recording/RecordingSources.h"

#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>
#include <QRunnable>
#include <QThreadPool>

#include <utility>

namespace vorlen {

RecordingEngineTake::RecordingEngineTake(RecordingOptions options, RecordingEngine::Tuning tuning,
                                         std::optional<CaptureSettings> settings)
    : options_(std::move(options)), tuning_(std::move(tuning)), settings_(std::move(settings))
{
}

RecordingEngineTake::~RecordingEngineTake() = default;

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

void RecordingEngineTake::start(std::function<void(Result<void>)> done)
{
    Result<void> outcome;
    Result<std::unique_ptr<RecordingEngine>> created =
        settings_ ? RecordingEngine::create(options_, *settings_, tuning_) : RecordingEngine::create(options_, tuning_);
    if (!created) {
        outcome = created.error();
    } else {
        engine_ = std::shared_ptr<RecordingEngine>(std::move(*created));
        engine_->writer().onFirstFrame = [this, alive = std::weak_ptr<int>(alive_)] {
            // Queued to the main thread by the writer when a Qt application runs.
            if (alive.lock() && onFirstFrame) {
                onFirstFrame();
            }
        };
        // Called on the thread that met the problem: only the weak token is touched there.
        engine_->onProblem = [this, alive = std::weak_ptr<int>(alive_)](const CaptureError& problem) {
            if (problem.kind != CaptureError::Kind::writerFailed) {
                return;
            }
            onMainThread(alive, [this, error = problem.toError()] {
                if (isRunning() && onStreamStopped) {
                    onStreamStopped(error);
                }
            });
        };
        if (startSources) {
            if (const Result<void> sources = startSources(*engine_); !sources) {
                engine_->abort();
                engine_.reset();
                outcome = sources.error();
            }
        }
    }
    // Running only once the answer is given, so the controller never sees a take run that it has not started.
    onMainThread(alive_, [this, done = std::move(done), outcome]() mutable {
        isStarted_ = outcome.has_value() && !isAborted_;
        done(std::move(outcome));
    });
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

void RecordingEngineTake::stop(double hostTime, std::function<void(Result<TakeOutput>)> done)
{
    Q_ASSERT(isRunning());
    isStarted_ = false;
    const QString folder = engine_->workFolder();
    // The engine stays alive on the pool thread until its save has ended, even if this take goes first.
    QThreadPool::globalInstance()->start([this, engine = engine_, hostTime, folder, done = std::move(done),
                                          alive = std::weak_ptr<int>(alive_)]() mutable {
        Result<RecordingOutput> saved = engine->stop(hostTime);
        Result<TakeOutput> outcome =
            saved ? Result<TakeOutput>(TakeOutput{saved->url, saved->writer.duration, int(saved->writer.pixelWidth),
                                                  int(saved->writer.pixelHeight)})
                  : Result<TakeOutput>(saved.error());
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, alive, folder, done = std::move(done), outcome = std::move(outcome)]() mutable {
                if (!alive.lock()) {
                    return;
                }
                if (!outcome && QDir(folder).exists()) {
                    keptFolder_ = folder;
                }
                done(std::move(outcome));
            },
            Qt::QueuedConnection);
    });
}

void RecordingEngineTake::abort()
{
    isAborted_ = true;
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

std::unique_ptr<TakeEngine> RecordingEngineTakeFactory::make(const RecordingOptions& options)
{
    auto take = std::make_unique<RecordingEngineTake>(
        options, tuning, settings ? std::optional<CaptureSettings>(settings()) : std::nullopt);
    take->startSources = startSources;
    return take;
}

} // namespace vorlen
