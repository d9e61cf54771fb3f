#include "Render/CursorTrack.h"

#include "Core/Document/CursorSettings.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace vorlen {
namespace {

constexpr double kHourSeconds = 60 * 60;

// An hour of pointer samples at 60 per second wandering over the frame, a shape change every few seconds.
std::vector<CursorSample> hourOfSamples()
{
    std::vector<CursorSample> samples;
    const int count = int(kHourSeconds * 60);
    samples.reserve(count);
    for (int i = 0; i < count; ++i) {
        const double t = i / 60.0;
        const QString shape = (i / 300) % 2 == 0 ? QStringLiteral("arrow") : QStringLiteral("ibeam");
        samples.push_back(CursorSample{t, 0.5 + 0.4 * std::sin(t * 0.7), 0.5 + 0.4 * std::cos(t * 0.3), shape});
    }
    return samples;
}

// A press every three seconds.
std::vector<ClickEvent> hourOfClicks()
{
    std::vector<ClickEvent> clicks;
    for (double t = 0; t < kHourSeconds; t += 3) {
        clicks.push_back(ClickEvent{t, 0.5, 0.5, 0, true});
        clicks.push_back(ClickEvent{t + 0.1, 0.5, 0.5, 0, false});
    }
    return clicks;
}

const CursorTrack& hourTrack()
{
    static const CursorTrack track(hourOfSamples(), 0.6, ZoomMotion::stable);
    return track;
}

// Frame times of a 60 fps playback spread over the hour, so look-ups do not stay in one cache line.
double frameTime(std::int64_t frame)
{
    return std::fmod(double(frame) * 7.919, kHourSeconds);
}

void BM_BuildHourTrack(benchmark::State& state)
{
    const std::vector<CursorSample> samples = hourOfSamples();
    for (auto _ : state) {
        CursorTrack track(samples, 0.6, ZoomMotion::stable);
        benchmark::DoNotOptimize(track);
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(samples.size()));
}
BENCHMARK(BM_BuildHourTrack)->Unit(benchmark::kMillisecond);

// What one frame asks of the track: the drawn position, the camera's aim, the shape and the idle fade.
void BM_FrameLookups(benchmark::State& state)
{
    const CursorTrack& track = hourTrack();
    CursorSettings settings;
    settings.hideWhenIdle = true;
    std::int64_t frame = 0;
    for (auto _ : state) {
        const double t = frameTime(frame++);
        benchmark::DoNotOptimize(track.position(t, true));
        benchmark::DoNotOptimize(track.cameraPosition(t));
        benchmark::DoNotOptimize(track.shape(t));
        benchmark::DoNotOptimize(track.idleFade(t, settings));
    }
}
BENCHMARK(BM_FrameLookups);

// The idle scan's worst case: a cursor that never moves, 301 look-ups.
void BM_IdleTimeStill(benchmark::State& state)
{
    const CursorTrack still(
        {CursorSample{0, 0.5, 0.5, std::nullopt}, CursorSample{kHourSeconds, 0.5, 0.5, std::nullopt}}, 0.6,
        ZoomMotion::stable);
    std::int64_t frame = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(still.idleTime(frameTime(frame++) + 20));
    }
}
BENCHMARK(BM_IdleTimeStill);

// The per-frame click scan over an hour of presses and releases.
void BM_ActiveClicksHour(benchmark::State& state)
{
    const std::vector<ClickEvent> clicks = hourOfClicks();
    std::int64_t frame = 0;
    for (auto _ : state) {
        const double t = frameTime(frame++);
        benchmark::DoNotOptimize(CursorTrack::activeClicks(clicks, t));
        benchmark::DoNotOptimize(CursorTrack::clickTime(clicks, t));
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(clicks.size()));
}
BENCHMARK(BM_ActiveClicksHour);

} // namespace
} // namespace vorlen
