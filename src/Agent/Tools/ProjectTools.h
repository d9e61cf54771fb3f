#pragma once

#include <QStringList>

#include <optional>

namespace vorlen::AgentToolbox {

// Whether the application itself (not a command-line verb of the same program) is running, as `stat` reports it.
// Thread: main thread (the testing override is not locked).

// True when a process started with `commandLine` (program first) opens the application window: no arguments, a
// first argument beginning with "-" other than "--help", or a bundle or file to open (a path with "/" or a name
// ending ".vorlen"). A verb word such as "agent" or "mcp" is not the application.
bool commandLineStartsApp(const QStringList& commandLine);

// True when another process of this user runs the executable named "vorlen" as the application. Reads /proc;
// processes that cannot be read are skipped. Never fails.
bool appIsRunning();

// Makes appIsRunning() answer `running` until it is reset with std::nullopt.
void setAppRunningForTesting(std::optional<bool> running);

} // namespace vorlen::AgentToolbox
