#include "Platform/Capture/AudioDevices.h"

#include <algorithm>

namespace vorlen {

std::optional<AudioDevice> AudioDeviceList::microphone(const QString& id) const
{
    if (id.isEmpty() || microphones.empty()) {
        return std::nullopt;
    }
    const auto named = [this](const QString& name) {
        return std::find_if(microphones.begin(), microphones.end(),
                            [&name](const AudioDevice& device) { return device.id == name; });
    };
    if (id != QLatin1String("default")) {
        if (const auto found = named(id); found != microphones.end()) {
            return *found;
        }
    }
    if (const auto found = named(defaultSourceID); found != microphones.end()) {
        return *found;
    }
    return microphones.front();
}

std::optional<AudioDevice> AudioDeviceList::systemAudio() const
{
    const auto sink = std::find_if(sinks.begin(), sinks.end(),
                                   [this](const AudioDevice& device) { return device.id == defaultSinkID; });
    if (sink == sinks.end()) {
        return std::nullopt;
    }
    const auto monitor = std::find_if(monitors.begin(), monitors.end(),
                                      [&sink](const AudioDevice& device) { return device.id == sink->monitorID; });
    if (monitor == monitors.end()) {
        return std::nullopt;
    }
    return *monitor;
}

} // namespace vorlen
