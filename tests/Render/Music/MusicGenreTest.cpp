#include "Render/Music/MusicGenre.h"

#include "Render/Music/StableHash.h"

#include <gtest/gtest.h>

#include <QSet>

#include <string>
#include <vector>

namespace vorlen {
namespace {

struct HashCase {
    const char* name;
    const char* utf8;
    std::int64_t expected;
};

class StableHashTest : public testing::TestWithParam<HashCase> {};

// Fixed numbers: every generated track, voice and effect is seeded from this hash, so a change to it would change
// every generated sound. The first two are the published values; the rest were computed with an independent
// FNV-1a (64-bit) over the UTF-8 bytes, shifted right by one.
TEST_P(StableHashTest, IsTheShiftedFnv1aOfTheUtf8Bytes)
{
    EXPECT_EQ(hashValueStable(GetParam().utf8), GetParam().expected);
    EXPECT_EQ(hashValueStable(QString::fromUtf8(GetParam().utf8)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, StableHashTest,
                         testing::Values(HashCase{"empty", "", 0x65F94E7242111192LL},
                                         HashCase{"abc", "abc", 8327104087692716965LL},
                                         HashCase{"trackName", "Late Night Notes", 824854166284894959LL},
                                         HashCase{"nonAscii", "Caf\xC3\xA9", 220101133682049172LL}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(MusicGenreTest, CatalogueHasNineGenresInOrder)
{
    std::vector<QString> raw;
    std::vector<QString> titles;
    std::vector<double> tempos;
    for (const MusicGenre genre : kMusicGenres) {
        raw.push_back(rawValue(genre));
        titles.push_back(title(genre));
        tempos.push_back(bpm(genre));
    }
    EXPECT_EQ(raw, (std::vector<QString>{"lofi", "ambient", "instrumental", "electronic", "cinematic", "corporate",
                                         "piano", "jazz", "upbeat"}));
    EXPECT_EQ(titles, (std::vector<QString>{"Lo-Fi", "Ambient", "Instrumental", "Electronic", "Cinematic", "Corporate",
                                            "Piano", "Jazz", "Upbeat"}));
    EXPECT_EQ(tempos, (std::vector<double>{80, 64, 92, 122, 70, 110, 76, 104, 124}));
    EXPECT_EQ(fromRawValue<MusicGenre>(QStringLiteral("jazz")), MusicGenre::jazz);
    EXPECT_FALSE(fromRawValue<MusicGenre>(QStringLiteral("Jazz")).has_value());
    EXPECT_FALSE(fromRawValue<MusicGenre>(QStringLiteral("Lo-Fi")).has_value());
}

TEST(MusicGenreTest, EveryGenreHasThreeTracksSeededFromTheirNames)
{
    QSet<QString> ids;
    for (const MusicGenre genre : kMusicGenres) {
        const std::vector<MusicTrack> list = tracks(genre);
        ASSERT_EQ(list.size(), 3u);
        const std::vector<std::int64_t> bars{48, 56, 40};
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(list[i].genre, genre);
            EXPECT_EQ(list[i].bars, bars[i]);
            EXPECT_EQ(list[i].seed, static_cast<std::uint64_t>(hashValueStable(list[i].name)) + i);
            ids.insert(list[i].id());
        }
    }
    EXPECT_EQ(ids.size(), 27);
    const MusicTrack first = tracks(MusicGenre::lofi).front();
    EXPECT_EQ(first.name, QStringLiteral("Late Night Notes"));
    EXPECT_EQ(first.seed, 824854166284894959ULL);
    EXPECT_EQ(first.id(), QStringLiteral("lofi-824854166284894959-48"));
    EXPECT_EQ(tracks(MusicGenre::upbeat)[2].name, QStringLiteral("Jump Start"));
}

TEST(MusicGenreTest, DurationIsBarsOfFourBeatsAtTheTempo)
{
    EXPECT_DOUBLE_EQ((MusicTrack{MusicGenre::lofi, "x", 1, 48}.duration()), 144);
    EXPECT_NEAR((MusicTrack{MusicGenre::electronic, "x", 1, 56}.duration()), 110.1639344, 1e-6); // 224 × 60 / 122
    EXPECT_DOUBLE_EQ((MusicTrack{MusicGenre::ambient, "x", 1, 0}.duration()), 0);
}

TEST(MusicTrackTest, JsonRoundTripKeepsTheWholeSeed)
{
    // 2^64 − 5 does not fit a double exactly; the seed travels as text.
    const MusicTrack track{MusicGenre::jazz, QStringLiteral("Blue Corner"), 18446744073709551611ULL, 40};
    const JSONValue json = track.toJSON();
    EXPECT_EQ(*json["seed"], JSONValue("18446744073709551611"));
    EXPECT_EQ(*json["genre"], JSONValue("jazz"));
    const Result<MusicTrack> decoded = decodeDocument<MusicTrack>(JSONValue::parse(json.compact()).value());
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message.toStdString();
    EXPECT_EQ(decoded.value(), track);
}

struct DecodeCase {
    const char* name;
    const char* json;
    bool decodes;
};

class MusicTrackDecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(MusicTrackDecodeTest, AcceptsOnlyWellFormedTracks)
{
    const Result<JSONValue> json = JSONValue::parse(QByteArray(GetParam().json));
    ASSERT_TRUE(json.has_value());
    EXPECT_EQ(decodeDocument<MusicTrack>(json.value()).has_value(), GetParam().decodes);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MusicTrackDecodeTest,
    testing::Values(
        DecodeCase{"seedAsNumber", R"({"genre":"lofi","name":"A","seed":12345,"bars":8})", true},
        DecodeCase{"seedAt2To53", R"({"genre":"lofi","name":"A","seed":9007199254740992,"bars":8})", true},
        DecodeCase{"seedAbove2To53", R"({"genre":"lofi","name":"A","seed":9007199254740994,"bars":8})", false},
        DecodeCase{"negativeSeed", R"({"genre":"lofi","name":"A","seed":-1,"bars":8})", false},
        DecodeCase{"fractionalSeed", R"({"genre":"lofi","name":"A","seed":1.5,"bars":8})", false},
        DecodeCase{"seedTextWithJunk", R"({"genre":"lofi","name":"A","seed":"12x","bars":8})", false},
        DecodeCase{"seedTextTooLarge", R"({"genre":"lofi","name":"A","seed":"18446744073709551616","bars":8})", false},
        DecodeCase{"genreRock", R"({"genre":"rock","name":"A","seed":"1","bars":8})", false},
        DecodeCase{"genreTitle", R"({"genre":"Lo-Fi","name":"A","seed":"1","bars":8})", false},
        DecodeCase{"missingBars", R"({"genre":"lofi","name":"A","seed":"1"})", false},
        DecodeCase{"fractionalBars", R"({"genre":"lofi","name":"A","seed":"1","bars":2.5})", false}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace vorlen
