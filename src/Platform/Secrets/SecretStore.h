#pragma once

#include <QByteArray>
#include <QString>

namespace vorlen {

// Where short secrets live: items of bytes keyed by (service, account), at most one item per pair. Answers are
// outcomes, never errors: a store that cannot be reached answers `failed`. Implementations never log a secret.
// Thread: any thread, locked inside.
class SecretStore {
public:
    enum class Outcome { done, notFound, failed };
    struct Lookup {
        Outcome outcome = Outcome::notFound;
        // The item's bytes exactly as stored; empty unless `outcome` is done.
        QByteArray bytes;
    };

    virtual ~SecretStore() = default;

    // Blocks until the store answers, which may include a prompt to unlock it.
    virtual Lookup lookup(const QString& service, const QString& account) = 0;
    // Replaces the item's bytes, or creates it with `label`; done or failed. A failure leaves the old item.
    virtual Outcome store(const QString& service, const QString& account, const QString& label,
                          const QByteArray& bytes) = 0;
    // Deletes the item: done, notFound when there was none, or failed.
    virtual Outcome remove(const QString& service, const QString& account) = 0;
    // False when items last only as long as the process (no keyring service runs).
    virtual bool isPersistent() const = 0;
};

} // namespace vorlen
