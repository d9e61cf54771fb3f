/*
 * Checks how a media library item is built, written to JSON and read back. Kinds are tested from
 * hand-made JSON text, which can hold values the enum cannot, while the other tests start from a
 * constructed item and its toJSON output. Decoding failures must also name the key at fault.
 */
#include "Core/Document/MediaItem.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vorlen {
namespace {

// The kind is spliced in as raw JSON, so a caller passes the quotes for a string and can also pass
// a bare number such as 0.
QByteArray itemWithKind(const char* kind)
{
    return QByteArray(R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","name":"Intro","path":"media/intro.mp4",)"
                      R"("isReference":false,"duration":3.5,"folder":"Imported","kind":)") +
           kind + "}";
}

// An empty expected value means that decoding must fail.
struct KindCase {
    const char* json;
    std::optional<MediaItem::Kind> expected;
};

class MediaItemKindTest : public testing::TestWithParam<KindCase> {};

TEST_P(MediaItemKindTest, KindRawValuesAreExact)
{
    const Result<MediaItem> item = decodeDocument<MediaItem>(JSONValue::parse(itemWithKind(GetParam().json)).value());
    if (GetParam().expected) {
        ASSERT_TRUE(item.has_value()) << item.error().message.toStdString();
        EXPECT_EQ(item.value().kind, *GetParam().expected);
    } else {
        ASSERT_FALSE(item.has_value());
        EXPECT_TRUE(item.error().message.contains(QLatin1String("kind")));
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, MediaItemKindTest,
                         testing::Values(KindCase{R"("video")", MediaItem::Kind::video},
                                         KindCase{R"("audio")", MediaItem::Kind::audio},
                                         KindCase{R"("image")", MediaItem::Kind::image},
                                         KindCase{R"("Video")", std::nullopt}, KindCase{R"("photo")", std::nullopt},
                                         KindCase{"0", std::nullopt}));

TEST(MediaItemTest, InitializerDefaultsAndRoundTrip)
{
    MediaItem item(QStringLiteral("Beat"), QStringLiteral("media/beat.wav"), MediaItem::Kind::audio);
    EXPECT_FALSE(item.isReference);
    EXPECT_EQ(item.duration, 0);
    EXPECT_EQ(item.folder, QStringLiteral("Imported"));
    EXPECT_NE(item.id, MediaItem(item.name, item.path, item.kind).id);

    item.isReference = true;
    item.duration = 12.5;
    item.folder = QStringLiteral("Music");
    const Result<MediaItem> decoded = decodeDocument<MediaItem>(item.toJSON());
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded.value(), item);
    // The seven keys are id, name, path, isReference, duration, folder and kind. A new stored
    // field changes this count.
    EXPECT_EQ(item.toJSON().objectValue()->size(), 7u);
}

TEST(MediaItemTest, EveryKeyIsRequired)
{
    const JSONValue full = MediaItem(QStringLiteral("a"), QStringLiteral("b"), MediaItem::Kind::video).toJSON();
    // The loop walks the full object and erases from a copy, so the iteration stays valid and
    // exactly one key is missing each time.
    for (const auto& [key, value] : *full.objectValue()) {
        JSONValue partial = full;
        partial.objectValue()->erase(key);
        const Result<MediaItem> item = decodeDocument<MediaItem>(partial);
        ASSERT_FALSE(item.has_value()) << key.toStdString();
        EXPECT_TRUE(item.error().message.contains(key)) << item.error().message.toStdString();
    }
}

} // namespace
} // namespace vorlen
