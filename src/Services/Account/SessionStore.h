#pragma once

#include "Services/Account/AuthSession.h"

#include <optional>

namespace vorlen {

// Where the signed-in session is kept between runs. An unreadable item reads as no session; a refused write is
// reported to the caller, and memory stays authoritative for the rest of the run.
// Thread: main thread only.
class SessionStore {
public:
    virtual ~SessionStore() = default;
    // The stored session, or nothing when none is stored or it cannot be read.
    virtual std::optional<AuthSession> load() = 0;
    // Replaces the stored session; nothing forgets it. False when the store refused (a locked or denied keyring):
    // the previous item, if any, is still there.
    [[nodiscard]] virtual bool save(const std::optional<AuthSession>& session) = 0;
    // False when the session lasts only until the program quits.
    virtual bool isPersistent() const = 0;
};

// The session as one item of the desktop's keyring (service "Vorlen.Account", account "session"), its stored JSON
// text as the secret. Where no keyring service runs, the keyring helper keeps it in memory and isPersistent() is
// false. Blocks while the keyring answers.
class KeychainSessionStore final : public SessionStore {
public:
    static inline const QString service = QStringLiteral("Vorlen.Account");
    static inline const QString account = QStringLiteral("session");

    std::optional<AuthSession> load() override;
    [[nodiscard]] bool save(const std::optional<AuthSession>& session) override;
    bool isPersistent() const override;
};

// The session in memory only: what tests use, and a store for runs that must not touch the keyring.
class MemorySessionStore final : public SessionStore {
public:
    explicit MemorySessionStore(std::optional<AuthSession> session = std::nullopt) : session_(std::move(session)) {}

    std::optional<AuthSession> load() override { return session_; }
    [[nodiscard]] bool save(const std::optional<AuthSession>& session) override
    {
        session_ = session;
        ++saveCount_;
        return true;
    }
    bool isPersistent() const override { return false; }

    int saveCountForTesting() const { return saveCount_; }

private:
    std::optional<AuthSession> session_;
    int saveCount_ = 0;
};

} // namespace vorlen
