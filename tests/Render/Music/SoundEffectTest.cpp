#include "Render/Music/SoundEffect.h"

#include "Render/Music/MusicGenerator.h"
#include "SampleChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vorlen {
namespace {

struct EffectCase {
    const char* name;
    SoundEffect effect;
    const char* title;
    const char* symbol;
    std::size_t expectedSamples;
    std::uint64_t expectedChecksum; // recorded from this implementation (glibc's libm on x86-64)
};

class SoundEffectTest : public testing::TestWithParam<EffectCase> {};

TEST_P(SoundEffectTest, SynthesisesItsLengthPeakingAtExactlyPointEight)
{
    const EffectCase& row = GetParam();
    const std::vector<float> samples = vorlen::samples(row.effect);
    EXPECT_EQ(samples.size(), row.expectedSamples);
    EXPECT_EQ(sampleCount(row.effect), row.expectedSamples);
    EXPECT_DOUBLE_EQ(duration(row.effect), static_cast<double>(row.expectedSamples) / 48000);
    EXPECT_EQ(peakOf(samples), 0.8f); // also fails on any NaN or infinity
    EXPECT_EQ(rawValue(row.effect), QString::fromUtf8(row.name));
    EXPECT_EQ(title(row.effect), QString::fromUtf8(row.title));
    EXPECT_EQ(symbol(row.effect), QString::fromUtf8(row.symbol));
}

TEST_P(SoundEffectTest, IsTheSameOnEveryCall)
{
    const std::vector<float> first = samples(GetParam().effect);
    EXPECT_EQ(samples(GetParam().effect), first);
    EXPECT_EQ(sampleChecksum(first), GetParam().expectedChecksum);
}

INSTANTIATE_TEST_SUITE_P(
    Catalogue, SoundEffectTest,
    testing::Values(
        EffectCase{"whoosh", SoundEffect::whoosh, "Whoosh", "wind", 26400, 13613513540909365193u},
        EffectCase{"swoosh", SoundEffect::swoosh, "Swoosh up", "wind", 19200, 2338100080727941753u},
        EffectCase{"pop", SoundEffect::pop, "Pop", "circle.fill", 5760, 6648318733637148351u},
        EffectCase{"click", SoundEffect::click, "Click", "cursorarrow.click", 1440, 17958711003649612791u},
        EffectCase{"ding", SoundEffect::ding, "Ding", "bell", 76800, 6222390496774354073u},
        EffectCase{"success", SoundEffect::success, "Success", "checkmark.seal", 67200, 6296637943112463182u},
        EffectCase{"typing", SoundEffect::typing, "Typing", "keyboard", 57600, 1539305405177870606u},
        EffectCase{"notification", SoundEffect::notification, "Notification", "bell", 63360, 3599012260787427482u},
        EffectCase{"impact", SoundEffect::impact, "Impact", "burst", 120000, 11955608310426929630u},
        EffectCase{"riser", SoundEffect::riser, "Riser", "arrow.up.right", 96000, 16975514839480795302u}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(SoundEffectCatalogueTest, ListsTenEffectsInOrder)
{
    std::vector<QString> raw;
    for (const SoundEffect effect : kSoundEffects) {
        raw.push_back(rawValue(effect));
    }
    EXPECT_EQ(raw, (std::vector<QString>{"whoosh", "swoosh", "pop", "click", "ding", "success", "typing",
                                         "notification", "impact", "riser"}));
    EXPECT_EQ(fromRawValue<SoundEffect>(QStringLiteral("ding")), SoundEffect::ding);
    EXPECT_FALSE(fromRawValue<SoundEffect>(QStringLiteral("Ding")).has_value());
    EXPECT_DOUBLE_EQ(duration(SoundEffect::ding), 1.6);
    EXPECT_DOUBLE_EQ(duration(SoundEffect::notification), 1.32);
}

TEST(SoundEffectCatalogueTest, TypingClicksFromTheStartAndEndsBeforeTheBufferDoes)
{
    // Clicks start every 0.07 to 0.16 s while t < 1.1 s and last 1200 samples: the last ends before 54000.
    const std::vector<float> typing = samples(SoundEffect::typing);
    EXPECT_NE(typing[0], 0.0f);
    EXPECT_TRUE(std::all_of(typing.begin() + 54000, typing.end(), [](float s) { return s == 0.0f; }));
}

TEST(SoundEffectCatalogueTest, NotificationAddsTheHigherChimeAfterPointTwelveSeconds)
{
    // Before sample 5760 only the lower bell (MIDI 84, 0.9 s) sounds, scaled by the one peak factor.
    const std::vector<float> notification = samples(SoundEffect::notification);
    const std::vector<float> low = MusicGenerator::bell(MusicGenerator::frequency(84), 0.9);
    const float scale = notification[1000] / low[1000];
    for (const std::size_t i : {500u, 2000u, 5759u}) {
        EXPECT_NEAR(notification[i], low[i] * scale, 1e-6) << i;
    }
    EXPECT_GT(std::abs(notification[5800] - low[5800] * scale), 1e-4);
    EXPECT_NE(notification[60000], 0.0f); // rings on past the lower bell's 43200 samples
}

TEST(SoundEffectCatalogueTest, SweepsDifferInNoiseAndShape)
{
    const std::vector<float> whoosh = samples(SoundEffect::whoosh);
    const std::vector<float> swoosh = samples(SoundEffect::swoosh);
    EXPECT_FALSE(std::equal(swoosh.begin(), swoosh.end(), whoosh.begin()));
    // The whoosh peaks near 0.55 of its length, the riser near its end.
    const auto loudest = [](const std::vector<float>& s) {
        return static_cast<double>(
                   std::max_element(s.begin(), s.end(), [](float a, float b) { return std::abs(a) < std::abs(b); }) -
                   s.begin()) /
               static_cast<double>(s.size());
    };
    EXPECT_NEAR(loudest(whoosh), 0.55, 0.15);
    EXPECT_GT(loudest(samples(SoundEffect::riser)), 0.8);
}

} // namespace
} // namespace vorlen
