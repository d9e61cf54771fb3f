#include "Platform/Media/EncoderProfile.h"
#include "Platform/Media/MovieWriter.h"

#include <gtest/gtest.h>

#include <vector>

#include <string>

namespace vorlen {
namespace {

using Settings = MovieWriterSettings;

QByteArray option(const VideoEncoderProfile& profile, const QByteArray& key)
{
    for (const auto& [name, value] : profile.options) {
        if (name == key) {
            return value;
        }
    }
    return {};
}

Settings video(Settings::VideoCodec codec, int width, int height, Settings::Preset preset = Settings::Preset::medium)
{
    Settings settings;
    settings.videoCodec = codec;
    settings.width = width;
    settings.height = height;
    settings.preset = preset;
    return settings;
}

struct SoftwareCase {
    const char* name;
    Settings settings;
    const char* encoder;
    const char* preset;
    int threadCount;
    const char* parameterPart; // must appear in the x264/x265 parameters
};

class VideoEncoderProfileTest : public testing::TestWithParam<SoftwareCase> {};

TEST_P(VideoEncoderProfileTest, PicksPresetThreadsAndLookAheadForEightCores)
{
    const SoftwareCase& row = GetParam();
    const VideoEncoderProfile profile = videoEncoderProfile(row.settings, 8);
    EXPECT_EQ(profile.encoderName, QByteArray(row.encoder));
    EXPECT_TRUE(profile.hardwareDevice.isEmpty());
    EXPECT_EQ(option(profile, "preset"), QByteArray(row.preset));
    EXPECT_EQ(profile.threadCount, row.threadCount);
    const QByteArray parameters = option(profile, "x264-params") + option(profile, "x265-params");
    EXPECT_TRUE(parameters.contains(row.parameterPart)) << parameters.constData();
    EXPECT_EQ(profile.gopSize, 60);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, VideoEncoderProfileTest,
    testing::Values(
        // x264: a thread per core within the frame-thread budget, a look-ahead thread per four, the look-ahead
        // within its memory budget and one frame ahead of the frames handed in.
        SoftwareCase{"h264At1080p", video(Settings::VideoCodec::h264, 1920, 1080), "libx264", "medium", 7,
                     "lookahead-threads=2:rc-lookahead=10:sync-lookahead=1"},
        SoftwareCase{"h264Small", video(Settings::VideoCodec::h264, 640, 360), "libx264", "medium", 8,
                     "rc-lookahead=40"},
        SoftwareCase{"h264At4K", video(Settings::VideoCodec::h264, 3840, 2160), "libx264", "medium", 2,
                     "rc-lookahead=10"},
        // x265: the default export's quality runs the faster preset on a pool of every core.
        SoftwareCase{"hevcBest", video(Settings::VideoCodec::hevc, 1920, 1080), "libx265", "faster", 0, "pools=8"},
        SoftwareCase{"hevcSlow", video(Settings::VideoCodec::hevc, 1920, 1080, Settings::Preset::slow), "libx265",
                     "medium", 0, "pools=8"},
        SoftwareCase{"hevcDraft", video(Settings::VideoCodec::hevc, 1920, 1080, Settings::Preset::veryfast), "libx265",
                     "veryfast", 0, "pools=8"},
        // A live screen recording: x265's fastest preset that still codes small blocks.
        SoftwareCase{"hevcCapture", video(Settings::VideoCodec::hevc, 1920, 1080, Settings::Preset::superfast),
                     "libx265", "superfast", 0, "pools=8"}),
    [](const auto& row) { return std::string(row.param.name); });

// A live capture gets x264's own thread count, one and a half per core, within a memory budget; the look-ahead
// threads follow.
TEST(VideoEncoderProfileTest, LiveCaptureTakesThreadsPerCoreWithinBudget)
{
    struct Row {
        int width;
        int height;
        int cores;
        int threads;
        const char* lookAheadThreads;
    };
    for (const Row& row : {Row{1920, 1080, 4, 6, "lookahead-threads=1:"}, Row{1920, 1080, 8, 8, "lookahead-threads=2:"},
                           Row{1280, 720, 8, 12, "lookahead-threads=3:"}, Row{3840, 2160, 8, 2, "lookahead-threads=1:"},
                           Row{1920, 1080, 1, 1, "lookahead-threads=1:"}}) {
        Settings settings = video(Settings::VideoCodec::h264, row.width, row.height, Settings::Preset::veryfast);
        settings.isLive = true;
        const VideoEncoderProfile live = videoEncoderProfile(settings, row.cores);
        EXPECT_EQ(live.threadCount, row.threads) << row.width << "x" << row.height << " on " << row.cores;
        EXPECT_TRUE(option(live, "x264-params").startsWith(row.lookAheadThreads))
            << option(live, "x264-params").constData();
        EXPECT_TRUE(option(live, "x264-params").endsWith(":sync-lookahead=0"))
            << option(live, "x264-params").constData();
        settings.isLive = false;
        EXPECT_LE(videoEncoderProfile(settings, row.cores).threadCount, live.threadCount);
    }
}

// A bound on the encoder's delay splits it between the look-ahead and the frame threads, which hold L + T - 1
// pictures together: a recording killed mid-take loses no more of them. Without a look-ahead in the preset none is
// added; x265 gets the same split.
TEST(VideoEncoderProfileTest, ADelayBoundCapsTheLookAheadAndTheFrameThreads)
{
    struct Row {
        double frameRate;
        Settings::Preset preset;
        int threads;
        const char* lookAhead;
    };
    for (const Row& row : {Row{60, Settings::Preset::veryfast, 4, "rc-lookahead=3:"},
                           Row{30, Settings::Preset::veryfast, 3, "rc-lookahead=1:"},
                           Row{10, Settings::Preset::veryfast, 2, "rc-lookahead=1:"},
                           Row{60, Settings::Preset::ultrafast, 7, "rc-lookahead=0:"}}) {
        Settings settings = video(Settings::VideoCodec::h264, 1920, 1080, row.preset);
        settings.isLive = true;
        settings.frameRate = row.frameRate;
        settings.maxEncoderDelay = 0.1;
        const VideoEncoderProfile bounded = videoEncoderProfile(settings, 16);
        EXPECT_EQ(bounded.threadCount, row.threads) << row.frameRate << " fps";
        EXPECT_TRUE(option(bounded, "x264-params").contains(row.lookAhead))
            << option(bounded, "x264-params").constData();
    }
    Settings hevc = video(Settings::VideoCodec::hevc, 1920, 1080, Settings::Preset::superfast);
    hevc.frameRate = 60;
    hevc.maxEncoderDelay = 0.1;
    EXPECT_TRUE(option(videoEncoderProfile(hevc, 16), "x265-params").endsWith(":rc-lookahead=3:frame-threads=4"))
        << option(videoEncoderProfile(hevc, 16), "x265-params").constData();
    hevc.maxEncoderDelay = 0;
    EXPECT_FALSE(option(videoEncoderProfile(hevc, 16), "x265-params").contains("frame-threads"));
}

// A small movie gets no more x265 frame threads than half its rows of blocks, which keeps its size the same on a
// loaded machine; a large one keeps x265's own count.
TEST(VideoEncoderProfileTest, AnExportOfFewRowsHasFewerX265FrameThreads)
{
    struct Row {
        int height;
        int cores;
        const char* frameThreads; // none: x265's own count
    };
    for (const Row& row : std::vector<Row>{{200, 15, "frame-threads=2"},
                                           {200, 4, nullptr}, // x265's own two
                                           {100, 15, "frame-threads=1"},
                                           {360, 15, nullptr},
                                           {1080, 16, nullptr}}) {
        const QByteArray parameters =
            option(videoEncoderProfile(video(Settings::VideoCodec::hevc, 320, row.height), row.cores), "x265-params");
        if (row.frameThreads == nullptr) {
            EXPECT_FALSE(parameters.contains("frame-threads")) << row.height << ": " << parameters.constData();
        } else {
            EXPECT_TRUE(parameters.endsWith(QByteArray(":") + row.frameThreads))
                << row.height << ": " << parameters.constData();
        }
    }
}

TEST(VideoEncoderProfileTest, SettingsOverrideThreadsRateAndReordering)
{
    Settings settings = video(Settings::VideoCodec::hevc, 1920, 1080);
    settings.threads = 2;
    settings.videoBitrate = 5'000'000;
    settings.allowFrameReordering = false;
    settings.keyFrameInterval = 12;
    const VideoEncoderProfile hevc = videoEncoderProfile(settings, 8);
    EXPECT_EQ(hevc.bitRate, 5'000'000);
    EXPECT_TRUE(option(hevc, "crf").isEmpty());
    EXPECT_TRUE(hevc.disablesBFrames);
    EXPECT_EQ(hevc.gopSize, 12);
    EXPECT_TRUE(option(hevc, "x265-params").contains("pools=2:bframes=0"));

    settings.videoCodec = Settings::VideoCodec::h264;
    settings.videoBitrate.reset();
    settings.crf = 23;
    const VideoEncoderProfile h264 = videoEncoderProfile(settings, 8);
    EXPECT_EQ(h264.threadCount, 2);
    // Fixed threads leave the look-ahead's threads and buffering to x264, as ffmpeg's libx264 does.
    EXPECT_EQ(option(h264, "x264-params"), QByteArray("rc-lookahead=10"));
    EXPECT_EQ(option(h264, "crf"), QByteArray("23"));
    EXPECT_EQ(h264.maxBitRate, 0);

    // A ceiling stays beside the quality setting.
    settings.maxVideoBitrate = 1'500'000;
    const VideoEncoderProfile capped = videoEncoderProfile(settings, 8);
    EXPECT_EQ(capped.maxBitRate, 1'500'000);
    EXPECT_EQ(option(capped, "crf"), QByteArray("23"));
}

TEST(VideoEncoderProfileTest, HardwareOnlyForH264AndHEVCWhenAllowed)
{
    Settings settings = video(Settings::VideoCodec::hevc, 1920, 1080);
    settings.allowsHardwareEncoder = false;
    EXPECT_FALSE(hardwareVideoEncoderProfile(settings).has_value());
    settings = video(Settings::VideoCodec::proRes422, 1920, 1080);
    EXPECT_FALSE(hardwareVideoEncoderProfile(settings).has_value());
    // Where a render node exists, the profile names it and a VA-API encoder.
    settings = video(Settings::VideoCodec::hevc, 1920, 1080);
    if (const auto hardware = hardwareVideoEncoderProfile(settings)) {
        EXPECT_EQ(hardware->encoderName, QByteArray("hevc_vaapi"));
        EXPECT_TRUE(hardware->hardwareDevice.startsWith("/dev/dri/renderD"));
        EXPECT_EQ(option(*hardware, "rc_mode"), QByteArray("CQP"));
    }
}

TEST(AudioEncoderProfileTest, OnlyTheMusicProfileTakesTheFastAACCoder)
{
    Settings settings;
    settings.container = Settings::Container::m4a;
    settings.videoCodec = Settings::VideoCodec::none;
    settings.audioCodec = Settings::AudioCodec::aac;
    const AudioEncoderProfile standard = audioEncoderProfile(settings);
    EXPECT_EQ(standard.encoderName, QByteArray("aac"));
    EXPECT_TRUE(standard.options.empty());
    const AudioEncoderProfile fast = fastAudioEncoderProfile(settings);
    EXPECT_EQ(fast.encoderName, QByteArray("aac"));
    ASSERT_EQ(fast.options.size(), 1u);
    EXPECT_EQ(fast.options[0].first, QByteArray("aac_coder"));
    EXPECT_EQ(fast.options[0].second, QByteArray("fast"));
}

} // namespace
} // namespace vorlen
