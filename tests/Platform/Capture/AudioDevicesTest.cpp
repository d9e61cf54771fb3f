#include "Platform/Capture/AudioDevices.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace vorlen {
namespace {

AudioDevice source(const char* id, bool isMonitor = false)
{
    AudioDevice device;
    device.id = QString::fromLatin1(id);
    device.description = device.id;
    device.isMonitor = isMonitor;
    return device;
}

AudioDeviceList machine()
{
    AudioDeviceList list;
    list.microphones = {source("usb"), source("builtin")};
    list.monitors = {source("speakers.monitor", true)};
    AudioDevice sink = source("speakers");
    sink.monitorID = QStringLiteral("speakers.monitor");
    list.sinks = {sink};
    list.defaultSourceID = QStringLiteral("builtin");
    list.defaultSinkID = QStringLiteral("speakers");
    return list;
}

struct LookupCase {
    const char* name;
    AudioDeviceList list;
    const char* id;
    const char* expected; // nullptr: no microphone
};

class MicrophoneLookupTest : public testing::TestWithParam<LookupCase> {};

TEST_P(MicrophoneLookupTest, ResolvesTheStoredID)
{
    const auto found = GetParam().list.microphone(QString::fromLatin1(GetParam().id));
    if (GetParam().expected == nullptr) {
        EXPECT_FALSE(found);
    } else {
        ASSERT_TRUE(found);
        EXPECT_EQ(found->id, GetParam().expected);
    }
}

AudioDeviceList withDefaultSource(const char* id)
{
    AudioDeviceList list = machine();
    list.defaultSourceID = QString::fromLatin1(id);
    return list;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MicrophoneLookupTest,
    testing::Values(LookupCase{"emptyIsNone", machine(), "", nullptr},
                    LookupCase{"defaultIsTheDefaultSource", machine(), "default", "builtin"},
                    LookupCase{"namedDevice", machine(), "usb", "usb"},
                    LookupCase{"unpluggedFallsBackToDefault", machine(), "gone", "builtin"},
                    // Only the exact word is special; "Default" is an ID that names nothing.
                    LookupCase{"defaultIsCaseSensitive", withDefaultSource("builtin"), "Default", "builtin"},
                    // A monitor as default source is no microphone: the first microphone instead.
                    LookupCase{"monitorDefaultGivesFirst", withDefaultSource("speakers.monitor"), "default", "usb"},
                    LookupCase{"monitorIsNoMicrophone", machine(), "speakers.monitor", "builtin"},
                    LookupCase{"noMicrophones", AudioDeviceList{}, "default", nullptr}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(SystemAudioLookupTest, IsTheDefaultSinksMonitor)
{
    EXPECT_EQ(machine().systemAudio()->id, "speakers.monitor");
    AudioDeviceList noSink = machine();
    noSink.defaultSinkID.clear();
    EXPECT_FALSE(noSink.systemAudio());
}

AudioApplication program(const char* id, std::vector<AudioApplication::Stream> streams)
{
    AudioApplication application;
    application.id = QString::fromLatin1(id);
    application.name = QStringLiteral("Player ") + application.id;
    application.streams = std::move(streams);
    return application;
}

struct ApplicationCase {
    const char* name;
    const char* id;
    std::optional<std::uint32_t> expectedStream; // absent: nothing to record
};

class ApplicationAudioTest : public testing::TestWithParam<ApplicationCase> {};

// A program's sound is one of its streams through the monitor of the sink it plays on, named after the program.
TEST_P(ApplicationAudioTest, PicksTheStreamToRecord)
{
    AudioDeviceList list = machine();
    list.monitors.push_back(source("headset.monitor", true));
    const QString speakers = QStringLiteral("speakers.monitor");
    list.applications = {
        program("music", {{4, speakers, true}, {9, speakers, false}}), // its second stream plays
        program("paused", {{5, speakers, true}, {6, speakers, true}}), // none plays: the first
        program("headset", {{7, QStringLiteral("headset.monitor"), false}}),
        program("sinkGone", {{8, QStringLiteral("gone.monitor"), false}}),
        program("silent", {}),
    };
    const std::optional<AudioDevice> device = list.applicationAudio(QString::fromLatin1(GetParam().id));
    if (!GetParam().expectedStream) {
        EXPECT_FALSE(device);
        return;
    }
    ASSERT_TRUE(device);
    EXPECT_EQ(device->stream, GetParam().expectedStream);
    EXPECT_TRUE(device->isMonitor);
    EXPECT_EQ(device->description, QStringLiteral("Player ") + QString::fromLatin1(GetParam().id));
    EXPECT_EQ(device->id, GetParam().expectedStream == 7u ? "headset.monitor" : "speakers.monitor");
}

INSTANTIATE_TEST_SUITE_P(Rows, ApplicationAudioTest,
                         testing::Values(ApplicationCase{"playingStreamFirst", "music", 9u},
                                         ApplicationCase{"allPausedGivesFirst", "paused", 5u},
                                         ApplicationCase{"sinkOfTheStream", "headset", 7u},
                                         ApplicationCase{"sinkGone", "sinkGone", std::nullopt},
                                         ApplicationCase{"noStreams", "silent", std::nullopt},
                                         // IDs are compared exactly.
                                         ApplicationCase{"otherCase", "Music", std::nullopt},
                                         ApplicationCase{"notPlaying", "absent", std::nullopt}),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace vorlen
