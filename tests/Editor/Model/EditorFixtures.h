#pragma once

// Stand-ins for the editor model's outside world: a virtual clock, a player that records what it is told, scripted
// dialogs, and slow services that answer at once (or when a test lets them), plus a bundle folder to open.

#include "Core/Bundle/ProjectBundle.h"
#include "Core/ScopedPrefsFile.h"
#include "Editor/Model/EditorModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace vorlen::editor_fixtures {

// Time moves only when the test says so; due actions run in time order inside advance().
class VirtualClock final : public EditorClock {
public:
    double now() const override { return now_; }
    TimerID after(double seconds, std::function<void()> action) override
    {
        const TimerID id = nextID_++;
        timers_.emplace(std::make_pair(now_ + std::max(seconds, 0.0), id), std::move(action));
        return id;
    }
    void cancel(TimerID id) override
    {
        for (auto it = timers_.begin(); it != timers_.end(); ++it) {
            if (it->first.second == id) {
                timers_.erase(it);
                return;
            }
        }
    }
    void advance(double seconds)
    {
        const double until = now_ + seconds;
        while (!timers_.empty() && timers_.begin()->first.first <= until + 1e-12) {
            auto first = timers_.begin();
            now_ = std::max(now_, first->first.first);
            std::function<void()> action = std::move(first->second);
            timers_.erase(first);
            action();
        }
        now_ = until;
    }
    std::size_t pending() const { return timers_.size(); }

private:
    double now_ = 1000.0;
    TimerID nextID_ = 1;
    std::map<std::pair<double, TimerID>, std::function<void()>> timers_;
};

// Records the transport calls; seeks complete on the next turn of the event loop.
class FakePlayer final : public EditorPlayer {
public:
    void replaceCurrentItem(Item item) override
    {
        item_ = std::move(item);
        ++replacements;
    }
    bool hasCurrentItem() const override { return item_.has_value(); }
    void setPitchAlgorithm(PitchAlgorithm algorithm) override
    {
        if (item_) {
            item_->pitchAlgorithm = algorithm;
        }
    }
    void playImmediately(float rate) override
    {
        playRates.push_back(rate);
        report(Status::playing);
    }
    void pause() override
    {
        ++pauses;
        report(Status::paused);
    }
    void setRate(float rate) override { rates.push_back(rate); }
    void setDefaultRate(float rate) override { defaultRate = rate; }
    void setMuted(bool on) override { muted = on; }
    void setVolume(float newVolume) override { volumes.push_back(newVolume); }
    float volume() const override { return volumes.empty() ? 1.0f : volumes.back(); }
    void seek(double seconds, double tolerance, std::function<void(bool)> completion) override
    {
        seeks.push_back({seconds, tolerance});
        if (completion) {
            QTimer::singleShot(0, [completion = std::move(completion)] { completion(true); });
        }
    }
    void refreshFrame() override { ++frameRefreshes; }
    void setObservers(std::function<void(double)> periodic, std::function<void(Status)> status) override
    {
        periodic_ = std::move(periodic);
        status_ = std::move(status);
        status_(Status::paused);
    }

    // The player's side.
    void report(Status status)
    {
        if (status_) {
            status_(status);
        }
    }
    void tick(double seconds)
    {
        if (periodic_) {
            periodic_(seconds);
        }
    }
    const std::optional<Item>& item() const { return item_; }

    struct Seek {
        double seconds;
        double tolerance;
    };
    std::vector<Seek> seeks;
    std::vector<float> playRates;
    std::vector<float> rates;
    float defaultRate = 1;
    bool muted = false;
    // Every volume set, in order.
    std::vector<float> volumes;
    int pauses = 0;
    int replacements = 0;
    int frameRefreshes = 0;

private:
    std::optional<Item> item_;
    std::function<void(double)> periodic_;
    std::function<void(Status)> status_;
};

// Answers from a script; records what was asked.
class ScriptedDialogs final : public EditorDialogs {
public:
    bool confirm(const QString& message, const QString&, const QString&) override
    {
        asked.push_back(message);
        return confirmAnswer;
    }
    void alert(const QString& message, const QString& informative) override
    {
        alerts.push_back(message + QStringLiteral(" | ") + informative);
    }
    std::optional<QString> askText(const QString& message, const QString&, const QString&,
                                   const QString& acceptLabel) override
    {
        asked.push_back(message);
        acceptLabels.push_back(acceptLabel);
        return textAnswer;
    }
    std::optional<QStringList> chooseFiles(const QString&, const QStringList&, bool) override { return files; }
    std::optional<QString> chooseFolder(const QString&, const QString& acceptLabel, const QString& startFolder) override
    {
        acceptLabels.push_back(acceptLabel);
        folderStarts.push_back(startFolder);
        return folder;
    }
    std::optional<QString> chooseSaveFile(const QString&, const QString&, const QStringList& filters) override
    {
        saveFilters.push_back(filters);
        return saveFile;
    }

    bool confirmAnswer = true;
    std::optional<QString> textAnswer;
    std::optional<QStringList> files;
    std::optional<QString> folder;
    std::optional<QString> saveFile;
    std::vector<QString> asked;
    std::vector<QString> alerts;
    // The buttons of the text questions and folder choices, the start folders and the save panels' filters.
    std::vector<QString> acceptLabels;
    std::vector<QString> folderStarts;
    std::vector<QStringList> saveFilters;
};

// A composition builder that makes an empty composition of the project's length (and fails for a project whose
// name begins with "fail"), optionally held at a gate so a test can finish builds in the order it chooses.
// Thread-safe.
class FakeBuilder {
public:
    struct Call {
        Project project;
        QSizeF renderSize;
    };

    FakeBuilder() = default;
    FakeBuilder(const FakeBuilder&) = delete;
    FakeBuilder& operator=(const FakeBuilder&) = delete;
    // A build still held when the test ends (one the model started on its own) is let go and waited for, so no
    // worker is left waiting on a destroyed gate.
    ~FakeBuilder()
    {
        std::unique_lock lock(mutex_);
        held_ = false;
        changed_.notify_all();
        changed_.wait(lock, [&] { return inside_ == 0; });
    }

    std::function<Result<Composition>(const Project&, const QString&, std::shared_ptr<RenderContext>, QSizeF)>
    function()
    {
        return [this](const Project& project, const QString&, std::shared_ptr<RenderContext> context,
                      QSizeF size) -> Result<Composition> {
            std::unique_lock lock(mutex_);
            const int index = static_cast<int>(calls_.size());
            calls_.push_back({project, size});
            ++inside_;
            changed_.notify_all();
            changed_.wait(lock, [&] { return !held_ || released_.contains(index); });
            Result<Composition> result = build(project, std::move(context), size);
            --inside_;
            changed_.notify_all();
            return result;
        };
    }
    int calls() const
    {
        std::scoped_lock lock(mutex_);
        return static_cast<int>(calls_.size());
    }
    // Builds under way (held or building).
    int inside() const
    {
        std::scoped_lock lock(mutex_);
        return inside_;
    }
    Call call(int index) const
    {
        std::scoped_lock lock(mutex_);
        return calls_.at(static_cast<std::size_t>(index));
    }
    // Builds wait until released one by one.
    void hold()
    {
        std::scoped_lock lock(mutex_);
        held_ = true;
    }
    void release(int index)
    {
        std::scoped_lock lock(mutex_);
        released_[index] = true;
        changed_.notify_all();
    }
    void failWith(std::optional<Error> error)
    {
        std::scoped_lock lock(mutex_);
        failure_ = std::move(error);
    }

private:
    // Called with mutex_ held.
    Result<Composition> build(const Project& project, std::shared_ptr<RenderContext> context, QSizeF size) const
    {
        if (failure_) {
            return *failure_;
        }
        if (project.name.startsWith(QStringLiteral("fail"))) {
            return Error::make(Error::Code::media, QStringLiteral("Build failed for %1").arg(project.name));
        }
        if (!project.recording) {
            return Error::make(Error::Code::notFound, QStringLiteral("Project has no recording"));
        }
        Composition composition;
        composition.duration = ticksFromSeconds(project.duration());
        composition.renderSize = size.toSize();
        composition.context = std::move(context);
        return composition;
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Call> calls_;
    int inside_ = 0; // builds under way
    bool held_ = false;
    std::map<int, bool> released_;
    std::optional<Error> failure_;
};

// Runs the event loop until `done` holds, at most `seconds` of wall time.
inline bool waitUntil(const std::function<bool()>& done, double seconds = 20)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > seconds * 1000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// A project of `seconds` in one recording clip over a 1920 × 1080 take without events.
inline Project recordedProject(double seconds = 10)
{
    Project project(QStringLiteral("Editor fixture"));
    RecordingInfo recording(1920, 1080, QRectF(0, 0, 960, 540), seconds);
    recording.eventsFile.reset();
    project.recording = recording;
    project.clips.push_back(Clip(0, seconds, RecordingSource{}));
    project.autoZoom.enabled = false;
    return project;
}

// A bundle folder holding `project` as project.json, and a model over it with fakes.
class EditorHarness {
public:
    explicit EditorHarness(const Project& project = recordedProject(), bool headless = false)
    {
        bundle = folder.filePath(QStringLiteral("Fixture.vorlen"));
        QDir().mkpath(bundle);
        EXPECT_TRUE(ProjectBundle::save(project, bundle).has_value());
        headless_ = headless;
    }

    ~EditorHarness()
    {
        model.reset();
        settle();
    }
    EditorHarness(const EditorHarness&) = delete;
    EditorHarness& operator=(const EditorHarness&) = delete;

    EditorEnvironment environment()
    {
        EditorEnvironment environment;
        environment.player = player;
        environment.dialogs = dialogs;
        environment.clock = clock;
        environment.isHeadless = headless_;
        environment.buildComposition = builder.function();
        environment.renderFrame = [](std::shared_ptr<const Composition>, double seconds) -> std::optional<QImage> {
            QImage frame(8, 8, QImage::Format_ARGB32_Premultiplied);
            frame.fill(QColor::fromRgbF(0, 0, std::min(seconds / 10.0, 1.0)));
            return frame;
        };
        environment.loadWaveform = [this](const std::optional<QString>&, const std::optional<QString>&,
                                          const QString&) { return waveform; };
        environment.makeFilmstrip = [](const QString&, double, const QString&, int) {
            return std::vector<ThumbnailStrip::Frame>{};
        };
        environment.makeShieldThumbnails = [this](const Project&, const QString&,
                                                  const std::vector<ShieldThumbnails::Request>& requests) {
            ++shieldLoads;
            std::map<QUuid, ShieldThumbnail> pictures;
            for (const auto& request : requests) {
                pictures[request.overlayID] = ShieldThumbnail{QImage(4, 4, QImage::Format_RGB32), QImage()};
            }
            return pictures;
        };
        environment.mediaDuration = mediaDuration;
        environment.scanSecrets = scanSecrets;
        return environment;
    }

    // Opens the bundle and waits for the first build to reach the player (when the project can be built).
    EditorModel& open()
    {
        auto opening = EditorModel::load(bundle);
        EXPECT_TRUE(opening.has_value()) << (opening ? "" : opening.error().message.toStdString());
        model = std::make_shared<EditorModel>(std::move(opening).value(), environment());
        settle();
        return *model;
    }

    // Lets queued background results arrive: waits until the builder has answered every call.
    void settle()
    {
        waitUntil([this] {
            return QThreadPool::globalInstance()->activeThreadCount() == 0 &&
                   (!model || model->backgroundJobsForTesting() == 0);
        });
        for (int turn = 0; turn < 5; ++turn) {
            QCoreApplication::processEvents();
        }
    }

    QByteArray fileBytes() const
    {
        QFile file(ProjectBundle::projectFilePath(bundle));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    ScopedPrefsFile prefs;
    QTemporaryDir folder;
    QString bundle;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<FakePlayer> player = std::make_shared<FakePlayer>();
    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
    FakeBuilder builder;
    std::optional<Waveform> waveform;
    std::atomic<int> shieldLoads{0};
    // Unset: the real measuring and no scanner.
    std::function<Result<double>(const QString&)> mediaDuration;
    std::function<Result<SecretScanResult>(const Project&, const QString&, const SecretScanOptions&,
                                           const SecretScanner::Progress&, const std::atomic<bool>*)>
        scanSecrets;
    std::shared_ptr<EditorModel> model;

private:
    bool headless_ = false;
};

} // namespace vorlen::editor_fixtures
