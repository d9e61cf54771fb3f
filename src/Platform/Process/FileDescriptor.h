#pragma once

#include "Base/Result.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>

namespace vorlen {

// An owning file descriptor: closed when the object ends. Reads and writes retry on interruption.
// Thread: any thread; one object is not shared between threads without a lock of the caller's.
class FileDescriptor {
public:
    FileDescriptor() = default;
    // Takes ownership of `fd` (-1: none).
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    bool isValid() const { return fd_ >= 0; }
    int get() const { return fd_; }
    // Gives up ownership; the object is then empty.
    int release() { return std::exchange(fd_, -1); }
    // Closes the descriptor held, if any, and holds `fd`.
    void reset(int fd = -1);

    // Writes every byte; false when the descriptor fails (a closed pipe included: with SIGPIPE ignored the write
    // fails with EPIPE, otherwise the signal ends the process).
    bool writeAll(const char* data, qsizetype size) const { return writeAll(fd_, data, size); }
    bool writeAll(const QByteArray& bytes) const { return writeAll(fd_, bytes.constData(), bytes.size()); }
    // Reads what is there, at most `size` bytes, blocking until something is: the count, 0 at the end of input,
    // -1 on failure.
    qsizetype readSome(char* data, qsizetype size) const { return readSome(fd_, data, size); }

    // The same on a descriptor not owned here (the standard streams).
    static bool writeAll(int fd, const char* data, qsizetype size);
    static qsizetype readSome(int fd, char* data, qsizetype size);

    // A pipe, both ends close-on-exec: {read end, write end}. Fails with the system's text.
    static Result<std::pair<FileDescriptor, FileDescriptor>> pipe();

    // What a wait on a descriptor saw.
    enum class Readiness { readable, hungUp, failed };
    // Waits without a time limit until `input` has bytes or its end to read; when `watched` (≥ 0) hangs up or
    // fails first, says hungUp. `failed` when waiting itself fails.
    static Readiness waitForInput(int input, int watched = -1);
    // Waits at most `timeoutMs` for `fd` to have bytes or its end to read; false when the time ran out or waiting
    // failed.
    static bool waitReadable(int fd, int timeoutMs);

    // The system's text for an error number.
    static QString systemText(int error);

private:
    int fd_ = -1;
};

// The process's standard streams, for programs that speak a protocol on them.
// Thread: call before other threads write to the standard streams.
namespace StandardStreams {

constexpr int kInput = 0;
constexpr int kOutput = 1;
constexpr int kError = 2;

// Opens /dev/null on every standard descriptor that is closed, so that a descriptor made next cannot take its
// number.
void ensureOpen();

// Keeps the current standard output for the caller and points descriptor 1 at standard error, so that only the
// caller writes to the real output and stray output of any library lands on standard error. Fails with the
// system's text.
Result<FileDescriptor> takeOutput();

// Points descriptor 1 at /dev/null: the process has handed its output over to another and writes nothing more.
void silenceOutput();

// Ignores SIGPIPE for the whole process: a write to a closed pipe then fails with EPIPE instead of ending it.
void ignoreBrokenPipes();

} // namespace StandardStreams

} // namespace vorlen
