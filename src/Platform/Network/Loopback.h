#pragma once

#include <QString>
#include <QUrl>

namespace vorlen {

// The one rule for "this computer" wherever a peer may be trusted without encryption or reached without a key:
// the name localhost, the IPv4 loopback network 127.0.0.0/8 (also written IPv4-mapped, ::ffff:127.x.y.z) and the
// IPv6 loopback ::1. Every other host, local network addresses and names that merely resolve to a loopback address
// included, is elsewhere.
// Thread: pure; any thread.
namespace Loopback {

// `host` as QUrl::host() gives it (an IPv6 address without brackets; brackets are accepted too), in any case.
bool isLoopbackHost(const QString& host);
// The URL's host by isLoopbackHost(); false for a URL without a host.
bool isLoopbackURL(const QUrl& url);

} // namespace Loopback

} // namespace vorlen
