#pragma once

#include <QByteArray>

namespace vorlen::RunningProcess {

// The running program's own file (/proc/self/exe); empty when the system cannot tell.
// Thread: any thread.
QByteArray executablePath();

// Replaces this process by `program` with `argv` (null-terminated, the program's name first); returns only on
// failure, with the system's error number.
int replaceWith(const QByteArray& program, char** argv);

} // namespace vorlen::RunningProcess
