#pragma once

#include <QByteArray>

#include <atomic>

namespace vorlen {

// Standard output or standard error of a command-line verb, written whole. When the reader has gone (the verb's
// output piped into `head`, which then exits), writes fail with EPIPE: the stream then counts as closed and
// drops every later write, so the work carries on (or winds down and cleans up) instead of failing over its
// progress lines. Needs ignoreBrokenPipe(): otherwise the first such write ends the process.
// Thread: any thread; each write() goes out whole or not at all as far as this stream is concerned.
class ConsoleStream {
public:
    // Over an open file descriptor the stream does not own.
    explicit ConsoleStream(int descriptor) : descriptor_(descriptor) {}
    ConsoleStream(const ConsoleStream&) = delete;
    ConsoleStream& operator=(const ConsoleStream&) = delete;

    // The process's standard output and standard error.
    static ConsoleStream& standardOutput();
    static ConsoleStream& standardError();

    // Makes a write to a pipe without reader fail with EPIPE instead of ending the process (SIGPIPE ignored).
    // For the whole process; call it once, early, in a command-line program.
    static void ignoreBrokenPipe();

    // Writes every byte, retrying short and interrupted writes. False, writing nothing more from then on, once the
    // reader has gone or the stream fails otherwise.
    bool write(const QByteArray& bytes);
    // Whether a write failed: later writes are dropped.
    bool isClosed() const { return closed_.load(std::memory_order_acquire); }

private:
    const int descriptor_;
    std::atomic<bool> closed_{false};
};

} // namespace vorlen
