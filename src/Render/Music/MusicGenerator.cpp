/*
 * Synthesizes the sounds of a piece and the effects applied to the finished stereo mix. The
 * instrument methods return mono float buffers, which Mix::add pans and sums into the left and
 * right channels; reverb, lowpass, vinyl and normalize then rework those channels in place.
 * Instruments that need randomness draw it from the caller's SeededRNG, so the order of calls and
 * the number of draws are part of the result. Work handed to forEachIndex is split so that no two
 * indices write the same sample.
 */
#include "Render/Music/MusicGenerator.h"

#include "Render/Music/MusicSamples.h"
#include "Render/Music/ParallelWork.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vorlen {

namespace {

constexpr double kMusicTwoPi = 2 * std::numbers::pi;
constexpr double kMusicRate = MusicGenerator::kSampleRate;

using music::sampleCount;
using music::truncatedCount;

// Linear ramp that stops at 1. There is no lower bound, so callers pass values that are not
// negative.
double lin(double x)
{
    return std::min(x, 1.0);
}

// A zero or negative attack means full level from the first sample, which also avoids dividing by
// zero.
double attackRamp(double t, double attack)
{
    return attack > 0 ? lin(t / attack) : 1.0;
}

// One-pole low-pass coefficient of a cutoff in hertz.
float smoothing(double cutoff)
{
    // The result is the share of the old output kept per sample: a low cutoff gives a value near 1
    // and heavy smoothing, a high cutoff a value near 0. Callers weight the new input by one minus
    // this, so a constant signal keeps its level.
    return static_cast<float>(std::exp(-kMusicTwoPi * cutoff / kMusicRate));
}

// High-passed noise: h = (h + w − w_prev) × k over fresh draws, one per sample.
class HighPassedNoise {
public:
    HighPassedNoise(SeededRNG& rng, float k) : rng_(rng), k_(k) {}
    float next()
    {
        const auto w = static_cast<float>(rng_.noise());
        h_ = (h_ + w - previous_) * k_;
        previous_ = w;
        return h_;
    }

private:
    SeededRNG& rng_;
    float k_;
    float h_ = 0;
    float previous_ = 0;
};

// A sine swept by a falling pitch, as kick and boom: the phase advances by (base + sweep e^(−t/sweepTime)) / rate.
std::vector<float> sweptSine(std::size_t count, double base, double sweep, double sweepTime, double decay)
{
    std::vector<float> out(count);
    double phase = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kMusicRate;
        // Phase is accumulated in cycles rather than computed as frequency times t, because the
        // pitch changes from sample to sample. For the kick it starts at 48 + 85 = 133 Hz and
        // settles towards 48 Hz.
        phase += (base + sweep * std::exp(-t / sweepTime)) / kMusicRate;
        out[i] = static_cast<float>(std::sin(kMusicTwoPi * phase)) * static_cast<float>(std::exp(-t / decay));
    }
    return out;
}

// Adds gain × samples from index `start` of the channel, only where the channel's index lies in [from, to).
void mixChannel(std::vector<float>& channel, std::span<const float> samples, std::int64_t start, float gain,
                std::int64_t from, std::int64_t to)
{
    if (gain == 0.0f) {
        return;
    }
    const auto count = static_cast<std::int64_t>(samples.size());
    // The bounds are in sample indices, not channel indices. With start = -100 and from = 0 the
    // loop begins at sample 100, which lands on channel index 0; a sound wholly outside the range
    // gives last <= first and adds nothing. The caller must keep [from, to) inside the channel.
    const std::int64_t first = std::max<std::int64_t>(0, from - start);
    const std::int64_t last = std::min(count, to - start);
    for (std::int64_t i = first; i < last; ++i) {
        channel[static_cast<std::size_t>(start + i)] += gain * samples[static_cast<std::size_t>(i)];
    }
}

// Panning only turns down the far side and never boosts the near one. A pan of 0.5 gives left half
// the gain and right all of it; a pan of 0 leaves both at full gain. Pan is expected in -1 to 1,
// since beyond that a gain changes sign.
float leftGain(float gain, float pan)
{
    return gain * (1 - std::max(pan, 0.0f));
}

float rightGain(float gain, float pan)
{
    return gain * (1 + std::min(pan, 0.0f));
}

// Four comb delays run side by side on the input and are summed, then two all-pass delays run one
// after the other on that sum. The input is left untouched, so the caller can still blend it with
// the result. Delays are in samples and must be at least 1.
std::vector<float> reverberated(const std::vector<float>& input, const std::array<std::size_t, 4>& combDelays,
                                const std::array<std::size_t, 2>& allPassDelays)
{
    std::vector<float> accumulator(input.size(), 0.0f);
    std::vector<float> line;
    for (const std::size_t delay : combDelays) {
        line.assign(delay, 0.0f);
        float damping = 0;
        std::size_t position = 0;
        for (std::size_t i = 0; i < input.size(); ++i) {
            // The slot is read before it is overwritten, so it holds what was stored one full
            // delay ago. With a delay of 1943, an impulse at index 0 first comes out at index
            // 1943, at 0.25 of its height.
            const float y = line[position];
            // A low-pass inside the feedback loop makes high frequencies die away sooner than low
            // ones. Its weights add up to 1, so the 0.84 below alone sets the loop gain, and
            // staying under 1 is what lets the tail decay.
            damping = 0.3f * damping + 0.7f * y;
            line[position] = 0.25f * input[i] + 0.84f * damping;
            accumulator[i] += y;
            position = position + 1 == delay ? 0 : position + 1;
        }
    }
    for (const std::size_t delay : allPassDelays) {
        line.assign(delay, 0.0f);
        std::size_t position = 0;
        // This rewrites the accumulator in place, so the second delay works on the output of the
        // first.
        for (float& v : accumulator) {
            const float b = line[position];
            const float out = b - v;
            line[position] = v + 0.5f * b;
            v = out;
            position = position + 1 == delay ? 0 : position + 1;
        }
    }
    return accumulator;
}

} // namespace

void MusicGenerator::Mix::add(std::span<const float> samples, std::int64_t start, float gain, float pan)
{
    mixChannel(left, samples, start, leftGain(gain, pan), 0, std::int64_t(left.size()));
    mixChannel(right, samples, start, rightGain(gain, pan), 0, std::int64_t(right.size()));
}

// Splits the mix by time instead of by placement, so stretches can run in any order or at once
// without sharing a sample. Float addition depends on order, and walking the list from its start
// in each stretch gives the same sums however the work is scheduled. Samples past the end of the
// shorter channel receive nothing.
void MusicGenerator::Mix::add(const std::vector<Placement>& placements)
{
    // A second of samples per stretch at least; every sample still gets its placements in their order.
    constexpr std::int64_t kShortestStretch = kSampleRate;
    constexpr std::int64_t kMostStretches = 64;
    const auto length = std::int64_t(std::min(left.size(), right.size()));
    // A mix of 10 seconds gives 10 stretches and one of 100 seconds is held to 64. The lower bound
    // of 1 keeps the divisions below valid for a mix that is empty or under a second.
    const std::int64_t stretches = std::clamp<std::int64_t>(length / kShortestStretch, 1, kMostStretches);
    music::forEachIndex(std::size_t(stretches), [&](std::size_t stretch) {
        // Multiplying before dividing makes one stretch end exactly where the next begins, so
        // rounding leaves neither gaps nor overlaps.
        const std::int64_t from = length * std::int64_t(stretch) / stretches;
        const std::int64_t to = length * (std::int64_t(stretch) + 1) / stretches;
        for (const Placement& placement : placements) {
            mixChannel(left, placement.samples, placement.start, leftGain(placement.gain, placement.pan), from, to);
            mixChannel(right, placement.samples, placement.start, rightGain(placement.gain, placement.pan), from, to);
        }
    });
}

double MusicGenerator::frequency(int note)
{
    // Note 69 is 440 Hz and 12 notes make an octave, so 81 gives 880 Hz and 57 gives 220 Hz. The
    // divisor is a double because integer division would flatten all the notes within an octave.
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

std::vector<float> MusicGenerator::kick()
{
    return sweptSine(21600, 48, 85, 0.035, 0.18);
}

std::vector<float> MusicGenerator::boom()
{
    return sweptSine(120000, 38, 40, 0.08, 0.9);
}

// The brush is filtered noise alone; the stick version is shorter and adds a 185 Hz tone that
// fades slightly faster than its noise. Both take one draw per output sample, so the two variants
// advance the generator by different amounts.
std::vector<float> MusicGenerator::snare(SeededRNG& rng, bool brush)
{
    std::vector<float> out(brush ? 12000 : 10560);
    HighPassedNoise noise(rng, 0.85f);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / kMusicRate;
        const float h = noise.next();
        if (brush) {
            out[i] = 0.6f * h * static_cast<float>(std::exp(-t / 0.09));
        } else {
            out[i] = static_cast<float>(0.5 * std::sin(kMusicTwoPi * 185 * t) * std::exp(-t / 0.06)) +
                     0.8f * h * static_cast<float>(std::exp(-t / 0.07));
        }
    }
    return out;
}

std::vector<float> MusicGenerator::hat(bool open, SeededRNG& rng)
{
    std::vector<float> out(open ? 12000 : 2880);
    const double decay = open ? 0.08 : 0.018;
    HighPassedNoise noise(rng, 0.6f);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / kMusicRate;
        out[i] = noise.next() * static_cast<float>(std::exp(-t / decay));
    }
    return out;
}

std::vector<float> MusicGenerator::clap(SeededRNG& rng)
{
    std::vector<float> out(12000);
    HighPassedNoise noise(rng, 0.8f);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / kMusicRate;
        // Three bursts overlap: two with a 6 ms decay at 0 and 11 ms, then one at 22 ms whose 90
        // ms decay forms the tail. The time checks matter, because before its onset a burst's
        // exponential would be greater than 1.
        double env = std::exp(-t / 0.006);
        if (t >= 0.011) {
            env += std::exp(-(t - 0.011) / 0.006);
        }
        if (t >= 0.022) {
            env += std::exp(-(t - 0.022) / 0.09);
        }
        out[i] = noise.next() * static_cast<float>(env) * 0.7f;
    }
    return out;
}

std::vector<float> MusicGenerator::ride(SeededRNG& rng)
{
    std::vector<float> out(28800);
    HighPassedNoise noise(rng, 0.5f);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / kMusicRate;
        const float h = noise.next();
        const double bells = 0.3 * std::sin(kMusicTwoPi * 3150 * t) + 0.2 * std::sin(kMusicTwoPi * 4720 * t);
        out[i] = (0.6f * h + static_cast<float>(bells)) * static_cast<float>(std::exp(-4 * t));
    }
    return out;
}

std::vector<float> MusicGenerator::bass(double frequency, double duration)
{
    std::vector<float> out(sampleCount(duration));
    const double omega = kMusicTwoPi * frequency;
    const double n = static_cast<double>(out.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / kMusicRate;
        // Counts the samples left, from n down to 1, so the closing ramp reaches almost zero on
        // the last sample and the note ends without a click. The other pitched instruments use r
        // the same way.
        const double r = n - static_cast<double>(i);
        // The level falls from 1 towards a sustain of 0.6, under a 5 ms fade-in and a 60 ms
        // fade-out.
        const double env = (0.6 + 0.4 * std::exp(-t / 0.2)) * lin(t / 0.005) * lin(r / kMusicRate / 0.06);
        const double signal = std::sin(omega * t) + 0.25 * std::sin(2 * omega * t);
        out[i] = static_cast<float>(env) * static_cast<float>(signal);
    }
    return out;
}

std::vector<float> MusicGenerator::bell(double frequency, double duration)
{
    std::vector<float> out(sampleCount(duration));
    const double omega = kMusicTwoPi * frequency;
    const double n = static_cast<double>(out.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / kMusicRate;
        const double r = n - static_cast<double>(i);
        // The upper partials sit at non-integer multiples of the pitch, which gives the metallic
        // colour, and die away faster the higher they are. The weights add up to 1.87, so the
        // factor of 0.5 below keeps the peak under 0.94.
        const double partials = std::sin(omega * t) * std::exp(-t / 2.5) +
                                0.5 * std::sin(2.76 * omega * t) * std::exp(-t / 1.2) +
                                0.25 * std::sin(5.4 * omega * t) * std::exp(-t / 0.6) +
                                0.12 * std::sin(8.93 * omega * t) * std::exp(-t / 0.3);
        const double env = lin(t / 0.002) * lin(r / kMusicRate / 0.2);
        out[i] = static_cast<float>(0.5 * partials) * static_cast<float>(env);
    }
    return out;
}

std::vector<float> MusicGenerator::sine(double frequency, double duration, double attack)
{
    std::vector<float> out(sampleCount(duration + 0.5));
    const double omega = kMusicTwoPi * frequency;
    const double n = static_cast<double>(out.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / kMusicRate;
        const double r = n - static_cast<double>(i);
        // The buffer runs 0.5 s past the duration and the fade takes 0.8 s, so a note starts to
        // fade 0.3 s before its nominal end.
        const double env = lin(r / kMusicRate / 0.8) * attackRamp(t, attack);
        out[i] = static_cast<float>(std::sin(omega * t)) * static_cast<float>(env);
    }
    return out;
}

std::vector<float> MusicGenerator::saw(double frequency, double duration, double cutoff)
{
    std::vector<float> out(sampleCount(duration));
    const float alpha = smoothing(cutoff);
    const double n = static_cast<double>(out.size());
    double phase = 0;
    float y = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / kMusicRate;
        const double r = n - static_cast<double>(i);
        phase += frequency / kMusicRate;
        // One subtraction is enough to wrap as long as the frequency is below the sample rate. The
        // wrapped phase then maps from 0..1 to a ramp of -1..1.
        if (phase >= 1) {
            phase -= 1;
        }
        y = y * alpha + (1 - alpha) * static_cast<float>(2 * phase - 1);
        out[i] = y * static_cast<float>(lin(t / 0.003) * lin(r / kMusicRate / 0.03));
    }
    return out;
}

std::vector<float> MusicGenerator::pad(double frequency, double duration, double attack, double cutoff, SeededRNG& rng)
{
    std::vector<float> out(sampleCount(duration + 1));
    // A single draw for the whole note, taken before the loop, sets how far the second oscillator
    // is detuned. The three slightly different pitches drift against each other, which makes the
    // sound swell and thin out.
    const double w = rng.noise();
    const std::array<double, 3> detunes{1, 1.004 + 0.001 * w, 0.996};
    std::array<double, 3> phases{0, 0, 0};
    const float alpha = smoothing(cutoff);
    const double n = static_cast<double>(out.size());
    float y = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / kMusicRate;
        const double r = n - static_cast<double>(i);
        double v = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            phases[k] += frequency * detunes[k] / kMusicRate;
            if (phases[k] >= 1) {
                phases[k] -= 1;
            }
            v += 2 * phases[k] - 1;
        }
        y = y * alpha + (1 - alpha) * static_cast<float>(v / 3);
        // The buffer is one second longer than the duration, and this ramp spans that last second,
        // so the release begins just as the nominal duration ends.
        out[i] = y * static_cast<float>(lin(r / kMusicRate) * attackRamp(t, attack));
    }
    return out;
}

// The length is fixed whatever the pitch, so callers get the same buffer size for each note.
std::vector<float> MusicGenerator::piano(double frequency)
{
    std::vector<float> out(153600);
    const double omega = kMusicTwoPi * frequency;
    std::array<double, 6> stretch{};
    std::array<double, 6> damping{};
    std::array<double, 6> weight{};
    for (int k = 1; k <= 6; ++k) {
        // Partials are stretched above whole multiples, as on a stiff string: the first is at
        // about 1.0002 times the pitch and the sixth at about 6.04 instead of 6. The tables are
        // filled once because they do not change from sample to sample.
        stretch[k - 1] = k * omega * std::sqrt(1 + 0.0004 * k * k);
        damping[k - 1] = 0.9 + 0.7 * k;
        weight[k - 1] = 1 / std::pow(k, 1.4);
    }
    const double n = static_cast<double>(out.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / kMusicRate;
        const double r = n - static_cast<double>(i);
        double sum = 0;
        for (std::size_t k = 0; k < 6; ++k) {
            sum += std::sin(stretch[k] * t) * std::exp(-damping[k] * t) * weight[k];
        }
        out[i] = static_cast<float>(0.8 * sum) * static_cast<float>(lin(t / 0.002) * lin(r / kMusicRate / 0.3));
    }
    return out;
}

std::vector<float> MusicGenerator::ePiano(double frequency, double duration, SeededRNG& rng)
{
    std::vector<float> out(sampleCount(duration + 0.3));
    const double delta = 1 + 0.0015 * rng.noise();
    const double omega = kMusicTwoPi * frequency;
    const double n = static_cast<double>(out.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / kMusicRate;
        const double r = n - static_cast<double>(i);
        const double theta = omega * delta * t;
        // The fade-out covers the last quarter second, inside the 0.3 s added to the duration. The
        // sine term is a 4.5 Hz tremolo of 8 percent either way.
        const double env = lin(t / 0.004) * lin(4 * r / kMusicRate) * (1 + 0.08 * std::sin(kMusicTwoPi * 4.5 * t)) *
                           std::exp(-t / 1.2);
        const double tone = std::sin(theta) + 0.35 * std::sin(2 * theta) * std::exp(-t / 0.4) +
                            0.08 * std::sin(3.98 * theta) * std::exp(-t / 0.15);
        out[i] = static_cast<float>(env) * static_cast<float>(tone);
    }
    return out;
}

// Karplus–Strong: a delay line of one period of noise, smoothed (1 − brightness) × 4 times, then averaged and
// damped as it is read round.
std::vector<float> MusicGenerator::pluck(double frequency, double duration, double brightness, SeededRNG& rng)
{
    std::vector<float> out(sampleCount(duration + 0.2));
    // The period is kept within 2 samples and one second, so a near-zero frequency cannot size the line.
    const std::size_t period = std::clamp<std::size_t>(truncatedCount(kMusicRate / frequency), 2, 48000);
    std::vector<float> line(period);
    for (float& value : line) {
        value = static_cast<float>(rng.noise());
    }
    // The count is truncated: a brightness of 0.5 gives 2 passes, 0 gives 4, and anything above
    // 0.75 gives none, leaving the raw noise.
    const std::size_t passes = truncatedCount((1 - brightness) * 4);
    for (std::size_t pass = 0; pass < passes; ++pass) {
        for (std::size_t j = 0; j + 1 < period; ++j) {
            // Works in place from left to right, so each value takes in its already smoothed
            // neighbour and a single pass reaches further than a two-sample average would.
            line[j + 1] = (line[j + 1] + line[j]) * 0.5f;
        }
    }
    const double n = static_cast<double>(out.size());
    std::size_t q = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double r = n - static_cast<double>(i);
        const std::size_t nextQ = q + 1 == period ? 0 : q + 1;
        const float v = line[q];
        // Averaging with the next slot dulls the tone a little on each trip round the line. The
        // factor just under 0.5 adds a loss of 0.4 percent per trip, so even the lowest content
        // dies away.
        line[q] = (v + line[nextQ]) * 0.498f;
        out[i] = v * static_cast<float>(lin(r / kMusicRate / 0.15));
        q = nextQ;
    }
    return out;
}

void MusicGenerator::reverb(Mix& mix, float wet)
{
    const float dry = 1 - 0.5f * wet;
    const auto apply = [&](std::vector<float>& channel, const std::array<std::size_t, 4>& combs,
                           const std::array<std::size_t, 2>& allPasses) {
        const std::vector<float> reverb = reverberated(channel, combs, allPasses);
        for (std::size_t i = 0; i < channel.size(); ++i) {
            channel[i] = dry * channel[i] + wet * reverb[i];
        }
    };
    music::forEachIndex(2, [&](std::size_t channel) {
        if (channel == 0) {
            apply(mix.left, {1943, 2068, 2223, 2361}, {605, 480});
        } else {
            // The right channel's combs are 40 samples longer than the left's and its all-passes
            // 25 longer, so the two tails differ and the reverb sounds wide even for a centred
            // source.
            apply(mix.right, {1983, 2108, 2263, 2401}, {630, 505});
        }
    });
}

void MusicGenerator::lowpass(Mix& mix, double cutoff)
{
    const float alpha = smoothing(cutoff);
    music::forEachIndex(2, [&](std::size_t channel) {
        // The filter state lives inside the lambda, so each channel starts from silence and
        // neither affects the other.
        float y = 0;
        for (float& x : channel == 0 ? mix.left : mix.right) {
            y = y * alpha + (1 - alpha) * x;
            x = y;
        }
    });
}

// Adds the same soft noise and occasional clicks to both channels, so the crackle sits in the
// centre. It runs in sequence because the filter state and the draws depend on the sample before.
void MusicGenerator::vinyl(Mix& mix, SeededRNG& rng)
{
    const std::size_t count = std::min(mix.left.size(), mix.right.size());
    float h = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const auto w1 = static_cast<float>(rng.noise());
        h = 0.9f * h + 0.1f * w1;
        float v = 0.004f * h;
        // A click costs an extra draw, so the number of draws varies with the values drawn;
        // swapping or skipping one changes everything that follows from the same seed.
        if (rng.uniform() < 0.00012) {
            const auto w3 = static_cast<float>(rng.noise());
            v = 0.05f * w3 + v;
        }
        mix.left[i] += v;
        mix.right[i] += v;
    }
}

// Measures one level over both channels and applies one gain to both, which keeps their balance.
// Samples beyond the shorter channel are not measured but are still scaled.
void MusicGenerator::normalize(Mix& mix, float rms)
{
    const std::size_t n = std::min(mix.left.size(), mix.right.size());
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        sum += static_cast<double>(mix.left[i] * mix.left[i] + mix.right[i] * mix.right[i]);
    }
    const auto level = static_cast<float>(std::sqrt(sum / static_cast<double>(std::max<std::size_t>(2 * n, 1))));
    // Near silence is left as it is rather than amplified by a huge gain. Writing the test as a
    // negated comparison also catches a NaN level.
    if (!(level > 0.000001f) || n == 0) {
        return;
    }
    const float g = rms / level;
    constexpr std::size_t kStretch = kSampleRate;
    // Rounded up so that a partial last stretch is included. Even indices below take the left
    // channel and odd ones the right: index 5 is the right channel's third stretch.
    const std::size_t stretches = (std::max(mix.left.size(), mix.right.size()) + kStretch - 1) / kStretch;
    music::forEachIndex(2 * stretches, [&](std::size_t index) {
        std::vector<float>& channel = index % 2 == 0 ? mix.left : mix.right;
        const std::size_t from = index / 2 * kStretch;
        // If the channel ends before this stretch begins, the end falls below the start and the
        // loop does not run.
        const std::size_t to = std::min(channel.size(), from + kStretch);
        for (std::size_t i = from; i < to; ++i) {
            // Quiet samples pass almost unchanged while peaks bend towards a ceiling of about
            // 0.91. A scaled value of 0.5 becomes about 0.455 and 2 becomes about 0.887, so loud
            // material ends up somewhat below the requested RMS.
            channel[i] = std::tanh(1.1f * g * channel[i]) / 1.1f;
        }
    });
}

} // namespace vorlen
