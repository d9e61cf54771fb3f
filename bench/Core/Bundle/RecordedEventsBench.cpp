/*
 * Times decoding and encoding of an hour of synthetic recorded events. Both benchmarks build the
 * same deterministic events before their loop, so generating them is not measured.
 */
#include "Core/Bundle/RecordedEvents.h"

#include <benchmark/benchmark.h>

namespace vorlen {
namespace {

// An hour of pointer samples at 60 per second, with a click and a key every few seconds.
RecordingEvents hourOfEvents()
{
    RecordingEvents events;
    // 216,000 samples, reserved at once so that the cursor list does not reallocate while it
    // fills.
    const int samples = 60 * 60 * 60;
    events.cursor.reserve(samples);
    for (int i = 0; i < samples; ++i) {
        const double t = RecordingEvents::roundedToFourDecimals(i / 60.0);
        // The two periods share no factor, so an x and y pair would recur only after 997 × 331 =
        // 330,007 samples, beyond the hour. Every fiftieth sample names a cursor; the others leave
        // it unset.
        events.cursor.push_back(
            CursorSample{t, RecordingEvents::roundedToFourDecimals((i % 997) / 997.0),
                         RecordingEvents::roundedToFourDecimals((i % 331) / 331.0),
                         i % 50 == 0 ? std::optional<QString>(QStringLiteral("arrow")) : std::nullopt});
        // 180 samples are 3 s, which gives 1,200 clicks and 1,200 keys.
        if (i % 180 == 0) {
            events.clicks.push_back(ClickEvent{t, 0.5, 0.5, 0, true});
            events.keys.push_back(KeyEvent{t, 0, QStringLiteral("a"), 0, true});
        }
    }
    return events;
}

void BM_DecodeHourOfEvents(benchmark::State& state)
{
    const QByteArray bytes = *hourOfEvents().encode();
    for (auto _ : state) {
        auto events = RecordingEvents::decode(bytes);
        benchmark::DoNotOptimize(events);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_DecodeHourOfEvents)->Unit(benchmark::kMillisecond);

void BM_EncodeHourOfEvents(benchmark::State& state)
{
    const RecordingEvents events = hourOfEvents();
    for (auto _ : state) {
        auto bytes = events.encode();
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_EncodeHourOfEvents)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vorlen
