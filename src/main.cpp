// `vorlen`: a small launcher, so that `vorlen mcp` answers a client before the full program has loaded its
// libraries. `vorlen mcp` is served by the protocol front (App/MCPFront.h); every other use runs
// `vorlen-engine`, installed beside this file, with the same arguments.

#include "App/MCPFront.h"

#include <QByteArray>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// The engine beside the running file; empty when the running file is unknown.
std::string enginePath()
{
    char running[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", running, sizeof running - 1);
    if (length <= 0) {
        return {};
    }
    std::string path(running, static_cast<size_t>(length));
    path.erase(path.rfind('/') + 1);
    return path + "vorlen-engine";
}

} // namespace

int main(int argc, char** argv)
{
    const std::string engine = enginePath();
    if (argc == 2 && std::strcmp(argv[1], "mcp") == 0) {
        return vorlen::MCPFront::run(QByteArray::fromStdString(engine));
    }
    if (!engine.empty()) {
        ::execv(engine.c_str(), argv);
    }
    const int error = engine.empty() ? ENOENT : errno;
    std::fprintf(stderr, "vorlen: cannot start %s: %s\n", engine.empty() ? "vorlen-engine" : engine.c_str(),
                 std::strerror(error));
    return 1;
}
