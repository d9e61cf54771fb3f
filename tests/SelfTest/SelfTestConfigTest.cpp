/*
 * Checks how command line words become a Config and how a Config describes itself in its label.
 * Parsing reports no errors: in the rows here a missing or unreadable value leaves the option at
 * its default. Those rows form a table, each with its words and a condition the parsed result must
 * meet.
 */
#include "SelfTest/SelfTestConfig.h"

#include <gtest/gtest.h>

namespace vorlen::CaptureSelfTest {
namespace {

TEST(SelfTestConfigTest, NoWordsGiveTheDefaults)
{
    const Config config = Config::parse({});
    EXPECT_EQ(config, Config{});
    EXPECT_EQ(config.seconds, 3.0);
    EXPECT_EQ(config.fps, 60);
    EXPECT_EQ(config.mode, QStringLiteral("display"));
    EXPECT_EQ(config.codec, QStringLiteral("hevc"));
    EXPECT_TRUE(config.includeMenuBar);
    EXPECT_TRUE(config.exportProject);
    EXPECT_FALSE(config.keep);
    EXPECT_EQ(config.cameraFPS, 30);
}

// The name becomes part of the test's name, so it must be unique and made of letters and digits.
// The condition looks just at the fields its row is about.
struct ConfigCase {
    const char* name;
    QStringList words;
    std::function<bool(const Config&)> holds;
};
class SelfTestConfigParseTest : public testing::TestWithParam<ConfigCase> {};
TEST_P(SelfTestConfigParseTest, ReadsTheWords)
{
    EXPECT_TRUE(GetParam().holds(Config::parse(GetParam().words)));
}
// A value is the word after the first occurrence of its option, whatever it looks like, while a
// flag counts wherever it stands. So in "--window --keep" the second word is both the window's
// application and the keep flag. Whole numbers accept a plus sign, but "12.5" and a number too
// large for 64 bits fall back to 60.
INSTANTIATE_TEST_SUITE_P(
    Rows, SelfTestConfigParseTest,
    testing::Values(
        ConfigCase{"firstOccurrenceWins", {"--fps", "30", "--fps", "120"}, [](const Config& c) { return c.fps == 30; }},
        ConfigCase{"optionLastGivesDefault", {"--fps"}, [](const Config& c) { return c.fps == 60; }},
        ConfigCase{"emptyValueGivesDefault", {"--fps", ""}, [](const Config& c) { return c.fps == 60; }},
        ConfigCase{"fractionIsNoWholeNumber", {"--fps", "12.5"}, [](const Config& c) { return c.fps == 60; }},
        ConfigCase{"plusSign", {"--fps", "+25"}, [](const Config& c) { return c.fps == 25; }},
        ConfigCase{"beyond64Bits", {"--fps", "99999999999999999999"}, [](const Config& c) { return c.fps == 60; }},
        ConfigCase{"secondsNotANumber", {"--seconds", "abc"}, [](const Config& c) { return c.seconds == 3.0; }},
        ConfigCase{"secondsExponent", {"--seconds", "1e1"}, [](const Config& c) { return c.seconds == 10.0; }},
        ConfigCase{"resumeUnreadable",
                   {"--pause-at", "1", "--resume-at", "x"},
                   [](const Config& c) { return c.pauseAt == 1.0 && !c.resumeAt; }},
        ConfigCase{"valueMayLookLikeAFlag",
                   {"--window", "--keep"},
                   [](const Config& c) { return c.windowApp == QStringLiteral("--keep") && c.keep; }},
        ConfigCase{"textTakenAsWritten", {"--mode", "Window"}, [](const Config& c) { return c.mode == "Window"; }},
        ConfigCase{"flagsTakeNoValue",
                   {"--no-menu-bar", "--no-export", "--system-audio"},
                   [](const Config& c) { return !c.includeMenuBar && !c.exportProject && c.systemAudio; }},
        ConfigCase{"cameraOptions",
                   {"--camera-resolution", "1080p", "--camera-fps", "x"},
                   [](const Config& c) { return c.cameraResolution == "1080p" && c.cameraFPS == 30; }}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(SelfTestConfigTest, LabelNamesWhatIsSwitchedOn)
{
    Config config;
    config.mode = QStringLiteral("window");
    config.fps = 30;
    // Options that are off leave no trace in the label.
    EXPECT_EQ(config.label(), QStringLiteral("window hevc 30fps"));
    config.mode = QStringLiteral("display");
    config.codec = QStringLiteral("h264");
    config.fps = 60;
    config.systemAudio = true;
    config.pauseAt = 2;
    config.resumeAt = 3;
    config.includeMenuBar = false;
    EXPECT_EQ(config.label(), QStringLiteral("display h264 60fps +audio pause 2.0-3.0 no-menubar"));
    // The length is the resume time less the pause time, 3 - 2 = 1.
    EXPECT_EQ(config.pauseLength(), 1.0);
    // Resuming at 1.5, before the pause at 2, would give -0.5; the length stops at zero.
    config.resumeAt = 1.5;
    EXPECT_EQ(config.pauseLength(), 0.0);
}

} // namespace
} // namespace vorlen::CaptureSelfTest
