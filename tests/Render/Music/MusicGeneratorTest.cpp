#include "Render/Music/MusicGenerator.h"

#include "Render/Music/StableHash.h"
#include "SampleChecks.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>
#include <vector>

namespace vorlen {
namespace {

using Mix = MusicGenerator::Mix;
using VoiceCache = MusicGenerator::VoiceCache;

std::vector<float> copyOf(std::span<const float> samples)
{
    return {samples.begin(), samples.end()};
}

TEST(SeededRNGTest, IsSplitMix64StartingOneStepIn)
{
    // SplitMix64 seeded with 0 yields 0xE220A8397B1DCDAF, 0x6E789E6AA1B965F4, 0x06C45D188009454F, ...; our generator
    // starts its state at seed + the increment, so it begins with the second of those.
    SeededRNG rng(0);
    EXPECT_EQ(rng.next(), 0x6E789E6AA1B965F4ULL);
    EXPECT_EQ(rng.next(), 0x06C45D188009454FULL);
    EXPECT_EQ(rng.next(), 0xF88BB8A8724C81ECULL);
}

TEST(SeededRNGTest, DrawsStayInTheirRangesAndTakeOneStepEach)
{
    SeededRNG rng(824854166284894959ULL);
    // (8138814477194726856 >> 11) × 2^-53
    EXPECT_DOUBLE_EQ(rng.uniform(), 0.4412060168815498);
    SeededRNG twin(824854166284894959ULL);
    twin.next();
    EXPECT_EQ(rng, twin);
    for (int i = 0; i < 10000; ++i) {
        const double u = rng.uniform();
        const double w = rng.noise();
        const std::uint64_t c = rng.choice(5);
        ASSERT_TRUE(u >= 0 && u < 1);
        ASSERT_TRUE(w >= -1 && w < 1);
        ASSERT_LT(c, 5u);
    }
}

struct PanCase {
    const char* name;
    float pan;
    float expectedLeft;
    float expectedRight;
};

class MixPanTest : public testing::TestWithParam<PanCase> {};

TEST_P(MixPanTest, PanLowersOnlyTheOppositeChannel)
{
    Mix mix{std::vector<float>(1, 0.0f), std::vector<float>(1, 0.0f)};
    const std::vector<float> one{1.0f};
    mix.add(one, 0, 0.5f, GetParam().pan);
    EXPECT_FLOAT_EQ(mix.left[0], GetParam().expectedLeft);
    EXPECT_FLOAT_EQ(mix.right[0], GetParam().expectedRight);
}

INSTANTIATE_TEST_SUITE_P(Rows, MixPanTest,
                         testing::Values(PanCase{"centre", 0, 0.5f, 0.5f}, PanCase{"quarterRight", 0.25f, 0.375f, 0.5f},
                                         PanCase{"fullLeft", -1, 0.5f, 0}, PanCase{"fullRight", 1, 0, 0.5f}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(MixTest, AddDropsWhatFallsOutside)
{
    Mix mix{std::vector<float>(4, 0.0f), std::vector<float>(4, 0.0f)};
    const std::vector<float> voice{1, 2, 3};
    mix.add(voice, -1, 1, 0); // 1 falls before the start
    mix.add(voice, 3, 1, 0);  // 2 and 3 fall after the end
    mix.add(voice, 10, 1, 0); // nothing fits
    EXPECT_EQ(mix.left, (std::vector<float>{2, 3, 0, 1}));
    EXPECT_EQ(mix.right, mix.left);
}

TEST(MusicGeneratorTest, FrequencyOfMidiNotes)
{
    EXPECT_DOUBLE_EQ(MusicGenerator::frequency(69), 440);
    EXPECT_DOUBLE_EQ(MusicGenerator::frequency(81), 880);
    EXPECT_NEAR(MusicGenerator::frequency(88), 1318.51, 0.01);
}

struct LengthCase {
    const char* name;
    std::size_t (*length)();
    std::size_t expected;
};

class VoiceLengthTest : public testing::TestWithParam<LengthCase> {};

TEST_P(VoiceLengthTest, HasItsLength)
{
    EXPECT_EQ(GetParam().length(), GetParam().expected);
}

// Lengths do not depend on the draws, so one generator serves every row.
SeededRNG& voiceRNG()
{
    static SeededRNG rng(7);
    return rng;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, VoiceLengthTest,
    testing::Values(LengthCase{"kick", [] { return MusicGenerator::kick().size(); }, 21600},
                    LengthCase{"boom", [] { return MusicGenerator::boom().size(); }, 120000},
                    LengthCase{"snare", [] { return MusicGenerator::snare(voiceRNG(), false).size(); }, 10560},
                    LengthCase{"brush", [] { return MusicGenerator::snare(voiceRNG(), true).size(); }, 12000},
                    LengthCase{"closedHat", [] { return MusicGenerator::hat(false, voiceRNG()).size(); }, 2880},
                    LengthCase{"openHat", [] { return MusicGenerator::hat(true, voiceRNG()).size(); }, 12000},
                    LengthCase{"clap", [] { return MusicGenerator::clap(voiceRNG()).size(); }, 12000},
                    LengthCase{"ride", [] { return MusicGenerator::ride(voiceRNG()).size(); }, 28800},
                    LengthCase{"piano", [] { return MusicGenerator::piano(440).size(); }, 153600},
                    LengthCase{"bass", [] { return MusicGenerator::bass(110, 0.5).size(); }, 24000},
                    LengthCase{"bell", [] { return MusicGenerator::bell(880, 1.6).size(); }, 76800},
                    // (1 + 0.5) s
                    LengthCase{"sine", [] { return MusicGenerator::sine(55, 1.0, 0.2).size(); }, 72000},
                    LengthCase{"saw", [] { return MusicGenerator::saw(110, 0.25, 700).size(); }, 12000},
                    LengthCase{"pad", [] { return MusicGenerator::pad(220, 2, 1, 1400, voiceRNG()).size(); },
                               144000}, // (2 + 1) s
                    LengthCase{"ePiano", [] { return MusicGenerator::ePiano(440, 0.5, voiceRNG()).size(); },
                               38400}, // (0.5 + 0.3) s
                    LengthCase{"pluck", [] { return MusicGenerator::pluck(440, 0.3, 0.5, voiceRNG()).size(); },
                               24000}, // (0.3 + 0.2) s
                    LengthCase{"negativeDuration", [] { return MusicGenerator::bass(110, -3).size(); }, 0},
                    LengthCase{"nanDuration", [] { return MusicGenerator::bell(110, std::nan("")).size(); }, 0}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(MusicGeneratorTest, VoicesAreFiniteAndBounded)
{
    SeededRNG rng(3);
    const std::vector<std::vector<float>> voices{
        MusicGenerator::kick(),
        MusicGenerator::boom(),
        MusicGenerator::snare(rng, false),
        MusicGenerator::snare(rng, true),
        MusicGenerator::hat(true, rng),
        MusicGenerator::clap(rng),
        MusicGenerator::ride(rng),
        MusicGenerator::bass(55, 1),
        MusicGenerator::bell(1318.5, 1),
        MusicGenerator::sine(27.5, 1, 0.5),
        MusicGenerator::saw(110, 1, 700),
        MusicGenerator::pad(220, 1, 0.5, 1800, rng),
        MusicGenerator::piano(261.6),
        MusicGenerator::ePiano(261.6, 1, rng),
        MusicGenerator::pluck(523.3, 1, 0.35, rng),
    };
    for (std::size_t i = 0; i < voices.size(); ++i) {
        const float peak = peakOf(voices[i]);
        EXPECT_GT(peak, 0.01f) << "voice " << i;
        EXPECT_LE(peak, 2.0f) << "voice " << i;
    }
}

TEST(MusicGeneratorTest, PluckSmoothingPassesFollowTheBrightness)
{
    // The first period of output is the delay line as smoothed: with brightness 1 the raw draws w0, w1; with 0.35,
    // Int(0.65 × 4) = 2 passes: after one, d1 = (w1 + w0) / 2; after two, d1 = (d1 + w0) / 2.
    SeededRNG draws(11);
    const auto w0 = static_cast<float>(draws.noise());
    const auto w1 = static_cast<float>(draws.noise());

    SeededRNG bright(11);
    const std::vector<float> raw = MusicGenerator::pluck(440, 1, 1.0, bright);
    EXPECT_EQ(raw[0], w0);
    EXPECT_EQ(raw[1], w1);

    SeededRNG dull(11);
    const std::vector<float> smoothed = MusicGenerator::pluck(440, 1, 0.35, dull);
    EXPECT_EQ(smoothed[0], w0);
    EXPECT_EQ(smoothed[1], ((w1 + w0) * 0.5f + w0) * 0.5f);

    // 48000 Hz gives a period of 1 sample, raised to 2: the output alternates between two decaying values.
    SeededRNG high(11);
    const std::vector<float> shortest = MusicGenerator::pluck(48000, 0.1, 1.0, high);
    EXPECT_EQ(shortest[0], w0);
    EXPECT_EQ(shortest[1], w1);
    EXPECT_EQ(shortest[2], (w0 + w1) * 0.498f);
}

TEST(VoiceCacheTest, KeysThatFormatAlikeShareTheFirstRendering)
{
    VoiceCache voices;
    const std::span<const float> first = voices.bass(40, 1.801);
    const std::span<const float> second = voices.bass(40, 1.799); // both "ba40|1.80"
    EXPECT_EQ(first.data(), second.data());
    EXPECT_EQ(second.size(), 86448u); // Int(1.801 × 48000), the first request's length
    EXPECT_EQ(voices.size(), 1u);
    voices.bass(40, 1.81);
    EXPECT_EQ(voices.size(), 2u);
}

TEST(VoiceCacheTest, KeyTextIgnoresTheLocale)
{
    // Under a locale with a decimal comma, printf's "%.2f" would write "1,80" and reseed every random voice. The
    // comma locales are tried where installed; either way the pad must be seeded from "pad60|1.80|0.50|1400".
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) {
        std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    }
    VoiceCache voices;
    const std::vector<float> actual = copyOf(voices.pad(60, 1.8, 0.5, 1400));
    std::setlocale(LC_NUMERIC, previous.c_str());
    SeededRNG rng(static_cast<std::uint64_t>(hashValueStable("pad60|1.80|0.50|1400")));
    EXPECT_EQ(actual, MusicGenerator::pad(MusicGenerator::frequency(60), 1.8, 0.5, 1400, rng));
}

TEST(VoiceCacheTest, DrumsCycleThroughThreeRenderingsPerKind)
{
    VoiceCache voices;
    std::vector<std::vector<float>> claps;
    for (int i = 0; i < 4; ++i) {
        claps.push_back(copyOf(voices.clap()));
    }
    EXPECT_EQ(voices.size(), 3u); // cl0, cl1, cl2
    EXPECT_NE(claps[0], claps[1]);
    EXPECT_NE(claps[1], claps[2]);
    EXPECT_EQ(claps[3], claps[0]); // back to cl0
    SeededRNG cl1(static_cast<std::uint64_t>(hashValueStable("cl1")));
    EXPECT_EQ(claps[1], MusicGenerator::clap(cl1));

    // Each snare and hat kind counts on its own: the first closed hat is "hatfalse0" even after open hats.
    voices.hat(true);
    voices.hat(true);
    const std::vector<float> closed = copyOf(voices.hat(false));
    SeededRNG hatFalse0(static_cast<std::uint64_t>(hashValueStable("hatfalse0")));
    EXPECT_EQ(closed, MusicGenerator::hat(false, hatFalse0));
    voices.snare(true);
    const std::vector<float> snare = copyOf(voices.snare(false));
    SeededRNG snFalse0(static_cast<std::uint64_t>(hashValueStable("snfalse0")));
    EXPECT_EQ(snare, MusicGenerator::snare(snFalse0, false));
}

TEST(VoiceCacheTest, EPianoIsCutFromOneLongNoteAndFadedOut)
{
    VoiceCache voices;
    SeededRNG rng(static_cast<std::uint64_t>(hashValueStable("ep60")));
    const std::vector<float> whole = MusicGenerator::ePiano(MusicGenerator::frequency(60), 3.2, rng);
    ASSERT_EQ(whole.size(), 168000u); // (3.2 + 0.3) s

    const std::vector<float> cut = copyOf(voices.ePiano(60, 0.5));
    ASSERT_EQ(cut.size(), 38400u);
    EXPECT_EQ(cut[35999], whole[35999]);           // before the fade
    EXPECT_EQ(cut[36000], whole[36000]);           // the first faded sample keeps factor 1
    EXPECT_EQ(cut[37200], whole[37200] * 0.5f);    // halfway: 1200 / 2400
    EXPECT_EQ(cut[38399], whole[38399] / 2400.0f); // the last gets 1 / 2400

    EXPECT_EQ(copyOf(voices.ePiano(60, 3.2)), whole); // as long as the note: whole, unfaded
    EXPECT_EQ(copyOf(voices.ePiano(60, 10)), whole);
}

TEST(MusicEffectsTest, NormalizeLimitsAndLeavesSilenceAlone)
{
    Mix silent{std::vector<float>(1000, 0.0f), std::vector<float>(1000, 0.0f)};
    MusicGenerator::normalize(silent, 0.12f);
    EXPECT_EQ(peakOf(silent.left), 0.0f);

    Mix loud{MusicGenerator::kick(), MusicGenerator::kick()};
    for (float& sample : loud.left) {
        sample *= 50;
    }
    MusicGenerator::normalize(loud, 0.12f);
    EXPECT_LT(peakOf(loud.left), 1 / 1.1f);
    EXPECT_LT(peakOf(loud.right), 1 / 1.1f);

    Mix empty;
    MusicGenerator::normalize(empty, 0.12f);
    EXPECT_TRUE(empty.left.empty());
}

TEST(MusicEffectsTest, ReverbKeepsTheDryImpulseAndAddsTheTail)
{
    // An impulse: at index 0 no comb has echoed yet, so the sample is the dry part (1 − 0.5 × 0.4) = 0.8; the
    // first left comb echoes after 1943 samples.
    Mix mix{std::vector<float>(10000, 0.0f), std::vector<float>(10000, 0.0f)};
    mix.left[0] = 1;
    mix.right[0] = 1;
    MusicGenerator::reverb(mix, 0.4f);
    EXPECT_FLOAT_EQ(mix.left[0], 0.8f);
    EXPECT_GT(peakOf(std::span<const float>(mix.left).subspan(1943)), 0.01f);
    EXPECT_NE(mix.left, mix.right); // different delays per channel
}

TEST(MusicEffectsTest, LowpassSmoothsAStep)
{
    // A step through a one-pole low-pass at 3600 Hz: α = e^(−2π × 3600 / 48000) ≈ 0.6242, so the first output is
    // 1 − α ≈ 0.3758 and the output approaches 1.
    Mix mix{std::vector<float>(100, 1.0f), std::vector<float>(100, 1.0f)};
    MusicGenerator::lowpass(mix, 3600);
    EXPECT_NEAR(mix.left[0], 0.3758, 1e-4);
    EXPECT_NEAR(mix.left[99], 1.0, 1e-5);
}

TEST(MusicEffectsTest, VinylAddsTheSameNoiseToBothChannels)
{
    Mix mix{std::vector<float>(48000, 0.0f), std::vector<float>(48000, 0.0f)};
    SeededRNG rng(5);
    MusicGenerator::vinyl(mix, rng);
    EXPECT_EQ(mix.left, mix.right);
    EXPECT_GT(peakOf(mix.left), 0.0f);
    EXPECT_LT(peakOf(mix.left), 0.06f); // hiss of 0.004 plus crackles of at most 0.05
}

} // namespace
} // namespace vorlen
