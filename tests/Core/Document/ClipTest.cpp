/*
 * Covers a clip on the timeline: how long it lasts, what a new one starts with, and how it and its
 * source are stored as JSON. The length rows set range, speed and freeze, then read both
 * durations. Decoding tests send text through decodeText() to decodeDocument(), which hands back a
 * Result whose error message must name the key at fault. Clips carry an id that counts in
 * equality, so round trips compare with the very clip that was written.
 */
#include "Core/Document/Clip.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vorlen {
namespace {

// Fixed ids, so tests can check the exact stored text and also that different media compare
// unequal.
const QUuid kMediaA = QUuid::fromString(QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"));
const QUuid kMediaB = QUuid::fromString(QStringLiteral("{0B5A1F44-2C3D-4E5F-8A9B-0C1D2E3F4A5B}"));

// Keeps two failures apart: text that is not JSON fails the test itself, while a decoding error is
// returned for the caller to examine.
template <class T> Result<T> decodeText(const char* text)
{
    const Result<JSONValue> json = JSONValue::parse(QByteArray(text));
    EXPECT_TRUE(json.has_value()) << text;
    return decodeDocument<T>(json.value());
}

struct LengthCase {
    const char* name;
    double sourceStart;
    double sourceEnd;
    double speed;
    // Nothing means no freeze; 0.0 is a freeze of no length, which is a different case.
    std::optional<double> freeze;
    double timelineDuration;
    double sourceDuration;
};

class ClipLengthTest : public testing::TestWithParam<LengthCase> {};

TEST_P(ClipLengthTest, TimelineAndSourceDurations)
{
    const LengthCase& row = GetParam();
    Clip clip(row.sourceStart, row.sourceEnd, RecordingSource{});
    clip.speed = row.speed;
    clip.freezeDuration = row.freeze;
    // The length comes from a division, so the comparison lets the last few bits differ.
    EXPECT_DOUBLE_EQ(clip.timelineDuration(), row.timelineDuration);
    EXPECT_DOUBLE_EQ(clip.sourceDuration(), row.sourceDuration);
}

INSTANTIATE_TEST_SUITE_P(Speeds, ClipLengthTest,
                         testing::Values(LengthCase{"normal", 2, 12, 1, std::nullopt, 10, 10},
                                         LengthCase{"double", 2, 12, 2, std::nullopt, 5, 10},
                                         LengthCase{"half", 2, 12, 0.5, std::nullopt, 20, 10},
                                         LengthCase{"freezeIgnoresSpeedAndRange", 2, 12, 7, 3.0, 3, 10},
                                         LengthCase{"freezeOfZero", 2, 12, 1, 0.0, 0, 10},
                                         LengthCase{"zeroSpeedFloored", 2, 3, 0, std::nullopt, 100, 1},
                                         LengthCase{"negativeSpeedFloored", 2, 3, -1, std::nullopt, 100, 1},
                                         LengthCase{"reversedRange", 2, 1, 1, std::nullopt, 0, 0}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(ClipTest, InitializerDefaults)
{
    const Clip clip(0, 5, RecordingSource{});
    const Clip other(0, 5, RecordingSource{});
    // The id is made on construction, so the same arguments still give different clips.
    EXPECT_NE(clip.id, other.id);
    EXPECT_FALSE(clip.id.isNull());
    EXPECT_EQ(clip.speed, 1.0);
    EXPECT_EQ(clip.volume, 1.0);
    EXPECT_FALSE(clip.freezeDuration);
    EXPECT_FALSE(clip.muted || clip.hideCursor || clip.disableSmoothCursor);
    EXPECT_NE(clip, other) << "clips that differ only in id are not equal";
}

TEST(ClipTest, EncodesRecordingSourceAndLeavesOutAbsentFreeze)
{
    const Clip clip(0, 5, RecordingSource{});
    const JSONValue json = clip.toJSON();
    // A recording has no payload, yet its key must hold an empty object: the reader refuses null
    // or true there.
    EXPECT_EQ(*json["source"], JSONValue::object({{QStringLiteral("recording"), JSONValue::object()}}));
    // The lookup gives a null pointer for a key that is not there, so an unset freeze is left out
    // and not stored as null.
    EXPECT_EQ(json["freezeDuration"], nullptr);
    // The freeze would be the twelfth key; adding a stored field to the clip changes this count.
    EXPECT_EQ(json.objectValue()->size(), 11u);
}

TEST(ClipTest, EncodesMediaSourceWithUpperCaseUUID)
{
    const Clip clip(1, 2, MediaSource{kMediaA});
    EXPECT_EQ(clip.toJSON()["source"]->compact(),
              QByteArray(R"({"media":{"_0":"6F9619FF-8B86-D011-B42D-00C04FC964FF"}})"));
}

// Speed, volume, freeze and the flags differ from a new clip's values, so a field lost on the way
// shows. The trip goes through the JSON value, not through text.
TEST(ClipTest, RoundTripsEveryField)
{
    Clip clip(1.5, 9.25, MediaSource{kMediaB});
    clip.speed = 1.75;
    clip.freezeDuration = 2.5;
    clip.volume = 0.3;
    clip.fadeIn = 0.2;
    clip.fadeOut = 0.4;
    clip.muted = true;
    clip.hideCursor = true;
    clip.disableSmoothCursor = true;
    const Result<Clip> decoded = decodeDocument<Clip>(clip.toJSON());
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message.toStdString();
    EXPECT_EQ(decoded.value(), clip);
}

struct SourceCase {
    const char* name;
    const char* json;
    std::optional<ClipSource> expected; // nothing: fails
    // Read just for rows that expect a failure.
    const char* messagePart = "";
};

class ClipSourceDecodingTest : public testing::TestWithParam<SourceCase> {};

TEST_P(ClipSourceDecodingTest, Decodes)
{
    const SourceCase& row = GetParam();
    const Result<ClipSource> source = decodeText<ClipSource>(row.json);
    if (row.expected) {
        ASSERT_TRUE(source.has_value()) << source.error().message.toStdString();
        EXPECT_EQ(source.value(), *row.expected);
    } else {
        ASSERT_FALSE(source.has_value());
        EXPECT_EQ(source.error().code, Error::Code::decoding);
        // Checks a part of the message, so the wording around the key may change freely.
        EXPECT_TRUE(source.error().message.contains(QLatin1String(row.messagePart)))
            << source.error().message.toStdString();
    }
}

// Exactly one of the keys recording and media must be present. Foreign keys are not counted, so
// "other" beside recording does no harm, while "Recording" alone counts as no key. Ids are read in
// lower case too. A fault inside the payload is reported with its path, as in "media._0" for an id
// one digit short.
INSTANTIATE_TEST_SUITE_P(
    Keys, ClipSourceDecodingTest,
    testing::Values(
        SourceCase{"recording", R"({"recording":{}})", ClipSource{RecordingSource{}}},
        SourceCase{"recordingIgnoresInnerKeys", R"({"recording":{"x":1}})", ClipSource{RecordingSource{}}},
        SourceCase{"recordingWithForeignKey", R"({"recording":{},"other":3})", ClipSource{RecordingSource{}}},
        SourceCase{"mediaLowerCase", R"({"media":{"_0":"6f9619ff-8b86-d011-b42d-00c04fc964ff"}})",
                   ClipSource{MediaSource{kMediaA}}},
        SourceCase{"both", R"({"recording":{},"media":{"_0":"6F9619FF-8B86-D011-B42D-00C04FC964FF"}})", std::nullopt,
                   "Invalid number of keys found, expected one."},
        SourceCase{"neither", R"({})", std::nullopt, "Invalid number of keys found, expected one."},
        SourceCase{"onlyForeign", R"({"Recording":{}})", std::nullopt, "Invalid number of keys found, expected one."},
        SourceCase{"mediaWithoutPayloadKey", R"({"media":{}})", std::nullopt, "_0"},
        SourceCase{"mediaBadUUID", R"({"media":{"_0":"6F9619FF-8B86-D011-B42D-00C04FC964F"}})", std::nullopt,
                   "media._0"},
        SourceCase{"recordingNotAnObject", R"({"recording":true})", std::nullopt, "recording"},
        SourceCase{"recordingNull", R"({"recording":null})", std::nullopt, "recording"},
        SourceCase{"notAnObject", R"("recording")", std::nullopt, "object"}),
    [](const auto& row) { return std::string(row.param.name); });

// Equal sources must hash alike, or a hash table would miss them. Equality looks at the media id
// and not just at the kind of source.
TEST(ClipSourceTest, EqualityAndHashAgree)
{
    const ClipSource a = MediaSource{kMediaA};
    EXPECT_EQ(a, ClipSource(MediaSource{kMediaA}));
    EXPECT_NE(a, ClipSource(MediaSource{kMediaB}));
    EXPECT_NE(a, ClipSource(RecordingSource{}));
    EXPECT_EQ(qHash(a), qHash(ClipSource(MediaSource{kMediaA})));
    EXPECT_EQ(mediaID(a), kMediaA);
    EXPECT_TRUE(isRecording(RecordingSource{}));
    EXPECT_EQ(mediaID(RecordingSource{}), std::nullopt);
}

// hideCursor is the one required key left out. freezeDuration is absent as well, but it is
// optional and so must not be the key named.
TEST(ClipTest, MissingRequiredKeyFailsWithItsName)
{
    const Result<Clip> clip = decodeText<Clip>(
        R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","source":{"recording":{}},"sourceStart":0,"sourceEnd":5,
            "speed":1,"volume":1,"fadeIn":0,"fadeOut":0,"muted":false,"disableSmoothCursor":false})");
    ASSERT_FALSE(clip.has_value());
    EXPECT_TRUE(clip.error().message.contains(QLatin1String("hideCursor"))) << clip.error().message.toStdString();
}

TEST(ClipTest, NullFreezeReadsAsNoFreeze)
{
    const Result<Clip> clip = decodeText<Clip>(
        R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","source":{"recording":{}},"sourceStart":0,"sourceEnd":5,
            "speed":1,"freezeDuration":null,"volume":1,"fadeIn":0,"fadeOut":0,"muted":false,"hideCursor":false,
            "disableSmoothCursor":false})");
    ASSERT_TRUE(clip.has_value()) << clip.error().message.toStdString();
    EXPECT_FALSE(clip.value().freezeDuration);
    // The 5 seconds of source at speed 1; a null taken as a freeze of 0 would give 0 here.
    EXPECT_EQ(clip.value().timelineDuration(), 5);
}

} // namespace
} // namespace vorlen
