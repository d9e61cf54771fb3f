#pragma once

#include <QByteArray>
#include <QString>

#include <mutex>

namespace vorlen {

// Writes protocol lines to one descriptor, each line whole.
// Thread: any thread, locked inside.
class LineWriter {
public:
    // `fd` stays owned by the caller and must stay open while the writer is used.
    explicit LineWriter(int fd) : fd_(fd) {}
    // Writes `line` and a line feed as one uninterrupted write. When the descriptor fails (the client went away)
    // the process ends at once with status 0.
    void write(const QByteArray& line);

private:
    const int fd_;
    std::mutex lock_; // guards writes to fd_
};

// The protocol server of the `mcp` verb on standard input and output. Only protocol lines reach standard output:
// the original descriptor 1 is kept for them and descriptor 1 is pointed at standard error, so stray output of
// any library lands there. Lines of standard input are read on a reader thread and handed, in order, to the
// server on the main thread; a line longer than JSONRPC::kMaxLineBytes is dropped and answered with an error.
// At the end of input the requests still in flight finish and write their answers, then run() returns 0.
// Thread: main thread, with a running QCoreApplication; once per process.
namespace MCPStdio {

// Serves until the end of standard input and returns the exit status (0). Blocks in the event loop.
int run();

// Writes `text` and a line feed to standard error.
void log(const QString& text);

// Writes MCPServer::frontDescription() of the standard server, compact, to `path` (under a temporary name, then
// renamed over it). Returns 0, or prints "vorlen mcp: " and the failure to standard error and returns 1.
int describe(const QString& path);

} // namespace MCPStdio

} // namespace vorlen
