#include "Platform/Network/Loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <array>
#include <cstring>

namespace vorlen::Loopback {

bool isLoopbackHost(const QString& host)
{
    QString name = host.toLower();
    if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']'))) {
        name = name.mid(1, name.size() - 2);
    }
    if (name == QLatin1String("localhost")) {
        return true;
    }
    const QByteArray text = name.toLatin1();
    // inet_pton takes only the full dotted quad, so "127.1" or "0x7f.1" spellings are not addresses here.
    std::array<unsigned char, sizeof(in6_addr)> address{};
    if (inet_pton(AF_INET, text.constData(), address.data()) == 1) {
        return address[0] == 127;
    }
    if (inet_pton(AF_INET6, text.constData(), address.data()) == 1) {
        // ::ffff:a.b.c.d reaches the IPv4 address a.b.c.d on a dual-stack socket.
        constexpr std::array<unsigned char, 12> kMappedPrefix{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
        if (std::memcmp(address.data(), kMappedPrefix.data(), kMappedPrefix.size()) == 0) {
            return address[12] == 127;
        }
        return std::memcmp(address.data(), &in6addr_loopback, sizeof(in6_addr)) == 0;
    }
    return false;
}

bool isLoopbackURL(const QUrl& url)
{
    const QString host = url.host(QUrl::FullyDecoded);
    return !host.isEmpty() && isLoopbackHost(host);
}

} // namespace vorlen::Loopback
