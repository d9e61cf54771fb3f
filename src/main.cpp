// `vorlen`: a small launcher, so that `vorlen mcp` answers a client before the full program has loaded its
// libraries. `vorlen mcp` is served by the protocol front (App/MCPFront.h); every other use runs
// `vorlen-engine`, installed beside this file, with the same arguments.

#include "App/MCPFront.h"
#include "Platform/Process/RunningProcess.h"

#include <QByteArray>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The engine beside the running file; empty when the running file is unknown.
QByteArray enginePath()
{
    QByteArray path = vorlen::RunningProcess::executablePath();
    if (path.isEmpty()) {
        return {};
    }
    path.truncate(path.lastIndexOf('/') + 1);
    return path + "vorlen-engine";
}

} // namespace

int main(int argc, char** argv)
{
    const QByteArray engine = enginePath();
    if (argc == 2 && std::strcmp(argv[1], "mcp") == 0) {
        return vorlen::MCPFront::run(engine);
    }
    const int error = engine.isEmpty() ? ENOENT : vorlen::RunningProcess::replaceWith(engine, argv);
    std::fprintf(stderr, "vorlen: cannot start %s: %s\n", engine.isEmpty() ? "vorlen-engine" : engine.constData(),
                 std::strerror(error));
    return 1;
}
