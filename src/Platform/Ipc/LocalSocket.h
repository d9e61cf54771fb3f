#pragma once

#include "Base/Result.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace vorlen::LocalSocket {

// Small operations on local (Unix-domain) stream sockets shared by the agent bridge's server and client.
// Descriptors are plain ints the caller owns and closes. Thread: any thread.

// Longest socket path in UTF-8 bytes. The kernel allows 107; we keep 103 so a path that works here works on
// every platform the bridge speaks to.
constexpr int kMaxPathBytes = 103;

// Fails when `path` is longer than kMaxPathBytes: "socket path is too long (<n> bytes, max 103): <path>".
Result<void> checkPath(const QString& path);

// Connects to the listening socket at `path`. The descriptor is blocking and close-on-exec. Fails with the
// path error, "socket() failed", or "connect failed: <system text>".
Result<int> connect(const QString& path);

// Writes all of `data`, waiting at most `timeoutSeconds` in total while the socket would block. Never raises
// SIGPIPE. True when every byte was written.
bool writeAll(int fd, const QByteArray& data, double timeoutSeconds);

// The effective user id of the process at the other end of a connected socket; absent when the system
// cannot tell.
std::optional<unsigned> peerUserID(int fd);
// This process's effective user id.
unsigned ownUserID();

// Creates the folder and its missing parents, each created folder with permissions 0700; an existing folder
// keeps its permissions. Fails with the system's text.
Result<void> makePrivateFolder(const QString& folder);

// What is at `path`, without following a symbolic link.
enum class PathKind { none, socket, other };
PathKind pathKind(const QString& path);

// A listening socket bound at `path` (permissions 0600, backlog 16, non-blocking, close-on-exec). The caller
// has made sure nothing is at `path`. Fails with "socket() failed: …", the path error, "bind(<path>) failed: …"
// or "listen() failed: …" (the socket file is removed again then).
Result<int> listen(const QString& path);

// Accepts one pending connection on a non-blocking listening socket: non-blocking, close-on-exec. Absent when
// none is pending or accepting fails.
std::optional<int> accept(int listenFD);

// The system's text for an error number.
QString systemText(int error);

} // namespace vorlen::LocalSocket
