/*
 * Checks how a tool's answer, JSON plus images, travels as one JSON value and how a picture is
 * encoded as a PNG under a byte limit. The wire tests write an output and read it back, then read
 * malformed input, from which the usable parts are kept. The picture tests decode the PNG again,
 * so they judge the image and not only its size.
 */
#include "Agent/Framework/ToolOutput.h"

#include <QImage>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <string>

namespace vorlen {
namespace {

JSONValue parsedOutput(const char* json)
{
    auto value = JSONValue::parse(QByteArray(json));
    EXPECT_TRUE(value.has_value()) << json;
    return value ? value.value() : JSONValue();
}

TEST(ToolOutputWireTest, RoundTripsJSONAndImages)
{
    // The length 7 is needed because the bytes contain a zero, at which a QByteArray built from a
    // plain C string would end.
    const ToolOutput output{JSONValue::object({{QStringLiteral("ok"), true}}),
                            {AgentImage{QByteArray("\x89PNG\0\x01\xff", 7), QStringLiteral("image/png")},
                             AgentImage{QByteArray("ab"), QStringLiteral("image/jpeg")}}};
    const JSONValue wire = output.wire();
    // Compares text, which pins the order of the keys and the padded base64 as well as the
    // content.
    EXPECT_EQ(QString::fromUtf8(wire.compact()),
              QStringLiteral(R"({"images":[{"data":"iVBORwAB/w==","mimeType":"image/png"},)"
                             R"({"data":"YWI=","mimeType":"image/jpeg"}],"json":{"ok":true}})"));
    EXPECT_EQ(ToolOutput::fromWire(wire), output);
}

TEST(ToolOutputWireTest, OutputWithoutImagesCarriesAnEmptyList)
{
    EXPECT_EQ(ToolOutput{JSONValue(3)}.wire(), parsedOutput(R"({"images": [], "json": 3})"));
}

TEST(ToolOutputWireTest, KeepsOnlyWellFormedImages)
{
    // The first six entries are dropped: a bare string, one without data, two with text that
    // strict base64 refuses (the second only for its line break), a number as data and an empty
    // object. The last three stay, and a mimeType that is absent or no string becomes image/png.
    const ToolOutput output = ToolOutput::fromWire(parsedOutput(R"({"json": [1], "images": [
        "iVBO",
        {"mimeType": "image/png"},
        {"data": "not base64!", "mimeType": "image/png"},
        {"data": "YW\nI=", "mimeType": "image/png"},
        {"data": 12},
        {},
        {"data": "YWI=", "mimeType": "image/gif"},
        {"data": "YWJj"},
        {"data": "YWJj", "mimeType": 4}
    ]})"));
    EXPECT_EQ(output.json, parsedOutput("[1]"));
    ASSERT_EQ(output.images.size(), 3u);
    EXPECT_EQ(output.images[0], (AgentImage{QByteArray("ab"), QStringLiteral("image/gif")}));
    EXPECT_EQ(output.images[1], (AgentImage{QByteArray("abc"), QStringLiteral("image/png")}));
    EXPECT_EQ(output.images[2], (AgentImage{QByteArray("abc"), QStringLiteral("image/png")}));
}

struct MalformedWireCase {
    const char* name;
    const char* wire;
    const char* expectedJSON;
    std::size_t expectedImages;
};

class MalformedWireTest : public testing::TestWithParam<MalformedWireCase> {};

TEST_P(MalformedWireTest, ReadsWhatIsWellFormed)
{
    // Reading gives a value and not an error. The two members are read independently: without
    // "json" the JSON is null but a good image still counts, and "images" that is no array leaves
    // the JSON as it was.
    const ToolOutput output = ToolOutput::fromWire(parsedOutput(GetParam().wire));
    EXPECT_EQ(output.json, parsedOutput(GetParam().expectedJSON));
    EXPECT_EQ(output.images.size(), GetParam().expectedImages);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MalformedWireTest,
    testing::Values(MalformedWireCase{"array", R"([{"json": 1}])", "null", 0},
                    MalformedWireCase{"string", R"("json")", "null", 0},
                    MalformedWireCase{"noJSONMember", R"({"images": [{"data": "YWI="}]})", "null", 1},
                    MalformedWireCase{"imagesNotAnArray", R"({"json": 2, "images": {"data": "YWI="}})", "2", 0}),
    [](const auto& row) { return std::string(row.param.name); });

QImage noise(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    // The fixed seed gives the same pixels on each run, so the encoded size does not vary between
    // runs.
    QRandomGenerator random(7);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Sets alpha to 255. Only the three colour bytes are random, which is where the 3
            // bytes a pixel in the size estimate come from.
            line[x] = random.generate() | 0xff000000u;
        }
    }
    return image;
}

TEST(AgentImagePNGTest, SmallPictureKeepsItsSize)
{
    QImage picture(64, 36, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::red);
    const Result<AgentImage> image = AgentImage::png(picture);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->mimeType, QStringLiteral("image/png"));
    const QImage decoded = QImage::fromData(image->data, "PNG");
    EXPECT_EQ(decoded.size(), QSize(64, 36));
    EXPECT_EQ(decoded.pixelColor(10, 10), QColor(Qt::red));
}

TEST(AgentImagePNGTest, LargePictureShrinksUnderTheLimit)
{
    // Noise does not compress: about 3 bytes a pixel, so 320 x 180 is ~170 kB against a 40 kB limit.
    const qsizetype limit = 40 * 1024;
    const Result<AgentImage> image = AgentImage::png(noise(320, 180), limit);
    ASSERT_TRUE(image.has_value());
    EXPECT_LE(image->data.size(), limit);
    const QImage decoded = QImage::fromData(image->data, "PNG");
    ASSERT_FALSE(decoded.isNull());
    EXPECT_LT(decoded.width(), 320);
    // 320 × sqrt(40/170) is about 155, well inside the two bounds.
    EXPECT_GT(decoded.width(), 100); // it shrinks by about sqrt(40/170), not to a thumbnail
    // Width and height are whole pixels, so the ratio can only come close to 16:9.
    EXPECT_NEAR(double(decoded.width()) / decoded.height(), 320.0 / 180.0, 0.05);
}

// Solved for the limit, this allows at most 6 MiB: 6 × 4/3 = 8, plus 2 makes 10.
TEST(AgentImagePNGTest, DefaultLimitKeepsTheAnswerLineUnderTenMebibytes)
{
    // Base64 grows by 4/3; the JSON and protocol frame need far less than the 2 MiB left over.
    EXPECT_LE(AgentImage::kMaxImageBytes * 4 / 3 + 2 * 1024 * 1024, 10 * 1024 * 1024);
}

TEST(AgentImagePNGTest, RefusesWhatCannotFit)
{
    EXPECT_FALSE(AgentImage::png(QImage()).has_value());
    // Ten bytes hold little more than the 8-byte PNG signature, so no amount of shrinking can
    // succeed and the call must end with an error.
    const Result<AgentImage> tooSmall = AgentImage::png(noise(32, 32), 10);
    ASSERT_FALSE(tooSmall.has_value());
    EXPECT_EQ(tooSmall.error().code, Error::Code::encoding);
}

} // namespace
} // namespace vorlen
