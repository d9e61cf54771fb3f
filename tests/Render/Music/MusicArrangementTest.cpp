#include "Render/Music/MusicGenerator.h"

#include "SampleChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace vorlen {
namespace {

using Chord = MusicGenerator::Chord;
using Mix = MusicGenerator::Mix;

Mix rendered(const MusicTrack& track)
{
    Result<Mix> mix = MusicGenerator::render(track);
    EXPECT_TRUE(mix.has_value());
    return mix.has_value() ? std::move(mix).value() : Mix{};
}

TEST(MusicChordsTest, LateNightNotesPlaysTheFirstLoFiProgressionInA)
{
    // Its generator draws key 57 (index 0) and progression 0: 5/maj7, 4/min7, 2/min7, 0/maj7 above A.
    // D maj7 62 66 69 73 folds 73 down to 61; its root 62 ≥ 61 drops an octave to 50. C# min7 61 64 68 71, root 49.
    SeededRNG rng(tracks(MusicGenre::lofi).front().seed);
    const std::vector<Chord> chords = MusicGenerator::chords(MusicGenre::lofi, rng);
    EXPECT_EQ(chords,
              (std::vector<Chord>{
                  {50, {61, 62, 66, 69}}, {49, {61, 64, 68, 71}}, {59, {59, 62, 66, 69}}, {57, {57, 61, 64, 68}}}));
}

TEST(MusicChordsTest, TonesAndRootsStayInRangeAndTwoDrawsAreTaken)
{
    for (const MusicGenre genre : kMusicGenres) {
        for (std::uint64_t seed = 0; seed < 300; ++seed) {
            SeededRNG rng(seed);
            const std::vector<Chord> chords = MusicGenerator::chords(genre, rng);
            ASSERT_EQ(chords.size(), 4u);
            for (const Chord& chord : chords) {
                ASSERT_GE(chord.tones.size(), 3u);
                ASSERT_TRUE(std::is_sorted(chord.tones.begin(), chord.tones.end()));
                ASSERT_GE(chord.tones.front(), 55);
                ASSERT_LE(chord.tones.back(), 72);
                ASSERT_GE(chord.root, 49);
                ASSERT_LE(chord.root, 60);
            }
            SeededRNG twoDraws(seed);
            twoDraws.next();
            twoDraws.next();
            ASSERT_EQ(rng, twoDraws);
        }
    }
    EXPECT_EQ(MusicGenerator::pentatonic(60), (std::array<int, 5>{60, 62, 64, 67, 69}));
}

TEST(MusicRenderTest, RefusesBarCountsOutsideTheSaneRange)
{
    for (const std::int64_t bars : {std::int64_t{-1}, MusicGenerator::kMaxBars + 1, std::int64_t{1} << 40}) {
        const Result<Mix> mix = MusicGenerator::render({MusicGenre::lofi, QStringLiteral("Huge"), 1, bars});
        ASSERT_FALSE(mix.has_value()) << bars;
        EXPECT_EQ(mix.error().code, Error::Code::invalidArgument);
    }
    const Mix empty = rendered({MusicGenre::ambient, QStringLiteral("Empty"), 1, 0});
    EXPECT_TRUE(empty.left.empty());
    EXPECT_TRUE(empty.right.empty());
}

struct GenreCase {
    const char* name;
    MusicGenre genre;
    std::size_t expectedSamples;    // per channel, of nine bars
    std::uint64_t expectedChecksum; // of left then right
};

class MusicRenderGenreTest : public testing::TestWithParam<GenreCase> {};

// Nine bars of the genre's first catalogue track cover every recipe path: bar 8 has bit 3 set (fills, booms,
// melodies). The checksums were recorded from this implementation (glibc's libm on x86-64) and pin every sample:
// a change means every generated track of the genre sounds different, which must be deliberate.
TEST_P(MusicRenderGenreTest, RendersItsExactLengthAndSamplesWithinTheLimiter)
{
    MusicTrack track = tracks(GetParam().genre).front();
    track.bars = 9;
    const Mix mix = rendered(track);
    EXPECT_EQ(mix.left.size(), GetParam().expectedSamples);
    EXPECT_EQ(mix.right.size(), GetParam().expectedSamples);

    const float peak = std::max(peakOf(mix.left), peakOf(mix.right));
    EXPECT_LT(peak, 1 / 1.1f); // finite (NaN fails this) and below the normaliser's ceiling
    EXPECT_GT(peak, 0.05f);

    std::vector<float> both = mix.left;
    both.insert(both.end(), mix.right.begin(), mix.right.end());
    EXPECT_EQ(sampleChecksum(both), GetParam().expectedChecksum);
}

// Lengths: 36 beats × 60 / bpm × 48000 = 103680000 / bpm, rounded (1126956.52 → 1126957, 849836.07 → 849836, ...).
INSTANTIATE_TEST_SUITE_P(Genres, MusicRenderGenreTest,
                         testing::Values(GenreCase{"lofi", MusicGenre::lofi, 1296000, 6157661109711526705u},
                                         GenreCase{"ambient", MusicGenre::ambient, 1620000, 13723465593757181934u},
                                         GenreCase{"instrumental", MusicGenre::instrumental, 1126957,
                                                   1578579165753468979u},
                                         GenreCase{"electronic", MusicGenre::electronic, 849836, 12283093630405670940u},
                                         GenreCase{"cinematic", MusicGenre::cinematic, 1481143, 6978784726626217267u},
                                         GenreCase{"corporate", MusicGenre::corporate, 942545, 13282623396858690388u},
                                         GenreCase{"piano", MusicGenre::piano, 1364211, 15040358763279583853u},
                                         GenreCase{"jazz", MusicGenre::jazz, 996923, 8980408361773345858u},
                                         GenreCase{"upbeat", MusicGenre::upbeat, 836129, 16716141497981909120u}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(MusicRenderTest, CatalogueLoFiTrackIsExactly144Seconds)
{
    // 48 bars × 4 beats × 0.75 s × 48000 = 6912000 samples per channel.
    const Mix mix = rendered(tracks(MusicGenre::lofi).front());
    EXPECT_EQ(mix.left.size(), 6912000u);
    EXPECT_EQ(mix.right.size(), 6912000u);
    EXPECT_LT(std::max(peakOf(mix.left), peakOf(mix.right)), 1 / 1.1f);
}

TEST(MusicRenderTest, SameTrackSameSamplesOtherSeedOtherPiece)
{
    const Mix a = rendered({MusicGenre::jazz, QStringLiteral("A"), 1, 2});
    const Mix b = rendered({MusicGenre::jazz, QStringLiteral("A"), 2, 2});
    EXPECT_NE(a.left, b.left);
    // Rendered again, under another name (the name plays no part): identical.
    EXPECT_EQ(a, rendered({MusicGenre::jazz, QStringLiteral("B"), 1, 2}));
}

} // namespace
} // namespace vorlen
