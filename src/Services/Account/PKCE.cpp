#include "Services/Account/PKCE.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QRandomGenerator>

#include <array>
#include <cstdint>

namespace vorlen {
namespace {

QString pkceBase64URL(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

PKCE::PKCE()
{
    // QRandomGenerator::system() reads the kernel's random source (getrandom) and aborts rather than fall back.
    std::array<std::uint32_t, 8> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray bytes(reinterpret_cast<const char*>(words.data()), int(sizeof(words)));
    verifier_ = pkceBase64URL(bytes);
}

QString PKCE::challenge() const
{
    return pkceBase64URL(QCryptographicHash::hash(verifier_.toUtf8(), QCryptographicHash::Sha256));
}

} // namespace vorlen
