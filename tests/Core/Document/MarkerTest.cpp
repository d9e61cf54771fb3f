/*
 * Checks a timeline marker through its constructor, its derived values and its JSON form. The
 * tests build markers in code or from literal JSON text, send them through toJSON and
 * decodeDocument, and compare the results. No state is shared between tests, since each one makes
 * its own markers.
 */
#include "Core/Document/Marker.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vorlen {
namespace {

TEST(MarkerTest, InitializerDefaults)
{
    const Marker marker(12, 3, std::nullopt);
    EXPECT_TRUE(marker.note.isEmpty());
    EXPECT_EQ(marker.colorHex, QStringLiteral("#F5A524"));
    // Each construction draws a new id, so equal arguments still give distinct markers.
    EXPECT_NE(marker.id, Marker(12, 3, std::nullopt).id);
    // flagTime is the time plus the duration: 12 + 3 = 15, and plain 12 when the duration is zero.
    EXPECT_EQ(marker.flagTime(), 15);
    EXPECT_EQ(Marker(12, 0, std::nullopt).flagTime(), 12);
}

struct MistakeCase {
    std::optional<QString> tag;
    bool isMistake;
};

class MarkerMistakeTest : public testing::TestWithParam<MistakeCase> {};

TEST_P(MarkerMistakeTest, OnlyTheExactTag)
{
    Marker marker(1, 0, GetParam().tag);
    // A colour other than mistakeColor shows that isMistake depends on the tag alone.
    marker.colorHex = QStringLiteral("#00FF00");
    EXPECT_EQ(marker.isMistake(), GetParam().isMistake);
}

INSTANTIATE_TEST_SUITE_P(Tags, MarkerMistakeTest,
                         testing::Values(MistakeCase{QStringLiteral("Mistake"), true},
                                         MistakeCase{QStringLiteral("mistake"), false},
                                         MistakeCase{QStringLiteral("Mistake "), false},
                                         MistakeCase{QStringLiteral("B-Roll"), false},
                                         MistakeCase{std::nullopt, false}));

TEST(MarkerTest, MistakeConstants)
{
    EXPECT_EQ(QString(Marker::mistakeTag), QStringLiteral("Mistake"));
    EXPECT_EQ(QString(Marker::mistakeColor), QStringLiteral("#E5484D"));
}

TEST(MarkerTest, TagMissingOrNullReadsAsNoTagAndIsNotWritten)
{
    for (const char* text : {R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","time":1,"duration":0,"note":"",
                                 "colorHex":"#F5A524"})",
                             R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","time":1,"duration":0,"tag":null,
                                 "note":"","colorHex":"#F5A524"})"}) {
        const Result<Marker> marker = decodeDocument<Marker>(JSONValue::parse(QByteArray(text)).value());
        ASSERT_TRUE(marker.has_value()) << marker.error().message.toStdString();
        EXPECT_FALSE(marker.value().tag);
        // Looking up a key that is absent yields a null pointer, so this proves the key is left
        // out and not written as JSON null.
        EXPECT_EQ(marker.value().toJSON()["tag"], nullptr);
    }
}

TEST(MarkerTest, RoundTripAndStrictKeys)
{
    Marker marker(4.5, 2, QStringLiteral("A-Roll"));
    marker.note = QStringLiteral("Chapter one");
    marker.colorHex = QStringLiteral("#112233AA");
    const JSONValue json = marker.toJSON();
    const Result<Marker> decoded = decodeDocument<Marker>(json);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded.value(), marker);

    // The tag is not listed because a marker decodes without it.
    for (const char* key : {"id", "time", "duration", "note", "colorHex"}) {
        JSONValue partial = json;
        partial.objectValue()->erase(QString::fromUtf8(key));
        EXPECT_FALSE(decodeDocument<Marker>(partial).has_value()) << key;
    }
}

} // namespace
} // namespace vorlen
