#include "Services/Account/SessionStore.h"

#include "Platform/Secrets/VorlenKeychain.h"

namespace vorlen {

std::optional<AuthSession> KeychainSessionStore::load()
{
    const std::optional<QString> text = VorlenKeychain::string(service, account);
    if (!text) {
        return std::nullopt;
    }
    const Result<JSONValue> json = JSONValue::parse(text->toUtf8());
    if (!json) {
        return std::nullopt;
    }
    Result<AuthSession> session = AuthSession::fromJSON(*json);
    if (!session) {
        return std::nullopt;
    }
    return std::move(*session);
}

bool KeychainSessionStore::save(const std::optional<AuthSession>& session)
{
    if (!session) {
        return VorlenKeychain::set(std::nullopt, service, account);
    }
    return VorlenKeychain::set(QString::fromUtf8(session->toJSON().compact()), service, account);
}

bool KeychainSessionStore::isPersistent() const
{
    return VorlenKeychain::isPersistent();
}

} // namespace vorlen
