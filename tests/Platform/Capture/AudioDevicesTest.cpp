#include "Platform/Capture/AudioDevices.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace vorlen
