/*
 * Times reading and writing one JSON document in its indented and compact forms. The four
 * benchmarks share a single document, built on first use before a timed loop starts. The parsing
 * ones serialise it once up front and time only the parse; the writing ones time the serialisation
 * itself. Each rate counts the bytes of its own form, so the same values weigh differently in the
 * two.
 */
#include "Base/JSONValue.h"

#include <benchmark/benchmark.h>

namespace vorlen {
namespace {

// About 1 MB of pretty text shaped like a project document: records with ids, times, text, flags and
// nested number lists.
JSONValue makeDocument()
{
    JSONValue::Array clips;
    for (int index = 0; index < 750; ++index) {
        JSONValue::Array track;
        for (int key = 0; key < 6; ++key) {
            // Clip 2 has keys from 0.5 to 0.6665, so a clip's last key falls before the next
            // clip's first.
            track.push_back(JSONValue::object(
                {{"t", index * 0.25 + key * 0.0333},
                 {"rect", JSONValue::object(
                              {{"x", 0.125}, {"y", 0.5 + key}, {"width", 0.3333333333333333}, {"height", -10}})}}));
        }
        // The index is padded to twelve digits, so clip 7's id ends in 000000000007 and ids keep
        // one length. The label adds non-ASCII text, quotes and a tab, which make the string code
        // handle escapes.
        clips.push_back(JSONValue::object({
            {"id", QStringLiteral("6BA7B810-9DAD-11D1-80B4-%1").arg(index, 12, 10, QChar('0'))},
            {"sourceStart", index * 1.5},
            {"sourceEnd", index * 1.5 + 1.25},
            {"speed", 1},
            {"muted", index % 3 == 0},
            {"label", QString::fromUtf8("Séquence n°%1 \"take\"\t— ok").arg(index)},
            {"track", JSONValue(std::move(track))},
            {"note", JSONValue()},
        }));
    }
    return JSONValue::object({{"version", 1}, {"name", "Benchmark"}, {"clips", JSONValue(std::move(clips))}});
}

const JSONValue& document()
{
    // Built by the first caller only; later calls return the same object, so callers must not
    // depend on changing it.
    static const JSONValue value = makeDocument();
    return value;
}

void parsePretty(benchmark::State& state)
{
    const QByteArray text = document().pretty();
    for (auto _ : state) {
        Result<JSONValue> value = JSONValue::parse(text);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * text.size());
    state.counters["documentBytes"] = static_cast<double>(text.size());
}
BENCHMARK(parsePretty)->Unit(benchmark::kMillisecond);

void parseCompact(benchmark::State& state)
{
    const QByteArray text = document().compact();
    for (auto _ : state) {
        Result<JSONValue> value = JSONValue::parse(text);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * text.size());
}
BENCHMARK(parseCompact)->Unit(benchmark::kMillisecond);

void writePretty(benchmark::State& state)
{
    const JSONValue& value = document();
    // Set inside the loop because the length is known only once the text is written.
    qsizetype size = 0;
    for (auto _ : state) {
        QByteArray text = value.pretty();
        size = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size);
}
BENCHMARK(writePretty)->Unit(benchmark::kMillisecond);

void writeCompact(benchmark::State& state)
{
    const JSONValue& value = document();
    qsizetype size = 0;
    for (auto _ : state) {
        QByteArray text = value.compact();
        size = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size);
}
BENCHMARK(writeCompact)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vorlen
