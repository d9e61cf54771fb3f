#pragma once

#include <QObject>
#include <QString>

namespace vorlen {

// Tells those who keep something read from the keyring that an item changed through VorlenKeychain::set() in this
// process, so they read it again instead of asking the keyring on every occasion. Changes made by other programs
// are not seen.
// Thread: any thread. changed() is emitted on the thread that wrote; a receiver on another thread gets it queued.
class KeychainChanges final : public QObject {
    Q_OBJECT
public:
    // The process's one instance; never destroyed.
    static KeychainChanges& shared();

signals:
    // The item (service, account) was stored or deleted.
    void changed(const QString& service, const QString& account);

private:
    KeychainChanges() = default;
};

} // namespace vorlen
