#include "Platform/Secrets/VorlenKeychain.h"

#include "Platform/Process/SnapshotMode.h"
#include "Platform/Secrets/KeychainChanges.h"
#include "Platform/Secrets/LibsecretStore.h"
#include "Platform/Secrets/MemorySecretStore.h"

#include <QStringDecoder>

#include <mutex>

namespace vorlen::VorlenKeychain {
namespace {

struct KeychainState {
    // mutex guards store.
    std::mutex mutex;
    std::shared_ptr<SecretStore> store;
};

KeychainState& keychainState()
{
    static KeychainState state;
    return state;
}

std::shared_ptr<SecretStore> keychainStore()
{
    KeychainState& state = keychainState();
    const std::scoped_lock lock(state.mutex);
    if (!state.store) {
        std::unique_ptr<SecretStore> keyring = LibsecretStore::connect();
        state.store = keyring ? std::shared_ptr<SecretStore>(std::move(keyring))
                              : std::shared_ptr<SecretStore>(std::make_shared<MemorySecretStore>());
    }
    return state.store;
}

} // namespace

std::optional<QString> string(const QString& service, const QString& account)
{
    if (SnapshotMode::isOn()) {
        return std::nullopt;
    }
    const SecretStore::Lookup found = keychainStore()->lookup(service, account);
    if (found.outcome != SecretStore::Outcome::done) {
        return std::nullopt;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(found.bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

bool set(const std::optional<QString>& secret, const QString& service, const QString& account)
{
    if (SnapshotMode::isOn()) {
        return false;
    }
    const std::shared_ptr<SecretStore> store = keychainStore();
    bool isDone = false;
    if (!secret || secret->isEmpty()) {
        isDone = store->remove(service, account) != SecretStore::Outcome::failed;
    } else {
        const QString label = service + QStringLiteral(" (") + account + QLatin1Char(')');
        isDone = store->store(service, account, label, secret->toUtf8()) == SecretStore::Outcome::done;
    }
    if (isDone) {
        emit KeychainChanges::shared().changed(service, account);
    }
    return isDone;
}

bool isPersistent()
{
    if (SnapshotMode::isOn()) {
        return true;
    }
    return keychainStore()->isPersistent();
}

void setStoreForTesting(std::unique_ptr<SecretStore> store)
{
    KeychainState& state = keychainState();
    const std::scoped_lock lock(state.mutex);
    state.store = std::move(store);
}

} // namespace vorlen::VorlenKeychain
