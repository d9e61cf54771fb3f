#pragma once

#include "Base/Result.h"
#include "Platform/Process/FileDescriptor.h"

#include <QByteArray>
#include <QList>

#include <sys/types.h>

#include <utility>

namespace vorlen {

// A program started by this process whose standard input is a pipe from us; its standard output and error are
// ours. Waited for when the object ends, so no child is left behind unreaped.
// Thread: one thread at a time.
class ChildProcess {
public:
    // How the child ended.
    struct Exit {
        bool signalled = false; // ended by a signal (`code` is the signal's number), or by exit (`code` its status)
        int code = 0;

        // "exit status <n>" or "signal <n> (<name>)".
        QByteArray description() const;
    };

    // Starts `program` (a path) with `arguments` (the program's name first). Fails with "cannot start <program>:
    // <system text>".
    static Result<ChildProcess> start(const QByteArray& program, const QList<QByteArray>& arguments);

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&&) = delete;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    // The write end of the child's standard input; invalid once closed.
    const FileDescriptor& input() const { return input_; }
    // Closes the child's standard input: it sees the end of its input.
    void closeInput() { input_.reset(); }

    // Closes the input and waits for the child's end (once; later calls give the same).
    Exit wait();

private:
    ChildProcess(pid_t pid, FileDescriptor input) : pid_(pid), input_(std::move(input)) {}

    pid_t pid_ = -1;
    FileDescriptor input_;
    Exit exit_;
};

} // namespace vorlen
