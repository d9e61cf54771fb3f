#pragma once

#include "Services/Recorder/TakeEngine.h"
#include "Services/Recording/RecordingEngine.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace vorlen {

// The recorder controller's take engine over the recording engine. start() makes the engine with its work folder
// and then runs `startSources`, which attaches the capture sources that feed it, both on a pool thread so the main
// thread never waits for a device; the take counts as running once that answered, without waiting for a first
// frame. stop() saves on a pool thread and answers on the main thread, from its loop or from awaitStop().
// abort() while the engine starts gives up its wait on the desktop at once.
// A failure of the screen movie while recording (the disk full, the encoder broken) ends the take as a stream
// that stopped, so the user gets the error while the work folder is kept.
// Thread: main thread only; needs a Qt application for the answers.
class RecordingEngineTake final : public TakeEngine {
public:
    explicit RecordingEngineTake(RecordingOptions options, RecordingEngine::Tuning tuning = {},
                                 std::optional<CaptureSettings> settings = std::nullopt);
    ~RecordingEngineTake() override;
    RecordingEngineTake(const RecordingEngineTake&) = delete;
    RecordingEngineTake& operator=(const RecordingEngineTake&) = delete;

    // Attaches the sources to a new engine, on a pool thread; a failure ends the start with that error and throws
    // the take away.
    std::function<Result<void>(RecordingEngine& engine)> startSources;

    const RecordingOptions& options() const override { return options_; }
    void start(std::function<void(Result<void>)> done) override;
    bool isRunning() const override;
    bool isPaused() const override;
    double elapsed(double hostTime) const override;
    void pause(double hostTime) override;
    void resume(double hostTime) override;
    void markStop(double hostTime) override;
    void flag(double hostTime) override;
    void stop(double hostTime, std::function<void(Result<TakeOutput>)> done) override;
    bool awaitStop() override;
    void abort() override;
    std::optional<QString> keptWorkFolder() const override { return keptFolder_; }

    // The engine once start() has made it; null before and after a failed start.
    RecordingEngine* engine() { return engine_.get(); }

private:
    // Runs `work` on the main thread unless the take behind `alive` is gone by then. Any thread.
    static void onMainThread(const std::weak_ptr<int>& alive, std::function<void()> work);
    // Joins the engine's callbacks to the take's, each answered on the main thread while the take behind `alive`
    // lives. Any thread, before the engine starts.
    static void wire(RecordingEngineTake* self, RecordingEngine& engine, const std::weak_ptr<int>& alive);

    // A save under way: its outcome, filled on its pool thread, and the stop's `done`, which whoever answers first
    // on the main thread (the loop or awaitStop()) calls with it.
    struct StopOutcome {
        std::mutex mutex;
        std::condition_variable ready;
        std::optional<Result<TakeOutput>> result;     // guarded by mutex
        std::function<void(Result<TakeOutput>)> done; // main thread; empty once answered
    };
    // Waits for the outcome and gives it to `done`, unless the stop has been answered already.
    void answerStop(StopOutcome& outcome);

    const RecordingOptions options_;
    const RecordingEngine::Tuning tuning_;
    const std::optional<CaptureSettings> settings_;
    std::shared_ptr<RecordingEngine> engine_;
    bool isStarted_ = false;
    bool isAborted_ = false;
    std::optional<QString> keptFolder_;
    // Held by the save and its answer, not by the take: `done` may hold what holds the take.
    std::weak_ptr<StopOutcome> stopOutcome_;
    QString stopFolder_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    // Set by abort() while the engine starts on its pool thread, which gives up a wait on the desktop at once.
    std::shared_ptr<std::atomic<bool>> startCancelled_ = std::make_shared<std::atomic<bool>>(false);
};

// Makes a RecordingEngineTake per take, handing each the same source wiring.
class RecordingEngineTakeFactory final : public TakeEngineFactory {
public:
    // Takes of this desktop: the user's capture settings read once per take, and the X11, PulseAudio and camera
    // sources started by the engine.
    static std::unique_ptr<RecordingEngineTakeFactory> forThisDesktop();

    std::function<Result<void>(RecordingEngine& engine)> startSources;
    RecordingEngine::Tuning tuning;
    // Read for each take when set; the settings' defaults otherwise.
    std::function<CaptureSettings()> settings;

    std::unique_ptr<TakeEngine> make(const RecordingOptions& options) override;
};

} // namespace vorlen
