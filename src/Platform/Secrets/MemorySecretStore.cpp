#include "Platform/Secrets/MemorySecretStore.h"

namespace vorlen {

SecretStore::Lookup MemorySecretStore::lookup(const QString& service, const QString& account)
{
    const std::scoped_lock lock(mutex_);
    const auto item = items_.constFind({service, account});
    if (item == items_.constEnd()) {
        return {};
    }
    return {Outcome::done, item->bytes};
}

SecretStore::Outcome MemorySecretStore::store(const QString& service, const QString& account, const QString& label,
                                              const QByteArray& bytes)
{
    const std::scoped_lock lock(mutex_);
    auto item = items_.find({service, account});
    if (item == items_.end()) {
        items_.insert({service, account}, Item{label, bytes});
    } else {
        item->bytes = bytes;
    }
    return Outcome::done;
}

SecretStore::Outcome MemorySecretStore::remove(const QString& service, const QString& account)
{
    const std::scoped_lock lock(mutex_);
    return items_.remove({service, account}) ? Outcome::done : Outcome::notFound;
}

QString MemorySecretStore::labelForTesting(const QString& service, const QString& account) const
{
    const std::scoped_lock lock(mutex_);
    const auto item = items_.constFind({service, account});
    return item == items_.constEnd() ? QString() : item->label;
}

} // namespace vorlen
