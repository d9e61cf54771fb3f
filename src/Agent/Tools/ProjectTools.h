#pragma once

#include <optional>

namespace vorlen::AgentToolbox {

// Whether the application itself (not a command-line verb of the same program) is running, as `stat` reports it.
// Thread: main thread (the testing override is not locked).

// True when a server of this user answers on the agent bridge's socket (AgentEnvironment::socketPath()): the
// application runs exactly when its bridge does. Never fails.
bool appIsRunning();

// Makes appIsRunning() answer `running` until it is reset with std::nullopt.
void setAppRunningForTesting(std::optional<bool> running);

} // namespace vorlen::AgentToolbox
