#pragma once

#include "Platform/Secrets/SecretStore.h"

#include <memory>
#include <mutex>

namespace vorlen {

// Secrets in the desktop's keyring through the Secret Service (libsecret): generic items of the schema
// "app.vorlen.Password" with the attributes service and account, labelled "<service> (<account>)", in the default
// collection.
// Thread: any thread; calls are serialised inside.
class LibsecretStore final : public SecretStore {
public:
    // The store when a Secret Service answers on the session bus, else nothing. Blocks for the probe.
    static std::unique_ptr<LibsecretStore> connect();

    Lookup lookup(const QString& service, const QString& account) override;
    Outcome store(const QString& service, const QString& account, const QString& label,
                  const QByteArray& bytes) override;
    Outcome remove(const QString& service, const QString& account) override;
    bool isPersistent() const override { return true; }

private:
    LibsecretStore() = default;
    // Whether an item of the pair is still there, locked or not; true when the keyring cannot tell. Needs mutex_.
    bool holdsItemLocked(const QString& service, const QString& account);

    std::mutex mutex_;
};

} // namespace vorlen
