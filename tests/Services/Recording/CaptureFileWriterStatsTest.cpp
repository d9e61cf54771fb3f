/*
 * Checks that the writer's counters survive a trip through JSON and that capture errors read as
 * the exact sentences expected. The stats test encodes fresh counters, decodes changed ones and
 * then decodes a document with a key removed. The error test compares whole strings, so a change
 * of wording has to be made here too.
 */
#include "Services/Recording/CaptureFileWriterStats.h"
#include "Services/Recording/CaptureError.h"

#include <gtest/gtest.h>

namespace vorlen {
namespace {

TEST(CaptureFileWriterStatsTest, EncodesEveryCounterAndRequiresEveryKey)
{
    const CaptureFileWriterStats fresh;
    const JSONValue json = fresh.toJSON();
    for (const char* key :
         {"sourceFrames", "duplicatedFrames", "encoderBusyDrops", "changedRepeats", "system", "microphone"}) {
        EXPECT_NE(json[key], nullptr) << key;
    }
    EXPECT_EQ(json["system"]->objectValue()->size(), 9u);
    EXPECT_EQ(json["sourceFrames"]->intValue(), 0);

    // The changed values differ from one another and touch the top level and both audio sources,
    // so swapped or dropped fields break the equality below.
    CaptureFileWriterStats stats;
    stats.sourceFrames = 7;
    stats.changedRepeats = 3;
    stats.microphone.maxJitterMs = 4.5;
    stats.system.trimmed = 2;
    const auto decoded = decodeDocument<CaptureFileWriterStats>(stats.toJSON());
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded.value(), stats);

    JSONValue missing = fresh.toJSON();
    // The nested object is edited on its own and put back, leaving one key gone a level down. Its
    // value was zero, yet decoding must fail rather than fall back to a default, and the message
    // must name the key.
    JSONValue system = *missing["system"];
    system.objectValue()->erase(QStringLiteral("trimmed"));
    (*missing.objectValue())[QStringLiteral("system")] = system;
    const auto failed = decodeDocument<CaptureFileWriterStats>(missing);
    ASSERT_FALSE(failed.has_value());
    EXPECT_TRUE(failed.error().message.contains(QStringLiteral("trimmed"))) << failed.error().message.toStdString();
}

// A writer failure puts a fixed lead-in before its detail, while a denied permission and an
// unavailable target show their text unchanged.
TEST(CaptureErrorTest, DescriptionsAreTheShownSentences)
{
    EXPECT_EQ(CaptureError::writerFailed(QStringLiteral("cannot add video input")).errorDescription(),
              QStringLiteral("Could not write the recording: cannot add video input"));
    EXPECT_EQ(CaptureError::noFrames().errorDescription(), QStringLiteral("No screen frames were captured."));
    EXPECT_EQ(CaptureError::permissionDenied(QStringLiteral("Allow screen capture.")).errorDescription(),
              QStringLiteral("Allow screen capture."));
    EXPECT_EQ(CaptureError::targetUnavailable(QStringLiteral("The window is gone.")).errorDescription(),
              QStringLiteral("The window is gone."));
}

} // namespace
} // namespace vorlen
