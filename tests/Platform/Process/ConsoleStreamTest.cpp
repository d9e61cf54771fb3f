#include "Platform/Process/ConsoleStream.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace vorlen {
namespace {

// A pipe whose reader has gone no longer ends the process: the stream closes and drops what follows.
TEST(ConsoleStreamTest, AReaderThatWentClosesTheStreamInsteadOfEndingTheProcess)
{
    ConsoleStream::ignoreBrokenPipe();
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    ConsoleStream stream(ends[1]);

    EXPECT_TRUE(stream.write(QByteArrayLiteral("10%\n")));
    char read[8] = {};
    ASSERT_EQ(::read(ends[0], read, sizeof read), 4);
    EXPECT_EQ(QByteArray(read, 4), QByteArrayLiteral("10%\n"));
    EXPECT_FALSE(stream.isClosed());

    ::close(ends[0]);
    EXPECT_FALSE(stream.write(QByteArrayLiteral("20%\n")));
    EXPECT_TRUE(stream.isClosed());
    EXPECT_FALSE(stream.write(QByteArrayLiteral("30%\n")));
    ::close(ends[1]);
}

// A write larger than the pipe's buffer goes out whole while the reader keeps up.
TEST(ConsoleStreamTest, WritesEveryByte)
{
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    ConsoleStream stream(ends[1]);
    const QByteArray big(300000, 'x');
    QByteArray received;
    std::thread reader([&] {
        char buffer[65536];
        ssize_t got = 0;
        while ((got = ::read(ends[0], buffer, sizeof buffer)) > 0) {
            received.append(buffer, got);
        }
    });
    EXPECT_TRUE(stream.write(big));
    ::close(ends[1]);
    reader.join();
    ::close(ends[0]);
    EXPECT_EQ(received, big);
}

} // namespace
} // namespace vorlen
