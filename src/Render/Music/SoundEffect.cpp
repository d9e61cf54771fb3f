/*
 * Synthesises short mono sound effects at 48 kHz and answers for their titles, symbols and
 * lengths. samples() seeds a generator from the effect's raw value, lets synthesise() pick the
 * recipe, and scales the result to a common peak, so an effect comes out the same on every call.
 * Recipes that take the generator draw from it in sequence, so adding or reordering a draw changes
 * all the noise after it. Lengths come from a table without synthesising anything, and must be
 * kept equal to what the recipes produce.
 */
#include "Render/Music/SoundEffect.h"

#include "Render/Music/MusicGenerator.h"
#include "Render/Music/SeededRNG.h"
#include "Render/Music/StableHash.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vorlen {

namespace {

constexpr double kEffectTwoPi = 2 * std::numbers::pi;
constexpr double kEffectRate = MusicGenerator::kSampleRate;

struct EffectInfo {
    const char* title;
    const char* symbol;
    std::size_t sampleCount;
};

// Rows are picked by the enumerator's value, unchecked, so they must stand in the order of
// SoundEffect.
const EffectInfo& effectInfo(SoundEffect effect)
{
    static const std::array<EffectInfo, 10> table{{
        {"Whoosh", "wind", 26400},
        {"Swoosh up", "wind", 19200},
        {"Pop", "circle.fill", 5760},
        {"Click", "cursorarrow.click", 1440},
        {"Ding", "bell", 76800},
        {"Success", "checkmark.seal", 67200},
        {"Typing", "keyboard", 57600},
        {"Notification", "bell", 63360},
        {"Impact", "burst", 120000},
        {"Riser", "arrow.up.right", 96000},
    }};
    return table[static_cast<std::size_t>(effect)];
}

float noise(SeededRNG& rng)
{
    return static_cast<float>(rng.noise());
}

// Low-passed noise whose cutoff follows a path and whose level rises to a peak and falls again.
struct Sweep {
    std::size_t count;
    double seconds;
    double peak; // position of the loudest point, 0…1
    double (*cutoff)(double progress);
};

// Runs white noise through a one-pole low-pass whose coefficient is recomputed for every sample as
// the cutoff moves. The second stage feeds back −0.2 of its last output, which lifts the high end
// a little. The level is a triangle that reaches 1 at `peak`, squared for a softer start and end.
std::vector<float> sweep(const Sweep& shape, SeededRNG& rng)
{
    std::vector<float> out(shape.count);
    float lowpassed = 0;
    float y = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / kEffectRate;
        const double p = t / shape.seconds;
        const auto alpha = static_cast<float>(std::exp(shape.cutoff(p) * (-kEffectTwoPi) / kEffectRate));
        const double env = p < shape.peak ? p / shape.peak : (1 - p) / (1 - shape.peak);
        lowpassed = lowpassed * alpha + (1 - alpha) * noise(rng);
        y = lowpassed + y * -0.2f;
        out[i] = y * static_cast<float>(env * env) * 2.2f;
    }
    return out;
}

// The cutoff paths are exponential, so pitch moves evenly to the ear: 300 to 3000 Hz here, then
// 600 to 7000, 200 to 9000, and for the burst 4000 down to 500.
const Sweep kWhoosh{26400, 0.55, 0.55, [](double p) { return 300 * std::pow(10.0, p); }};
const Sweep kSwoosh{19200, 0.4, 0.8, [](double p) { return 600 * std::pow(7000.0 / 600.0, p); }};
const Sweep kRiser{96000, 2.0, 0.97, [](double p) { return 200 * std::pow(45.0, p); }};
const Sweep kImpactBurst{14400, 0.3, 0.02, [](double p) { return 4000 * std::pow(2.0, -3 * p); }};

std::vector<float> pop()
{
    std::vector<float> out(5760);
    double phase = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / kEffectRate;
        // The frequency falls from 1200 Hz towards 300 Hz. The phase, in cycles, is summed step by
        // step because multiplying a changing frequency by t would give the wrong pitch.
        phase += (300 + 900 * std::exp(-t / 0.02)) / kEffectRate;
        out[i] = static_cast<float>(std::sin(kEffectTwoPi * phase)) * static_cast<float>(std::exp(-t / 0.03));
    }
    return out;
}

std::vector<float> click(SeededRNG& rng)
{
    std::vector<float> out(1440);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / kEffectRate;
        const float w = noise(rng);
        const auto ping = static_cast<float>(std::sin(kEffectTwoPi * 2400 * t));
        // Decays with a time constant of 4 ms, so at the end of the 30 ms it is down to about
        // e^−7.5, or 0.0006, and stops without an audible step.
        out[i] = (0.5f * w + ping) * static_cast<float>(std::exp(-t / 0.004));
    }
    return out;
}

std::vector<float> notification()
{
    const std::vector<float> low = MusicGenerator::bell(MusicGenerator::frequency(84), 0.9);
    const std::vector<float> high = MusicGenerator::bell(MusicGenerator::frequency(91), 1.2);
    constexpr std::size_t kHighStart = 5760; // 0.12 s
    std::vector<float> out = low;
    // Lengthens the buffer so that the later, longer bell rings out in full: 1.2 seconds are 57600
    // samples, and with the start at 5760 that makes the 63360 of the table.
    if (out.size() < high.size() + kHighStart) {
        out.resize(high.size() + kHighStart, 0.0f);
    }
    for (std::size_t j = 0; j < high.size(); ++j) {
        out[kHighStart + j] += high[j];
    }
    return out;
}

std::vector<float> success(SeededRNG& rng)
{
    std::vector<float> out(67200, 0.0f);
    const std::array<int, 4> notes{72, 76, 79, 84};
    for (std::size_t k = 0; k < notes.size(); ++k) {
        const std::vector<float> note = MusicGenerator::ePiano(MusicGenerator::frequency(notes[k]), 0.8, rng);
        // The notes start 3840 samples apart, at 0, 3840, 7680 and 11520, and ring over each
        // other.
        const auto start = static_cast<std::size_t>(static_cast<double>(k) * 0.08 * kEffectRate);
        for (std::size_t j = 0; j < note.size() && start + j < out.size(); ++j) {
            out[start + j] += 0.6f * note[j];
        }
    }
    return out;
}

// Key clicks every 0.07 to 0.16 s until 1.1 s; a click running past the end is cut there.
std::vector<float> typing(SeededRNG& rng)
{
    std::vector<float> out(57600, 0.0f);
    double t = 0;
    while (true) {
        const auto start = static_cast<std::size_t>(t * kEffectRate);
        // A pitch between 1400 and 2200 Hz for each click. The order of draws is pitch, one per
        // sample, then the gap to the next click.
        const double pitch = static_cast<double>(noise(rng)) * 400 + 1800;
        for (std::size_t j = 0; j < 1200 && start + j < out.size(); ++j) {
            const float w = noise(rng);
            const double tau = static_cast<double>(j) / kEffectRate;
            out[start + j] += (0.6f * w + 0.4f * static_cast<float>(std::sin(kEffectTwoPi * pitch * tau))) *
                              static_cast<float>(std::exp(-tau / 0.005));
        }
        // The gap is at least 0.07 s while a click lasts 1200 samples, or 0.025 s, so clicks do
        // not overlap.
        t = t + 0.07 + 0.09 * rng.uniform();
        if (t >= 1.1) {
            break;
        }
    }
    return out;
}

std::vector<float> impact(SeededRNG& rng)
{
    std::vector<float> out = MusicGenerator::boom();
    const std::vector<float> burst = sweep(kImpactBurst, rng);
    for (std::size_t j = 0; j < burst.size() && j < out.size(); ++j) {
        // The burst's level counts here: peak scaling comes after the sum and so keeps the balance
        // between boom and burst.
        out[j] += 0.5f * burst[j];
    }
    return out;
}

std::vector<float> synthesise(SoundEffect effect, SeededRNG& rng)
{
    switch (effect) {
    case SoundEffect::whoosh:
        return sweep(kWhoosh, rng);
    case SoundEffect::swoosh:
        return sweep(kSwoosh, rng);
    case SoundEffect::pop:
        return pop();
    case SoundEffect::click:
        return click(rng);
    case SoundEffect::ding:
        return MusicGenerator::bell(MusicGenerator::frequency(88), 1.6);
    case SoundEffect::success:
        return success(rng);
    case SoundEffect::typing:
        return typing(rng);
    case SoundEffect::notification:
        return notification();
    case SoundEffect::impact:
        return impact(rng);
    case SoundEffect::riser:
        return sweep(kRiser, rng);
    }
    // Reached only by a value that is no enumerator; the empty result passes through
    // normalizePeak() unchanged.
    return {};
}

// Scales so that the loudest sample lands at ±0.8: with a peak of 1.6, a sample of 0.4 becomes
// 0.2. Silence is left alone, since dividing by its peak would turn each sample into NaN.
void normalizePeak(std::vector<float>& samples)
{
    float peak = samples.empty() ? 1.0f : 0.0f;
    for (const float sample : samples) {
        peak = std::max(peak, std::abs(sample));
    }
    if (peak == 0.0f) {
        return;
    }
    for (float& sample : samples) {
        sample = sample / peak * 0.8f;
    }
}

} // namespace

QString title(SoundEffect effect)
{
    return QString::fromUtf8(effectInfo(effect).title);
}

QString symbol(SoundEffect effect)
{
    return QString::fromUtf8(effectInfo(effect).symbol);
}

std::vector<float> samples(SoundEffect effect)
{
    // The raw value is the seed text, so changing it changes the noise of the effect.
    SeededRNG rng(static_cast<std::uint64_t>(hashValueStable(rawValue(effect))));
    std::vector<float> result = synthesise(effect, rng);
    normalizePeak(result);
    return result;
}

std::size_t sampleCount(SoundEffect effect)
{
    return effectInfo(effect).sampleCount;
}

double duration(SoundEffect effect)
{
    // For the whoosh, 26400 / 48000 = 0.55 seconds.
    return static_cast<double>(sampleCount(effect)) / kEffectRate;
}

} // namespace vorlen
