/*
 * Checks where a Redaction masks the picture at a given time, how it is edited and how it is
 * stored. A mask has a span of source time and a track of keys, each a time with a rectangle;
 * rect(time) looks up the track, and bounds() covers all of it. The lookup depends on keys sorted
 * by time, so the constructor and the decoder are both expected to sort, while direct assignment
 * to the track is tested apart. Further tests cover the overlap measure iou, the status that turns
 * masking off, the titles and symbols of the kinds, and the coding of SecretScanInfo.
 */
#include "Core/Document/Redaction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace vorlen {
namespace {

// The two rectangles do not overlap, so a result equal to one of them cannot be mistaken for their
// union.
const CGRectCodable kFirst(0.1, 0.1, 0.2, 0.1);
const CGRectCodable kSecond(0.5, 0.4, 0.2, 0.1);
// The union of both: from (0.1, 0.1) to (0.7, 0.5).
const QRectF kBoth(0.1, 0.1, 0.6, 0.4);

// The keys sit exactly on the two ends of the span, 1.0 and 2.0, so times outside the keys are
// also outside the span.
Redaction twoKeyMask()
{
    return Redaction(SecretKind::apiKey, QStringLiteral("sk-…"), QStringLiteral("f00d"), 1.0, 2.0,
                     {RedactionKey{1.0, kFirst}, RedactionKey{2.0, kSecond}});
}

void expectRectNear(const std::optional<QRectF>& actual, const std::optional<QRectF>& expected)
{
    // The assertion leaves this helper when just one side has a value, which keeps the lines below
    // from reading an empty optional. Two empty sides pass. The small tolerance allows for sums
    // such as 0.1 + 0.6, which doubles do not hold exactly.
    ASSERT_EQ(actual.has_value(), expected.has_value());
    if (expected) {
        EXPECT_NEAR(actual->x(), expected->x(), 1e-12);
        EXPECT_NEAR(actual->y(), expected->y(), 1e-12);
        EXPECT_NEAR(actual->width(), expected->width(), 1e-12);
        EXPECT_NEAR(actual->height(), expected->height(), 1e-12);
    }
}

struct RectCase {
    const char* name;
    double time;
    // Empty when nothing is to be masked at that time.
    std::optional<QRectF> expected;
};

class RedactionRectTest : public testing::TestWithParam<RectCase> {};

TEST_P(RedactionRectTest, TwoKeys)
{
    expectRectNear(twoKeyMask().rect(GetParam().time), GetParam().expected);
}

// The span's ends have a slack of about a millionth of a second: 0.9999995 is 0.0000005 early and
// still gives the first key, while 0.999998 is 0.000002 early and gives nothing. Between two keys
// the answer is the union of both, not a rectangle partway along, so content moving at an unknown
// pace from one to the other stays covered. On a key's own time that key alone counts.
INSTANTIATE_TEST_SUITE_P(Times, RedactionRectTest,
                         testing::Values(RectCase{"beforeTolerance", 0.999998, std::nullopt},
                                         RectCase{"insideTolerance", 0.9999995, kFirst.rect()},
                                         RectCase{"firstKey", 1.0, kFirst.rect()}, RectCase{"between", 1.5, kBoth},
                                         RectCase{"justBeforeLast", 1.999, kBoth},
                                         RectCase{"lastKey", 2.0, kSecond.rect()},
                                         RectCase{"afterEndInsideTolerance", 2.0000005, kSecond.rect()},
                                         RectCase{"afterEnd", 2.1, std::nullopt},
                                         RectCase{"notANumber", std::numeric_limits<double>::quiet_NaN(), std::nullopt},
                                         RectCase{"infinite", std::numeric_limits<double>::infinity(), std::nullopt}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(RedactionTest, EmptyAndSingleKeyTracks)
{
    // Being inside the span is not enough: without a key there is no rectangle to return.
    const Redaction empty(SecretKind::manual, {}, {}, 0, 10, {});
    EXPECT_EQ(empty.rect(5), std::nullopt);
    EXPECT_EQ(empty.bounds(), std::nullopt);

    // One key holds for the whole span, before its time as well as after it, but not beyond the
    // span's end at 10.
    const Redaction single(SecretKind::manual, {}, {}, 0, 10, {RedactionKey{5, kSecond}});
    for (const double time : {0.0, 4.0, 5.0, 9.0, 10.0}) {
        EXPECT_EQ(single.rect(time), kSecond.rect()) << time;
    }
    EXPECT_EQ(single.rect(10.5), std::nullopt);
}

TEST(RedactionTest, KeysBetweenPicksTheSurroundingPair)
{
    const CGRectCodable third(0.8, 0.8, 0.1, 0.1);
    const Redaction mask(SecretKind::email, {}, {}, 0, 10,
                         {RedactionKey{1, kFirst}, RedactionKey{2, kSecond}, RedactionKey{3, third}});
    // At 2.5 the pair is the second and third key: from (0.5, 0.4) to (0.9, 0.9), which is 0.4 by
    // 0.5. The first key must not widen it, though it does count in bounds().
    expectRectNear(mask.rect(2.5), QRectF(0.5, 0.4, 0.4, 0.5));
    expectRectNear(mask.bounds(), QRectF(0.1, 0.1, 0.8, 0.8));
}

TEST(RedactionTest, UnionKeepsZeroSizedAndNegativeRects)
{
    // The zero-sized key is the point (0.9, 0.9), and the negative one covers (0.1, 0.1) to (0.3,
    // 0.3), so the union runs from 0.1 to 0.9 both ways. QRectF::united would skip the first, as
    // it treats a rectangle without width and height as null.
    const Redaction mask(
        SecretKind::manual, {}, {}, 0, 10,
        {RedactionKey{0, CGRectCodable(0.9, 0.9, 0, 0)}, RedactionKey{1, CGRectCodable(0.3, 0.3, -0.2, -0.2)}});
    expectRectNear(mask.rect(0.5), QRectF(0.1, 0.1, 0.8, 0.8));
}

TEST(RedactionTest, InitializerSortsTheTrackStably)
{
    // Shares time 2 with kSecond but is given after it, so an unstable sort could swap them and
    // change which one comes last.
    const CGRectCodable tie(0.2, 0.2, 0.1, 0.1);
    const Redaction mask(SecretKind::jwt, {}, {}, 0, 10,
                         {RedactionKey{2, kSecond}, RedactionKey{1, kFirst}, RedactionKey{2, tie}});
    ASSERT_EQ(mask.track.size(), 3u);
    EXPECT_EQ(mask.track[0], (RedactionKey{1, kFirst}));
    EXPECT_EQ(mask.track[1], (RedactionKey{2, kSecond}));
    EXPECT_EQ(mask.track[2], (RedactionKey{2, tie}));
    EXPECT_EQ(mask.status, RedactionStatus::pending);
    EXPECT_EQ(mask.style, RedactionStyle::blur);
    EXPECT_EQ(mask.origin, Redaction::Origin::scan);
    EXPECT_EQ(mask.confidence, 1.0);
    EXPECT_FALSE(mask.label);
}

// A drag moves or resizes every key alike and keeps each inside the frame; the mask remembers the user reshaped
// it, in the file too, while masks nobody touched keep writing no such key.
TEST(RedactionTest, AdjustingMovesEveryKeyAndIsRemembered)
{
    const Redaction mask = twoKeyMask();
    EXPECT_FALSE(mask.toJSON().objectValue()->contains(QStringLiteral("userAdjusted")));

    const Redaction widened = mask.adjusted(QPointF(-0.15, 0.0), QSizeF(0.1, -0.2));
    ASSERT_EQ(widened.track.size(), 2u);
    // (0.1, 0.1, 0.2, 0.1) moved left by 0.15 and widened by 0.1: (-0.05, 0.1, 0.3, 0.005) clipped at x = 0;
    // the height stops at its smallest, 0.005.
    EXPECT_EQ(widened.track[0].rect.rect(), QRectF(0.0, 0.1, 0.25, 0.005));
    // The second key gets the same change: x 0.5 − 0.15 = 0.35 and width 0.2 + 0.1 = 0.3. It stays
    // clear of the frame's edge, so nothing is clipped.
    EXPECT_EQ(widened.track[1].rect.rect(), QRectF(0.35, 0.4, 0.3, 0.005));
    EXPECT_TRUE(widened.userAdjusted);

    const Result<Redaction> decoded = decodeDocument<Redaction>(widened.toJSON());
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message.toStdString();
    EXPECT_EQ(decoded.value(), widened);
}

// A hand-edited file with keys out of order must still mask the right place.
TEST(RedactionTest, DecodingSortsTheTrack)
{
    Redaction mask = twoKeyMask();
    // Swapping the stored keys gets round the sorting in the constructor, so toJSON writes them in
    // the wrong order.
    std::swap(mask.track[0], mask.track[1]);
    const Result<Redaction> decoded = decodeDocument<Redaction>(mask.toJSON());
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message.toStdString();
    EXPECT_EQ(decoded.value(), twoKeyMask());
    EXPECT_EQ(decoded.value().rect(1.0), kFirst.rect());
    EXPECT_EQ(decoded.value().rect(2.0), kSecond.rect());
}

TEST(RedactionTest, RectStaysInsideTheTrackWhenAssignedOutOfOrder)
{
    Redaction mask = twoKeyMask();
    // No sort runs on assignment, so the lookup meets descending times. The test asks only that it
    // still returns some rectangle, not which one.
    mask.track = {RedactionKey{2.0, kSecond}, RedactionKey{1.0, kFirst}};
    EXPECT_TRUE(mask.rect(1.5).has_value());
}

struct IouCase {
    const char* name;
    QRectF a;
    QRectF b;
    double expected;
};

class RedactionIouTest : public testing::TestWithParam<IouCase> {};

TEST_P(RedactionIouTest, Overlap)
{
    EXPECT_NEAR(Redaction::iou(GetParam().a, GetParam().b), GetParam().expected, 1e-12);
    // Swapping the arguments must not change the result.
    EXPECT_NEAR(Redaction::iou(GetParam().b, GetParam().a), GetParam().expected, 1e-12);
}

// The value is the shared area divided by the area of the union. For "third" that is 1 / (2 + 2 −
// 1), and for "contained" 4 / 16. "negativeSize" describes the same area as the first rectangle of
// "third", from (0, 0) to (2, 1), and must give the same value.
INSTANTIATE_TEST_SUITE_P(Rects, RedactionIouTest,
                         testing::Values(IouCase{"self", QRectF(0.1, 0.2, 0.3, 0.4), QRectF(0.1, 0.2, 0.3, 0.4), 1},
                                         IouCase{"touching", QRectF(0, 0, 1, 1), QRectF(1, 0, 1, 1), 0},
                                         IouCase{"disjoint", QRectF(0, 0, 1, 1), QRectF(3, 3, 1, 1), 0},
                                         IouCase{"third", QRectF(0, 0, 2, 1), QRectF(1, 0, 2, 1), 1.0 / 3.0},
                                         IouCase{"contained", QRectF(0, 0, 4, 4), QRectF(1, 1, 2, 2), 0.25},
                                         IouCase{"negativeSize", QRectF(2, 1, -2, -1), QRectF(1, 0, 2, 1), 1.0 / 3.0},
                                         IouCase{"zeroSize", QRectF(0.5, 0.5, 0, 0), QRectF(0, 0, 1, 1), 0}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(RedactionTest, OnlyRejectedMasksStopMasking)
{
    Redaction mask = twoKeyMask();
    // A mask still waiting for a decision hides its content like an accepted one.
    for (const auto& [status, masking] :
         {std::pair{RedactionStatus::pending, true}, std::pair{RedactionStatus::accepted, true},
          std::pair{RedactionStatus::rejected, false}}) {
        mask.status = status;
        EXPECT_EQ(mask.isMasking(), masking) << rawValue(status).toStdString();
    }
}

TEST(RedactionTest, Coding)
{
    Redaction mask = twoKeyMask();
    mask.label = QStringLiteral("OpenAI key");
    mask.status = RedactionStatus::accepted;
    mask.style = RedactionStyle::pixelate;
    mask.confidence = 0.75;
    mask.origin = Redaction::Origin::recording;
    const JSONValue json = mask.toJSON();
    EXPECT_EQ(json["kind"]->stringValue(), QStringLiteral("apiKey"));
    EXPECT_EQ(json["origin"]->stringValue(), QStringLiteral("recording"));
    ASSERT_TRUE(decodeDocument<Redaction>(json).has_value());
    EXPECT_EQ(decodeDocument<Redaction>(json).value(), mask);

    JSONValue noLabel = json;
    noLabel.objectValue()->erase(QStringLiteral("label"));
    ASSERT_TRUE(decodeDocument<Redaction>(noLabel).has_value());
    EXPECT_FALSE(decodeDocument<Redaction>(noLabel).value().label);

    // An unknown status fails the decode and is not replaced by a default, which could change
    // whether the mask is applied.
    JSONValue badStatus = json;
    (*badStatus.objectValue())[QStringLiteral("status")] = "ignored";
    const Result<Redaction> failed = decodeDocument<Redaction>(badStatus);
    ASSERT_FALSE(failed.has_value());
    EXPECT_TRUE(failed.error().message.contains(QLatin1String("status")));

    // label is missing from this list because it may be absent, as shown above.
    for (const char* key : {"kind", "preview", "fingerprint", "status", "style", "confidence", "origin", "sourceStart",
                            "sourceEnd", "track"}) {
        JSONValue partial = json;
        partial.objectValue()->erase(QString::fromUtf8(key));
        EXPECT_FALSE(decodeDocument<Redaction>(partial).has_value()) << key;
    }

    // The key has a time but no rectangle. The message has to give its index in the track, so that
    // the bad entry can be found.
    JSONValue keyWithoutRect = json;
    (*keyWithoutRect.objectValue())[QStringLiteral("track")] = JSONValue::array({JSONValue::object({{"t", 1}})});
    const Result<Redaction> noRect = decodeDocument<Redaction>(keyWithoutRect);
    ASSERT_FALSE(noRect.has_value());
    EXPECT_TRUE(noRect.error().message.contains(QLatin1String("track[0]"))) << noRect.error().message.toStdString();
}

TEST(RedactionTest, KindTitlesAndSymbols)
{
    // A new kind changes this count and fails the test, a reminder to give it a title and a
    // symbol; the loop below then checks that neither is empty.
    EXPECT_EQ(RawValues<SecretKind>::table.size(), 11u);
    EXPECT_EQ(title(SecretKind::apiKey), QStringLiteral("API key / token"));
    EXPECT_EQ(title(SecretKind::envValue), QStringLiteral(".env secret"));
    EXPECT_EQ(title(SecretKind::manual), QStringLiteral("Manual mask"));
    EXPECT_EQ(symbol(SecretKind::jwt), QStringLiteral("key.fill"));
    EXPECT_EQ(symbol(SecretKind::iban), QStringLiteral("building.columns.fill"));
    EXPECT_EQ(symbol(SecretKind::manual), QStringLiteral("rectangle.dashed"));
    for (const auto& [kind, raw] : RawValues<SecretKind>::table) {
        EXPECT_FALSE(title(kind).isEmpty()) << raw;
        EXPECT_FALSE(symbol(kind).isEmpty()) << raw;
    }
}

TEST(SecretScanInfoTest, Coding)
{
    const SecretScanInfo info(QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30), Qt::UTC), 0.5, 1200, 300, 4, 12.75);
    const JSONValue json = info.toJSON();
    EXPECT_EQ(json["date"]->stringValue(), QStringLiteral("2024-05-01T10:20:30Z"));
    const Result<SecretScanInfo> decoded = decodeDocument<SecretScanInfo>(json);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded.value(), info);

    // findings is a count, so 4.5 must be refused.
    JSONValue fractional = json;
    (*fractional.objectValue())[QStringLiteral("findings")] = 4.5;
    EXPECT_FALSE(decodeDocument<SecretScanInfo>(fractional).has_value());
    // The loop walks the untouched json and erases from a copy, so its iterators stay valid.
    for (const auto& [key, value] : *json.objectValue()) {
        JSONValue partial = json;
        partial.objectValue()->erase(key);
        EXPECT_FALSE(decodeDocument<SecretScanInfo>(partial).has_value()) << key.toStdString();
    }
}

} // namespace
} // namespace vorlen
