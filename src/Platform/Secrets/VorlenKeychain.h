#pragma once

#include "Platform/Secrets/SecretStore.h"

#include <QString>

#include <memory>
#include <optional>

// The one place the program keeps short secrets (the storage secret, the language-model key, the sign-in
// session): each a text stored as its UTF-8 bytes in the desktop's keyring, addressed by service and account.
// Where no keyring service runs, secrets are kept in memory until the program quits, and isPersistent() says so
// for the user to be told. Nothing here throws, logs or shows a secret: a failed read looks like a missing secret.
// A snapshot run (Platform/Process/SnapshotMode.h) never reaches the keyring: it reads nothing, stores nothing and
// is told secrets would persist, so its pictures do not depend on the machine.
// Thread: any thread; calls block while the keyring answers.
namespace vorlen::VorlenKeychain {

inline const QString aiService = QStringLiteral("Vorlen.AI");
inline const QString s3Service = QStringLiteral("Vorlen.S3");

// The stored text, or nothing when there is none, the keyring fails, or the bytes are not UTF-8.
std::optional<QString> string(const QString& service, const QString& account);

// Stores `secret` (labelled "<service> (<account>)" when created); nothing or the empty text deletes the item,
// which counts as done also when there was none. True when the keyring now holds exactly what was asked; a
// failure leaves the previous item. A success is announced through KeychainChanges.
bool set(const std::optional<QString>& secret, const QString& service, const QString& account);

// False when secrets last only until the program quits (no keyring service was found).
bool isPersistent();

// Puts `store` in place of the keyring for the rest of the process (or until the next call); for tests.
void setStoreForTesting(std::unique_ptr<SecretStore> store);

} // namespace vorlen::VorlenKeychain
