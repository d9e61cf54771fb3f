#pragma once

#include <QLoggingCategory>

namespace vorlen {

// "vorlen.launch", off by default: an info line each time a launch reaches what a person waits for (the library's
// cards painted, an editor's first preview frame painted, the first window painted), with the time since the
// process started. The launch benchmarks time these lines; QT_LOGGING_RULES=vorlen.launch.info=true shows them.
Q_DECLARE_LOGGING_CATEGORY(launchLog)

namespace LaunchLog {

// Logs "<milestone> after <N> ms" to launchLog; N counts from the start of the process (the launcher's, which the
// engine replaces), to the 10 ms the system keeps it in. Costs one check while the category is off.
// Thread: any.
void reached(const char* milestone);

} // namespace LaunchLog

} // namespace vorlen
