/*
 * Checks overlays: their defaults, which JSON keys they need, how masks survive a round trip, and
 * when they are visible. The decoding cases share one valid JSON object, and each edits its own
 * copy with the helpers with and without. An overlay counts as a mask here once it carries a
 * redaction.
 */
#include "Core/Document/Overlay.h"

#include "Core/JSONEdits.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vorlen {
namespace {

// Returns a fresh object on every call, so one case's edit cannot leak into another.
JSONValue overlayJSON()
{
    return Overlay(Overlay::Kind::text, 2, 5, QRectF(0.1, 0.2, 0.3, 0.4)).toJSON();
}

TEST(OverlayTest, InitializerDefaultsAndEncoding)
{
    const Overlay overlay(Overlay::Kind::text, 2, 5, QRectF(0.1, 0.2, 0.3, 0.4));
    EXPECT_EQ(overlay.rect, CGRectCodable(0.1, 0.2, 0.3, 0.4));
    EXPECT_EQ(overlay.text, QStringLiteral("Text"));
    EXPECT_EQ(overlay.fontSize, 64);
    EXPECT_EQ(overlay.colorHex, QStringLiteral("#FFFFFF"));
    EXPECT_EQ(overlay.blurRadius, 24);
    EXPECT_FALSE(overlay.isMask());

    const JSONValue json = overlay.toJSON();
    ASSERT_NE(json["backgroundHex"], nullptr);
    EXPECT_EQ(json["backgroundHex"]->stringValue(), QStringLiteral("#000000AA"));
    EXPECT_EQ(json["imagePath"], nullptr);
    EXPECT_EQ(json["redaction"], nullptr);

    Overlay noPill = overlay;
    // Clearing the background removes its key, so "no pill" is stored as a missing key.
    noPill.backgroundHex.reset();
    EXPECT_EQ(noPill.toJSON()["backgroundHex"], nullptr);
}

struct DecodeCase {
    const char* name;
    JSONValue json;
    bool decodes;
};

class OverlayDecodingTest : public testing::TestWithParam<DecodeCase> {};

// The decoder's message is printed when an overlay was expected to decode but did not.
TEST_P(OverlayDecodingTest, Decodes)
{
    const Result<Overlay> overlay = decodeDocument<Overlay>(GetParam().json);
    EXPECT_EQ(overlay.has_value(), GetParam().decodes)
        << (overlay.has_value() ? std::string() : overlay.error().message.toStdString());
}

// Keys are required whatever the kind: a text overlay without blurRadius fails. Kinds match by
// exact case, optional keys may be missing or null, and an unknown key such as opacity is ignored.
INSTANTIATE_TEST_SUITE_P(
    Keys, OverlayDecodingTest,
    testing::Values(DecodeCase{"plain", overlayJSON(), true},
                    DecodeCase{"kindCapitalised", with(overlayJSON(), "kind", "Text"), false},
                    DecodeCase{"kindUnknown", with(overlayJSON(), "kind", "spotlight"), false},
                    DecodeCase{"kindHighlight", with(overlayJSON(), "kind", "highlight"), true},
                    DecodeCase{"noBlurRadiusOnText", without(overlayJSON(), "blurRadius"), false},
                    DecodeCase{"noRect", without(overlayJSON(), "rect"), false},
                    DecodeCase{"noText", without(overlayJSON(), "text"), false},
                    DecodeCase{"noBackground", without(overlayJSON(), "backgroundHex"), true},
                    DecodeCase{"nullRedaction", with(overlayJSON(), "redaction", JSONValue()), true},
                    DecodeCase{"nullImagePath", with(overlayJSON(), "imagePath", JSONValue()), true},
                    DecodeCase{"foreignKey", with(overlayJSON(), "opacity", 0.5), true}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(OverlayTest, MissingBackgroundMeansNoPillNotTheDefault)
{
    // A constructed overlay starts with #000000AA, but a decoded one must not fall back to it.
    // Otherwise an overlay saved without a pill would gain one on reload.
    const Result<Overlay> overlay = decodeDocument<Overlay>(without(overlayJSON(), "backgroundHex"));
    ASSERT_TRUE(overlay.has_value());
    EXPECT_FALSE(overlay.value().backgroundHex);
    EXPECT_FALSE(overlay.value().imagePath);
    EXPECT_FALSE(overlay.value().redaction);
}

TEST(OverlayTest, RoundTripsAMask)
{
    // The overlay spans 1 to 3 while its redaction covers 4 to 6, so mixing up the two time ranges
    // would break the equality below.
    Overlay overlay(Overlay::Kind::blur, 1, 3, QRectF(0, 0, 1, 1));
    overlay.imagePath = QStringLiteral("media/logo.png");
    overlay.redaction = Redaction(SecretKind::apiKey, QStringLiteral("sk-…42"), QStringLiteral("ab12cd34"), 4, 6,
                                  {RedactionKey{4, CGRectCodable(0.1, 0.1, 0.2, 0.05)}});
    EXPECT_TRUE(overlay.isMask());
    const Result<Overlay> decoded = decodeDocument<Overlay>(overlay.toJSON());
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message.toStdString();
    EXPECT_EQ(decoded.value(), overlay);
}

struct VisibleCase {
    double time;
    bool visible;
};

class OverlayVisibilityTest : public testing::TestWithParam<VisibleCase> {};

TEST_P(OverlayVisibilityTest, StartIncludedEndExcluded)
{
    // The span is half open, 2 <= time < 5, so 2 shows the overlay and 5 does not. Of two overlays
    // that meet at 5, only the later one is visible there.
    const Overlay overlay(Overlay::Kind::highlight, 2, 5, QRectF(0, 0, 1, 1));
    EXPECT_EQ(overlay.isVisible(GetParam().time), GetParam().visible);
}

INSTANTIATE_TEST_SUITE_P(Times, OverlayVisibilityTest,
                         testing::Values(VisibleCase{1.999, false}, VisibleCase{2, true}, VisibleCase{4.999, true},
                                         VisibleCase{5, false}));

} // namespace
} // namespace vorlen
