#pragma once

// The process's preferences pointed at a file of the test's own for as long as the object lives, and the keyring
// replaced by one in memory.

#include "Core/Settings/PrefsStore.h"
#include "Platform/Secrets/MemorySecretStore.h"
#include "Platform/Secrets/VorlenKeychain.h"

#include <QTemporaryDir>

#include <memory>

namespace vorlen::fixtures {

class PrivatePrefs {
public:
    PrivatePrefs() : previous_(PrefsStore::standard().filePath())
    {
        PrefsStore::standard().setFilePathForTesting(folder_.filePath(QStringLiteral("preferences.json")));
        VorlenKeychain::setStoreForTesting(std::make_unique<MemorySecretStore>());
    }
    ~PrivatePrefs() { PrefsStore::standard().setFilePathForTesting(previous_); }
    PrivatePrefs(const PrivatePrefs&) = delete;
    PrivatePrefs& operator=(const PrivatePrefs&) = delete;

private:
    QTemporaryDir folder_;
    QString previous_;
};

} // namespace vorlen::fixtures
