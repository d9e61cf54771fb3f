/*
 * Pins down the words that stand for camera layouts in JSON, and which layout applies at a given
 * time when scenes overlap, leave gaps or are absent.
 */
#include "Core/Document/CameraScene.h"

#include <gtest/gtest.h>

#include <optional>

namespace vorlen {
namespace {

TEST(CameraSceneTest, LayoutRawValuesInDeclaredOrder)
{
    // Entries are checked by index, so reordering the table fails here as surely as dropping a
    // layout.
    const auto& table = RawValues<CameraScene::Layout>::table;
    ASSERT_EQ(table.size(), 4u);
    EXPECT_EQ(table[0].first, CameraScene::Layout::pictureInPicture);
    EXPECT_EQ(table[1].first, CameraScene::Layout::cameraOnly);
    EXPECT_EQ(table[2].first, CameraScene::Layout::screenOnly);
    EXPECT_EQ(table[3].first, CameraScene::Layout::sideBySide);
    EXPECT_EQ(fromRawValue<CameraScene::Layout>(QStringLiteral("Side by side")), CameraScene::Layout::sideBySide);
    EXPECT_EQ(fromRawValue<CameraScene::Layout>(QStringLiteral("sideBySide")), std::nullopt);
}

TEST(CameraSceneTest, DecodesDisplayWordsOnly)
{
    JSONValue json = CameraScene(1, 2, CameraScene::Layout::cameraOnly).toJSON();
    EXPECT_EQ(json["layout"]->stringValue(), QStringLiteral("Camera only"));

    (*json.objectValue())[QStringLiteral("layout")] = "Side by side";
    const Result<CameraScene> scene = decodeDocument<CameraScene>(json);
    ASSERT_TRUE(scene.has_value());
    EXPECT_EQ(scene.value().layout, CameraScene::Layout::sideBySide);

    (*json.objectValue())[QStringLiteral("layout")] = "sideBySide";
    // Only the layout word changed since the successful decode above, so the enumerator's name
    // alone causes the rejection.
    EXPECT_FALSE(decodeDocument<CameraScene>(json).has_value());

    for (const char* key : {"id", "start", "end", "layout"}) {
        // A fresh object each round leaves exactly one key missing, which shows that none of the
        // four has a fallback when decoding.
        JSONValue partial = CameraScene(1, 2, CameraScene::Layout::cameraOnly).toJSON();
        partial.objectValue()->erase(QString::fromUtf8(key));
        EXPECT_FALSE(decodeDocument<CameraScene>(partial).has_value()) << key;
    }
}

TEST(CameraSceneTest, FirstActiveSceneWins)
{
    EXPECT_EQ(CameraScene::layoutInForce({}, 3), CameraScene::Layout::pictureInPicture);

    // The scenes overlap from 2 to 4. At 3 both cover the time and the first one gives screenOnly.
    // A start is inclusive and an end exclusive: 0 is already screenOnly, 4 passes to cameraOnly,
    // and 6 falls back to pictureInPicture, as -1 does.
    const std::vector<CameraScene> scenes{CameraScene(0, 4, CameraScene::Layout::screenOnly),
                                          CameraScene(2, 6, CameraScene::Layout::cameraOnly)};
    const struct {
        double time;
        CameraScene::Layout layout;
    } rows[] = {{-1, CameraScene::Layout::pictureInPicture}, {0, CameraScene::Layout::screenOnly},
                {3, CameraScene::Layout::screenOnly},        {4, CameraScene::Layout::cameraOnly},
                {5.9, CameraScene::Layout::cameraOnly},      {6, CameraScene::Layout::pictureInPicture}};
    for (const auto& row : rows) {
        EXPECT_EQ(CameraScene::layoutInForce(scenes, row.time), row.layout) << row.time;
    }
}

} // namespace
} // namespace vorlen
