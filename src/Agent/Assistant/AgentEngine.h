#pragma once

#include <QString>

namespace vorlen {

// Which engine answers the assistant's next request.
enum class AgentEngine { cloud, onDevice, basic };

// The engine for the "agent.engine" preference (compared exactly): "ondevice" prefers the offline model, then a
// connected service; any other value ("auto", "cloud") prefers a connected service, then the offline model; the
// keyword engine answers when neither is there.
inline AgentEngine activeEngine(const QString& preference, bool hasCloudClient, bool isOnDeviceAvailable)
{
    if (preference == QLatin1String("ondevice")) {
        return isOnDeviceAvailable ? AgentEngine::onDevice : (hasCloudClient ? AgentEngine::cloud : AgentEngine::basic);
    }
    return hasCloudClient ? AgentEngine::cloud : (isOnDeviceAvailable ? AgentEngine::onDevice : AgentEngine::basic);
}

} // namespace vorlen
