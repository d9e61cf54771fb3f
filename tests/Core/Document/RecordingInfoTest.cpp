/*
 * Checks how a RecordingInfo is built, written to JSON and read back. The tests start from a
 * constructed value, turn it into a JSONValue with toJSON, in some cases change or erase a key,
 * and hand the result to decodeDocument. What comes back shows which keys may be missing, which
 * ones stop the load, and which numbers are refused.
 */
#include "Core/Document/RecordingInfo.h"

#include <gtest/gtest.h>

namespace vorlen {
namespace {

TEST(RecordingInfoTest, InitializerDefaults)
{
    const RecordingInfo info(640, 360, QRectF(0, 0, 320, 180), 12);
    EXPECT_EQ(info.screenFile, QStringLiteral("screen.mov"));
    EXPECT_EQ(info.eventsFile, QStringLiteral("events.json"));
    EXPECT_FALSE(info.systemAudioFile);
    EXPECT_FALSE(info.microphoneFile);
    EXPECT_FALSE(info.cameraFile);
    EXPECT_EQ(info.cameraOffset, 0);
    EXPECT_EQ(info.scale, 2);
    EXPECT_EQ(info.frameRate, 60);
    EXPECT_EQ(info.sourceKind, QStringLiteral("display"));
    EXPECT_EQ(info.targetName, QStringLiteral("Display"));
    EXPECT_EQ(info.captureRect, CGRectCodable(0, 0, 320, 180));
    EXPECT_EQ(info.duration, 12);
    EXPECT_EQ(info.pixelSize(), QSizeF(640.0, 360.0));
}

TEST(RecordingInfoTest, WritesOnlyPresentFiles)
{
    const JSONValue json = RecordingInfo(640, 360, QRectF(0, 0, 320, 180), 12).toJSON();
    EXPECT_EQ(json["systemAudioFile"], nullptr);
    EXPECT_EQ(json["microphoneFile"], nullptr);
    EXPECT_EQ(json["cameraFile"], nullptr);
    ASSERT_NE(json["eventsFile"], nullptr);
    EXPECT_EQ(json["eventsFile"]->stringValue(), QStringLiteral("events.json"));
    // Eleven is the ten keys that RequiredKeysFail erases in turn plus eventsFile, so the count
    // also shows that frameCount and repeatedFrames are left out while unset.
    EXPECT_EQ(json.objectValue()->size(), 11u);
}

TEST(RecordingInfoTest, MissingOptionalKeysReadAsAbsentNotAsDefaults)
{
    JSONValue json = RecordingInfo(640, 360, QRectF(0, 0, 320, 180), 12).toJSON();
    // A file can lack a value by having no such key or by holding null, and both must decode to an
    // empty optional. The constructor fills eventsFile with events.json, so a decoder that fell
    // back on that default would bring the name back.
    json.objectValue()->erase(QStringLiteral("eventsFile"));
    (*json.objectValue())[QStringLiteral("cameraFile")] = JSONValue();
    const Result<RecordingInfo> info = decodeDocument<RecordingInfo>(json);
    ASSERT_TRUE(info.has_value()) << info.error().message.toStdString();
    EXPECT_FALSE(info.value().eventsFile);
    EXPECT_FALSE(info.value().cameraFile);
    // Takes saved before frames were counted.
    EXPECT_FALSE(info.value().frameCount);
    EXPECT_FALSE(info.value().repeatedFrames);
}

TEST(RecordingInfoTest, RequiredKeysFail)
{
    const JSONValue full = RecordingInfo(640, 360, QRectF(0, 0, 320, 180), 12).toJSON();
    for (const char* key : {"screenFile", "cameraOffset", "pixelWidth", "pixelHeight", "scale", "captureRect",
                            "duration", "frameRate", "sourceKind", "targetName"}) {
        // A fresh copy for each key keeps the other nine in place, so the error can only come from
        // the one erased.
        JSONValue partial = full;
        partial.objectValue()->erase(QString::fromUtf8(key));
        const Result<RecordingInfo> info = decodeDocument<RecordingInfo>(partial);
        ASSERT_FALSE(info.has_value()) << key;
        EXPECT_TRUE(info.error().message.contains(QLatin1String(key)));
    }
}

TEST(RecordingInfoTest, RoundTripsEveryField)
{
    RecordingInfo info(3024, 1964, QRectF(-10, 20, 1512, -982), 61.25);
    info.systemAudioFile = QStringLiteral("system.m4a");
    info.microphoneFile = QStringLiteral("mic.m4a");
    info.cameraFile = QStringLiteral("camera.mov");
    // Clearing the constructor's default checks that absence itself survives the round trip.
    info.eventsFile.reset();
    info.cameraOffset = -0.125;
    info.scale = 1;
    info.frameRate = 29.97;
    info.sourceKind = QStringLiteral("window");
    info.targetName = QStringLiteral("Terminal — zsh");
    info.frameCount = 3675;
    info.repeatedFrames = 212;
    const Result<RecordingInfo> decoded = decodeDocument<RecordingInfo>(info.toJSON());
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded.value(), info);
}

TEST(RecordingInfoTest, PixelSizeMustBeIntegral)
{
    // The width is a valid number but has a fraction; decoding must fail, not cut 640.5 to 640.
    JSONValue json = RecordingInfo(640, 360, QRectF(0, 0, 320, 180), 12).toJSON();
    (*json.objectValue())[QStringLiteral("pixelWidth")] = 640.5;
    EXPECT_FALSE(decodeDocument<RecordingInfo>(json).has_value());
}

} // namespace
} // namespace vorlen
