/*
 * Resolves a stored choice of audio source against a snapshot of the sound server's lists, then
 * picks which capture to open. The lookups only read the AudioDeviceList and return copies, so a
 * result outlives the list. Sinks and streams are joined to monitors by ID, and a monitor that is
 * itself not listed gives no result. openSystemAudioSource() does no lookup of its own and hands
 * on what the chosen virtual call returns.
 */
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
    // "default" skips the search by name, so a microphone whose own ID is that word is not matched
    // here.
    if (id != QLatin1String("default")) {
        if (const auto found = named(id); found != microphones.end()) {
            return *found;
        }
    }
    if (const auto found = named(defaultSourceID); found != microphones.end()) {
        return *found;
    }
    // There is a first element: an empty list returned at the top.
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

std::optional<AudioDevice> AudioDeviceList::applicationAudio(const QString& id) const
{
    const auto application = std::find_if(applications.begin(), applications.end(),
                                          [&id](const AudioApplication& each) { return each.id == id; });
    // An entry without streams has to leave here, since front() below needs at least one.
    if (application == applications.end() || application->streams.empty()) {
        return std::nullopt;
    }
    const auto playing = std::find_if(application->streams.begin(), application->streams.end(),
                                      [](const AudioApplication::Stream& stream) { return !stream.isPaused; });
    // With streams paused, playing, playing the second is taken; with all paused the first is, so
    // a paused program can still be opened.
    const AudioApplication::Stream& stream =
        playing != application->streams.end() ? *playing : application->streams.front();
    const auto monitor = std::find_if(monitors.begin(), monitors.end(),
                                      [&stream](const AudioDevice& device) { return device.id == stream.monitorID; });
    if (monitor == monitors.end()) {
        return std::nullopt;
    }
    // A copy is changed, so the listed monitor keeps its own description and stays without a
    // stream; the ID, channels and sample rate remain the monitor's.
    AudioDevice device = *monitor;
    device.description = application->name;
    device.stream = stream.index;
    return device;
}

Result<std::unique_ptr<AudioCapture>> AudioDevices::openSystemAudioSource(const QString& source)
{
    // A program that plays nothing now gives nothing: every other program's sound would pass for its own.
    if (source != QLatin1String("all")) {
        return openApplicationAudio(source);
    }
    return openSystemAudio();
}

} // namespace vorlen
