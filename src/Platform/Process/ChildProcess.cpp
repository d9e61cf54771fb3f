#include "Platform/Process/ChildProcess.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vorlen {

QByteArray ChildProcess::Exit::description() const
{
    if (signalled) {
        return "signal " + QByteArray::number(code) + " (" + strsignal(code) + ")";
    }
    return "exit status " + QByteArray::number(code);
}

Result<ChildProcess> ChildProcess::start(const QByteArray& program, const QList<QByteArray>& arguments)
{
    const auto failure = [&program](int error) {
        return Error::make(Error::Code::io,
                           QStringLiteral("cannot start %1: %2")
                               .arg(QString::fromLocal8Bit(program), FileDescriptor::systemText(error)));
    };
    Result<std::pair<FileDescriptor, FileDescriptor>> pipe = FileDescriptor::pipe();
    if (!pipe) {
        return pipe.error();
    }
    auto& [readEnd, writeEnd] = pipe.value();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, readEnd.get(), STDIN_FILENO);
    std::vector<std::string> texts;
    texts.reserve(static_cast<std::size_t>(arguments.size()));
    for (const QByteArray& argument : arguments) {
        texts.push_back(argument.toStdString());
    }
    std::vector<char*> argv;
    for (std::string& text : texts) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);
    const std::string path = program.toStdString();
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return failure(spawned);
    }
    return ChildProcess(pid, std::move(writeEnd));
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), input_(std::move(other.input_)), exit_(other.exit_)
{
}

ChildProcess::~ChildProcess()
{
    wait();
}

ChildProcess::Exit ChildProcess::wait()
{
    closeInput();
    if (pid_ <= 0) {
        return exit_;
    }
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    exit_ = WIFSIGNALED(status) ? Exit{true, WTERMSIG(status)} : Exit{false, WEXITSTATUS(status)};
    return exit_;
}

} // namespace vorlen
