#pragma once

#include <QString>

namespace vorlen {

// Writes `folder/usage.json` holding `events` events of kind "e<index>", oldest first, and no sessions, as the store
// would have written it: a full store without thousands of saves.
void writeUsageFileWithEvents(const QString& folder, int events);

} // namespace vorlen
