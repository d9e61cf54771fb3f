#include "Platform/Process/ChildProcess.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vorlen {
namespace {

// A shell child: `script` runs with its standard input from us.
Result<ChildProcess> shell(const QByteArray& script)
{
    return ChildProcess::start("/bin/sh", {"sh", "-c", script});
}

TEST(ChildProcessTest, ReadsWhatWeWriteAndEndsWithItsStatus)
{
    QTemporaryDir folder;
    const QString copy = folder.filePath(QStringLiteral("copy"));
    Result<ChildProcess> child = shell("cat > '" + QFile::encodeName(copy) + "'; exit 3");
    ASSERT_TRUE(child.has_value()) << child.error().message.toStdString();
    ASSERT_TRUE(child.value().input().writeAll(QByteArrayLiteral("one\ntwo")));
    const ChildProcess::Exit exit = child.value().wait();
    EXPECT_FALSE(exit.signalled);
    EXPECT_EQ(exit.code, 3);
    EXPECT_EQ(exit.description(), QByteArray("exit status 3"));
    QFile written(copy);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("one\ntwo"));
    // Waiting again gives the same end.
    EXPECT_EQ(child.value().wait().code, 3);
}

TEST(ChildProcessTest, TellsASignalledEnd)
{
    Result<ChildProcess> child = shell("kill -KILL $$");
    ASSERT_TRUE(child.has_value());
    const ChildProcess::Exit exit = child.value().wait();
    EXPECT_TRUE(exit.signalled);
    EXPECT_EQ(exit.description(), QByteArray("signal 9 (Killed)"));
}

TEST(ChildProcessTest, MissingProgramIsAnErrorNamingIt)
{
    const Result<ChildProcess> child = ChildProcess::start("/nonexistent/engine", {"engine"});
    ASSERT_FALSE(child.has_value());
    EXPECT_EQ(child.error().message.toStdString(), "cannot start /nonexistent/engine: No such file or directory");
}

// A reader that went away makes a write fail instead of ending the process.
TEST(ChildProcessTest, WritingToAChildThatStoppedReadingFails)
{
    StandardStreams::ignoreBrokenPipes();
    Result<ChildProcess> child = shell("exit 0");
    ASSERT_TRUE(child.has_value());
    // An input that never has bytes: only the child's end wakes the wait.
    Result<std::pair<FileDescriptor, FileDescriptor>> quiet = FileDescriptor::pipe();
    ASSERT_TRUE(quiet.has_value());
    EXPECT_EQ(FileDescriptor::waitForInput(quiet.value().first.get(), child.value().input().get()),
              FileDescriptor::Readiness::hungUp);
    EXPECT_FALSE(child.value().input().writeAll(QByteArray(1 << 20, 'x')));
    EXPECT_EQ(child.value().wait().code, 0);
}

} // namespace
} // namespace vorlen
