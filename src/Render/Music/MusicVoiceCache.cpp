/*
 * Keeps each voice under a text key that names its kind and parameters, and synthesises it at the
 * first request. For a parallel render the arrangement runs twice: after beginPlanning() the
 * requests only collect keys and recipes, synthesisePlanned() fills them across the cores, and the
 * second run finds them ready. Drum turns are part of the keys, so both runs must make the same
 * calls in the same order. The key also seeds the random voices, which makes their sound
 * independent of when and on which thread they are made.
 */
#include "Render/Music/MusicGenerator.h"

#include "Render/Music/MusicSamples.h"
#include "Render/Music/ParallelWork.h"
#include "Render/Music/StableHash.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace vorlen {

namespace {

// Keys seed the random voices, so their text must not depend on the locale: "%.2f" with a point everywhere.
std::string twoDecimals(double value)
{
    // 0.5 becomes "0.50". A number too long for the 64 characters makes to_chars report an error
    // and gives "nan".
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
    return result.ec == std::errc() ? std::string(text, result.ptr) : std::string("nan");
}

// A value truncated toward zero, in plain decimal (saturating; NaN as 0).
std::string integerText(double value)
{
    std::int64_t integer = 0;
    // The largest int64 rounds up to 2^63 as a double, so >= also catches 2^63 itself, which the
    // cast below could not represent. NaN fails both comparisons and leaves 0.
    if (value >= static_cast<double>(std::numeric_limits<std::int64_t>::max())) {
        integer = std::numeric_limits<std::int64_t>::max();
    } else if (value <= static_cast<double>(std::numeric_limits<std::int64_t>::min())) {
        integer = std::numeric_limits<std::int64_t>::min();
    } else if (!std::isnan(value)) {
        integer = static_cast<std::int64_t>(value);
    }
    return std::to_string(integer);
}

std::string boolText(bool value)
{
    return value ? "true" : "false";
}

// Any change to the text of a key, even to its separators, changes the seed and with it the sound
// of that voice.
SeededRNG keyGenerator(const std::string& key)
{
    return SeededRNG(static_cast<std::uint64_t>(hashValueStable(std::string_view(key))));
}

constexpr double kEPianoNoteSeconds = 3.2;
constexpr std::size_t kEPianoFade = 2400;

} // namespace

// Returns the voice held under `key`, or makes it with `make`. Map entries do not move when the
// table grows and a filled vector is not changed again, so the returned spans stay valid while
// others are added. An empty span handed out while planning does not fill later: the voice has to
// be asked for again.
template <class Make> std::span<const float> MusicGenerator::VoiceCache::voice(const std::string& key, Make make)
{
    auto found = voices_.find(key);
    if (found != voices_.end()) {
        return found->second;
    }
    if (planning_) {
        // An empty entry marks the key as noted; synthesisePlanned() fills it.
        const auto [entry, isNew] = voices_.try_emplace(key);
        // A repeated request while planning already ends at the lookup above, with the empty
        // entry, so a key enters planned_ once.
        if (isNew) {
            planned_.emplace_back(key, std::move(make));
        }
        return {};
    }
    return voices_.emplace(key, make()).first->second;
}

void MusicGenerator::VoiceCache::beginPlanning()
{
    planning_ = true;
}

void MusicGenerator::VoiceCache::synthesisePlanned()
{
    // Each voice has its own generator seeded from its key, so the order and threads they are made on do not
    // change a sample.
    music::forEachIndex(planned_.size(), [this](std::size_t index) {
        auto& [key, make] = planned_[index];
        std::vector<float> samples = make();
        // The entries were all created while planning, so the threads only look up and never
        // insert, which could rehash the map. Each key was noted once, so no two threads write the
        // same vector.
        voices_.find(key)->second = std::move(samples);
    });
    planned_.clear();
    // The second run must start again at turn 0. Without this, four snares in the planning run
    // would make the next one ask for rendering 1 instead of 0.
    turns_.clear();
    planning_ = false;
}

// Counts the calls for each name separately and gives 0, 1, 2, 0, 1 and so on. It must run on
// every request, held or not, or the cycle would stall.
int MusicGenerator::VoiceCache::take(const std::string& name)
{
    const auto found = turns_.find(name);
    const int n = (found == turns_.end() ? -1 : found->second) + 1;
    turns_[name] = n;
    return n % 3;
}

std::span<const float> MusicGenerator::VoiceCache::kick()
{
    // Kick and boom use no generator, so one rendering serves every request and no turn is taken.
    return voice("kick", [] { return MusicGenerator::kick(); });
}

std::span<const float> MusicGenerator::VoiceCache::boom()
{
    return voice("boom", [] { return MusicGenerator::boom(); });
}

std::span<const float> MusicGenerator::VoiceCache::snare(bool brush)
{
    const std::string name = "sn" + boolText(brush);
    const std::string key = name + std::to_string(take(name));
    // Captures by value, since a planned recipe runs after this call has returned. The generator
    // is created inside it, so it starts from the key's seed whenever that happens.
    return voice(key, [=] {
        SeededRNG rng = keyGenerator(key);
        return MusicGenerator::snare(rng, brush);
    });
}

std::span<const float> MusicGenerator::VoiceCache::hat(bool open)
{
    const std::string name = "hat" + boolText(open);
    const std::string key = name + std::to_string(take(name));
    return voice(key, [=] {
        SeededRNG rng = keyGenerator(key);
        return MusicGenerator::hat(open, rng);
    });
}

std::span<const float> MusicGenerator::VoiceCache::clap()
{
    const std::string key = "cl" + std::to_string(take("cl"));
    return voice(key, [=] {
        SeededRNG rng = keyGenerator(key);
        return MusicGenerator::clap(rng);
    });
}

std::span<const float> MusicGenerator::VoiceCache::ride()
{
    const std::string key = "ride" + std::to_string(take("ride"));
    return voice(key, [=] {
        SeededRNG rng = keyGenerator(key);
        return MusicGenerator::ride(rng);
    });
}

std::span<const float> MusicGenerator::VoiceCache::bass(int note, double duration)
{
    // Note 36 for half a second gives "ba36|0.50". The prefix keeps the kinds of voice apart and
    // the bar keeps the numbers apart. Durations that agree to two decimals share one rendering,
    // made with the exact duration of the first request.
    const std::string key = "ba" + std::to_string(note) + "|" + twoDecimals(duration);
    return voice(key, [=] { return MusicGenerator::bass(frequency(note), duration); });
}

std::span<const float> MusicGenerator::VoiceCache::bell(int note, double duration)
{
    const std::string key = "be" + std::to_string(note) + "|" + twoDecimals(duration);
    return voice(key, [=] { return MusicGenerator::bell(frequency(note), duration); });
}

std::span<const float> MusicGenerator::VoiceCache::sine(int note, double duration, double attack)
{
    const std::string key = "si" + std::to_string(note) + "|" + twoDecimals(duration) + "|" + twoDecimals(attack);
    return voice(key, [=] { return MusicGenerator::sine(frequency(note), duration, attack); });
}

std::span<const float> MusicGenerator::VoiceCache::saw(int note, double duration, double cutoff)
{
    const std::string key = "sa" + std::to_string(note) + "|" + twoDecimals(duration) + "|" + integerText(cutoff);
    return voice(key, [=] { return MusicGenerator::saw(frequency(note), duration, cutoff); });
}

std::span<const float> MusicGenerator::VoiceCache::pad(int note, double duration, double attack, double cutoff)
{
    const std::string key = "pad" + std::to_string(note) + "|" + twoDecimals(duration) + "|" + twoDecimals(attack) +
                            "|" + integerText(cutoff);
    return voice(key, [=] {
        SeededRNG rng = keyGenerator(key);
        return MusicGenerator::pad(frequency(note), duration, attack, cutoff, rng);
    });
}

std::span<const float> MusicGenerator::VoiceCache::piano(int note)
{
    return voice("pi" + std::to_string(note), [=] { return MusicGenerator::piano(frequency(note)); });
}

// Synthesises one long note per pitch and cuts shorter ones from it, so notes of different lengths
// share the same attack and the same random draws.
std::span<const float> MusicGenerator::VoiceCache::ePiano(int note, double duration)
{
    const std::string key = "ep" + std::to_string(note);
    const std::span<const float> whole = voice(key, [=] {
        SeededRNG rng = keyGenerator(key);
        return MusicGenerator::ePiano(frequency(note), kEPianoNoteSeconds, rng);
    });
    const std::size_t count = music::sampleCount(duration + 0.3);
    // Also the way out while planning: the whole note is still empty, so no cut is stored until
    // the second run.
    if (count >= whole.size()) {
        return whole;
    }
    // The cut and faded copies are kept too: a piece asks for the same few lengths again and again.
    const std::string cutKey = key + "|" + std::to_string(count);
    auto found = ePianoCuts_.find(cutKey);
    if (found == ePianoCuts_.end()) {
        std::vector<float> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(count));
        // The factor falls from 1 to 1 / fade. For a duration of 0.5 the cut has 38400 samples and
        // the fade covers the last 2400, from 36000 on. A cut shorter than 2400 fades over its
        // whole length, and one of 0 samples skips the loop and its division.
        const std::size_t fade = std::min(count, kEPianoFade);
        for (std::size_t j = 0; j < fade; ++j) {
            cut[count - fade + j] *= static_cast<float>(fade - j) / static_cast<float>(fade);
        }
        found = ePianoCuts_.emplace(cutKey, std::move(cut)).first;
    }
    return found->second;
}

std::span<const float> MusicGenerator::VoiceCache::pluck(int note, double duration, double brightness)
{
    const std::string key = "pl" + std::to_string(note) + "|" + twoDecimals(duration) + "|" + twoDecimals(brightness);
    return voice(key, [=] {
        SeededRNG rng = keyGenerator(key);
        return MusicGenerator::pluck(frequency(note), duration, brightness, rng);
    });
}

} // namespace vorlen
