#pragma once

#include <QByteArray>

namespace vorlen::RunningProcess {

// The running program's own file (/proc/self/exe); empty when the system cannot tell.
// Thread: any thread.
QByteArray executablePath();

// Replaces this process by `program` with `argv` (null-terminated, the program's name first); returns only on
// failure, with the system's error number.
int replaceWith(const QByteArray& program, char** argv);

// This process's ID.
long long currentID();
// Whether a process with that ID exists (it may belong to another user); false for IDs below 1.
bool exists(long long processID);

} // namespace vorlen::RunningProcess
