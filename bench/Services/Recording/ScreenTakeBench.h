#pragma once

#include "Platform/Capture/ScreenSource.h"
#include "Platform/Process/HostClock.h"
#include "Services/Recording/CaptureFileWriter.h"
#include "Services/Recording/ScreenCaptureSession.h"

#include <QCoreApplication>
#include <QSize>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <sys/resource.h>

namespace vorlen::bench {

// CPU seconds (user and system) this process has used so far.
inline double ownCPUSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The Qt application object the screen cast portal's D-Bus calls need; made once, unless another benchmark of this
// program made one already.
inline void screenTakeApplication()
{
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "vorlen_services_bench";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
}

// A screen source that shows each picture to `watch`, on the source's thread, before handing it on.
class WatchedScreenSource final : public ScreenSource {
public:
    WatchedScreenSource(std::unique_ptr<ScreenSource> source, std::function<void(const ScreenFrame&)> watch)
        : source_(std::move(source)), watch_(std::move(watch))
    {
    }
    Result<void> start(const ScreenSourceRequest& request, FrameHandler onFrame, StopHandler onStop) override
    {
        return source_->start(
            request,
            [this, onFrame = std::move(onFrame)](const ScreenFrame& frame) {
                watch_(frame);
                onFrame(frame);
            },
            std::move(onStop));
    }
    void stop() override { source_->stop(); }
    ScreenSourceCounters counters() const override { return source_->counters(); }

private:
    std::unique_ptr<ScreenSource> source_;
    std::function<void(const ScreenFrame&)> watch_;
};

// A clock the screen shows (`read` from a picture), advancing every `stepMs`, on an output of `outputRate` Hz.
struct ScreenClock {
    std::function<std::optional<int>(const QImage& picture)> read;
    int stepMs = 16;
    int outputRate = 60;
};

// A take of `source` (pictures of `pictureSize`) for `seconds` through the recording engine's capture session into the
// take's writer with its default codec and no audio, as a take hands its frames on. Reports: droppedPercent (slots
// lost: grabs too late plus frames the encoder could not take at once), the CPU of this process in cores (and of the
// display server when `serverCPUSeconds` reads it), the time from the start request to the first frame written, the
// mean time to take one new picture, how the cursor reached the picture, and (where the source counts them) the
// pictures the desktop handed over (arrived) beside those the take kept (newPictures). With a `clock` on the screen
// also the share of its output's new pictures the movie kept (keptPercent) and its longest freeze in milliseconds
// (longestGapMs).
inline void screenTake(benchmark::State& state, std::unique_ptr<ScreenSource> source,
                       const ScreenSourceRequest& request, QSize pictureSize, double seconds,
                       const std::function<double()>& serverCPUSeconds = {}, const ScreenClock& clock = {})
{
    QTemporaryDir folder;
    CaptureFileWriter::Options writerOptions;
    writerOptions.folder = folder.filePath(QStringLiteral("take"));
    writerOptions.frameRate = request.frameRate;
    writerOptions.systemAudio = false;
    writerOptions.constantFrameRate = true;
    CaptureFileWriter writer(writerOptions);
    std::atomic<double> firstFrameHost{0};
    // Noted on the writing thread: onFirstFrame would wait for an event loop that the sleeping benchmark never runs.
    std::vector<int> clockSteps;
    writer.frameTap = [&firstFrameHost, &clock, &clockSteps](std::int64_t, const QImage& image) {
        double none = 0;
        firstFrameHost.compare_exchange_strong(none, hostTimeNow());
        if (clock.read) {
            if (const std::optional<int> step = clock.read(image)) {
                clockSteps.push_back(*step);
            }
        }
    };
    ScreenCaptureSession session(writer);
    // As the recording engine does once the take's size is planned: the encoder opens while the source starts.
    writer.prepareVideo(pictureSize);
    const double cpuStart = ownCPUSeconds();
    const double serverStart = serverCPUSeconds ? serverCPUSeconds() : 0;
    const double startHost = hostTimeNow();
    if (const Result<void> started = session.startScreen(std::move(source), request); !started) {
        state.SkipWithError(started.error().message.toStdString().c_str());
        return;
    }
    sleepUntilHostTime(startHost + seconds);
    session.stop();
    const auto result = writer.finish(hostTimeNow());
    const double wall = hostTimeNow() - startHost;
    if (!result) {
        state.SkipWithError(result.error().errorDescription().toStdString().c_str());
        return;
    }
    const ScreenSourceCounters counters = session.screenCounters();
    const double slotCount = result->duration * request.frameRate;
    const double lost = double(counters.missedSlots + result->stats.encoderBusyDrops);
    state.counters["droppedPercent"] = 100.0 * lost / slotCount;
    state.counters["missedSlots"] = double(counters.missedSlots);
    state.counters["encoderBusyDrops"] = double(result->stats.encoderBusyDrops);
    state.counters["duplicated"] = double(result->stats.duplicatedFrames);
    state.counters["newPictures"] = double(counters.complete);
    if (counters.arrived > 0) {
        state.counters["arrived"] = double(counters.arrived);
    }
    state.counters["frames"] = double(result->frameCount);
    state.counters["cores"] = (ownCPUSeconds() - cpuStart) / wall;
    if (serverCPUSeconds) {
        state.counters["serverCores"] = (serverCPUSeconds() - serverStart) / wall;
    }
    state.counters["startToFirstFrameMs"] = (firstFrameHost.load() - startHost) * 1000.0;
    state.counters["grabMs"] = counters.complete > 0 ? counters.grabSeconds * 1000.0 / double(counters.complete) : 0;
    if (clock.read && !clockSteps.empty()) {
        int longestGap = 0;
        for (std::size_t i = 1; i < clockSteps.size(); ++i) {
            longestGap = std::max(longestGap, clockSteps[i] - clockSteps[i - 1]);
        }
        const double spanSeconds = double(clockSteps.back() - clockSteps.front()) * clock.stepMs / 1000.0;
        const double outputPictures = spanSeconds * clock.outputRate + 1;
        clockSteps.erase(std::unique(clockSteps.begin(), clockSteps.end()), clockSteps.end());
        state.counters["keptPercent"] = 100.0 * std::min(1.0, double(clockSteps.size()) / outputPictures);
        state.counters["longestGapMs"] = double(longestGap * clock.stepMs);
    }
    state.SetLabel("cursor " + counters.cursor.toStdString());
}

} // namespace vorlen::bench
