#pragma once

#include "Platform/Secrets/SecretStore.h"

#include <QHash>

#include <mutex>
#include <utility>

namespace vorlen {

// Secrets kept in this process's memory only: what the program uses where no keyring service runs (the user is
// told that secrets then last until the program quits), and what tests use in its place.
// Thread: any thread, locked inside.
class MemorySecretStore final : public SecretStore {
public:
    Lookup lookup(const QString& service, const QString& account) override;
    Outcome store(const QString& service, const QString& account, const QString& label,
                  const QByteArray& bytes) override;
    Outcome remove(const QString& service, const QString& account) override;
    bool isPersistent() const override { return false; }

    // The label an item was created with, or a null text.
    QString labelForTesting(const QString& service, const QString& account) const;

private:
    struct Item {
        QString label;
        QByteArray bytes;
    };
    // mutex_ guards items_.
    mutable std::mutex mutex_;
    QHash<std::pair<QString, QString>, Item> items_;
};

} // namespace vorlen
