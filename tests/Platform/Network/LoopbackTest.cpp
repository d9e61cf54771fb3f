#include "Platform/Network/Loopback.h"

#include <QString>
#include <QUrl>

#include <gtest/gtest.h>

#include <string>

namespace vorlen {
namespace {

struct LoopbackCase {
    const char* name;
    const char* url;
    bool isLoopback;
};

class LoopbackURLTest : public testing::TestWithParam<LoopbackCase> {};

TEST_P(LoopbackURLTest, OnlyThisComputersAddressesCount)
{
    EXPECT_EQ(Loopback::isLoopbackURL(QUrl(QString::fromLatin1(GetParam().url))), GetParam().isLoopback)
        << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LoopbackURLTest,
    testing::Values(LoopbackCase{"localhost", "http://localhost:8080/v1", true},
                    LoopbackCase{"localhostInCapitals", "http://LocalHost:8080/v1", true},
                    LoopbackCase{"ipv4Loopback", "http://127.0.0.1:11434/v1", true},
                    // The whole 127.0.0.0/8 network is this computer, not only its first address.
                    LoopbackCase{"ipv4LoopbackNetwork", "https://127.45.6.7/v1", true},
                    LoopbackCase{"ipv4LoopbackTop", "http://127.255.255.254/", true},
                    LoopbackCase{"ipv6Loopback", "http://[::1]:11434/v1", true},
                    LoopbackCase{"ipv6LoopbackWrittenOut", "http://[0:0:0:0:0:0:0:1]/v1", true},
                    LoopbackCase{"nextToTheLoopbackNetwork", "http://128.0.0.1/v1", false},
                    LoopbackCase{"belowTheLoopbackNetwork", "http://126.255.255.255/v1", false},
                    LoopbackCase{"localNetwork", "http://192.168.1.20:8080/v1", false},
                    LoopbackCase{"anyAddress", "http://0.0.0.0:8080/v1", false},
                    LoopbackCase{"ipv6Other", "http://[::2]/v1", false},
                    // The IPv4 loopback network written as IPv4-mapped IPv6 addresses is still this computer.
                    LoopbackCase{"ipv4MappedLoopback", "http://[::ffff:127.0.0.1]/v1", true},
                    LoopbackCase{"ipv4MappedLoopbackNetwork", "http://[::ffff:127.8.9.10]:8080/v1", true},
                    LoopbackCase{"ipv4MappedInHex", "http://[::ffff:7f00:1]/v1", true},
                    LoopbackCase{"ipv4MappedOther", "http://[::ffff:192.168.1.20]/v1", false},
                    // Only the mapped prefix counts: the old IPv4-compatible form and a NAT64 prefix do not.
                    LoopbackCase{"ipv4CompatibleForm", "http://[::127.0.0.1]/v1", false},
                    LoopbackCase{"nat64Form", "http://[64:ff9b::127.0.0.1]/v1", false},
                    LoopbackCase{"nameStartingWithLocalhost", "http://localhost.example.com/v1", false},
                    LoopbackCase{"nameEndingWithLocalhost", "http://evil-localhost/v1", false},
                    LoopbackCase{"nameStartingWithTheAddress", "http://127.0.0.1.example.com/v1", false},
                    LoopbackCase{"userInfoNamingLocalhost", "http://localhost@api.example.com/v1", false},
                    LoopbackCase{"noHost", "file:///tmp/socket", false}, LoopbackCase{"relative", "v1/models", false}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(LoopbackHostTest, TakesHostsAsURLsGiveThemWithOrWithoutBrackets)
{
    EXPECT_TRUE(Loopback::isLoopbackHost(QStringLiteral("::1")));
    EXPECT_TRUE(Loopback::isLoopbackHost(QStringLiteral("[::1]")));
    EXPECT_TRUE(Loopback::isLoopbackHost(QStringLiteral("127.0.0.1")));
    EXPECT_FALSE(Loopback::isLoopbackHost(QString()));
    EXPECT_FALSE(Loopback::isLoopbackHost(QStringLiteral("[]")));
    EXPECT_FALSE(Loopback::isLoopbackHost(QStringLiteral("127.0.0.1 ")));
}

} // namespace
} // namespace vorlen
