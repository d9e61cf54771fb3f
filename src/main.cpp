// `vorlen`: a small launcher, so that `vorlen mcp` answers a client before the full program has loaded its
// libraries, and a second launch of the application hands its files to the running one without loading them at
// all. `vorlen mcp` is served by the protocol front (App/MCPFront.h); a launch without a verb goes to the running
// application of this user when there is one (Platform/Ipc/SingleInstance.h); every other use runs
// `vorlen-engine`, installed beside this file, with the same arguments.

#include "App/LaunchRequest.h"
#include "App/MCPFront.h"
#include "Platform/Ipc/SingleInstance.h"
#include "Platform/Process/RunningProcess.h"

#include <QByteArray>
#include <QDir>
#include <QStringList>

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
    // The application's own arguments (never a verb's) go to the running application. When none runs, or it
    // cannot be reached, the engine starts and says why.
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    if (const std::optional<vorlen::LaunchRequest> launch =
            vorlen::LaunchRequest::parse(arguments, QDir::currentPath())) {
        const vorlen::Result<vorlen::SingleInstance::Handover> handed = vorlen::SingleInstance::handOver(
            vorlen::SingleInstance::defaultSocketPath(), {launch->open, launch->isBackground});
        if (handed && *handed == vorlen::SingleInstance::Handover::handedOver) {
            return 0;
        }
    }
    const int error = engine.isEmpty() ? ENOENT : vorlen::RunningProcess::replaceWith(engine, argv);
    std::fprintf(stderr, "vorlen: cannot start %s: %s\n", engine.isEmpty() ? "vorlen-engine" : engine.constData(),
                 std::strerror(error));
    return 1;
}
