#pragma once

#include "Platform/Secrets/MemorySecretStore.h"
#include "Platform/Secrets/VorlenKeychain.h"
#include "Services/Account/Account.h"
#include "Services/Account/SessionStore.h"

#include "AccountBackendServer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <memory>

namespace vorlen::test {

// The session in memory, kept as a keyring would keep it: for tests not about where it is kept.
class KeptSessionStore final : public SessionStore {
public:
    std::optional<AuthSession> load() override { return memory_.load(); }
    [[nodiscard]] bool save(const std::optional<AuthSession>& session) override { return memory_.save(session); }
    bool isPersistent() const override { return true; }

private:
    MemorySessionStore memory_;
};

// An account over an HTTPS backend of the test's own, the keyring in memory.
class SignInFixture : public testing::Test {
protected:
    SignInFixture()
    {
        VorlenKeychain::setStoreForTesting(std::make_unique<MemorySecretStore>());
        started_ = server.start();
        account = std::make_unique<Account>(AuthClient(server.config(), network), std::nullopt,
                                            std::make_unique<KeptSessionStore>());
    }
    void SetUp() override { ASSERT_TRUE(started_) << server.failure().toStdString(); }

    static QByteArray tokenAnswer(const QByteArray& token, const QByteArray& provider = "email")
    {
        return R"({"access_token":")" + token + R"(","refresh_token":"ref-)" + token +
               R"(","expires_in":3600,"user":{"id":"u-1","email":"ada@example.org","user_metadata":{"full_name":)"
               R"("Ada Lovelace"},"app_metadata":{"provider":")" +
               provider + R"("}}})";
    }
    static QJsonObject body(const BackendRequest& request) { return QJsonDocument::fromJson(request.body).object(); }
    // The last request for "METHOD /path".
    const BackendRequest* last(const QByteArray& methodAndPath) const
    {
        const BackendRequest* found = nullptr;
        for (const BackendRequest& request : server.requests()) {
            if (request.method + ' ' + request.path == methodAndPath) {
                found = &request;
            }
        }
        return found;
    }

    // The shown button titled `text` under `root`.
    template <class T = QAbstractButton> static T* button(QWidget* root, const QString& text)
    {
        if (root == nullptr) {
            return nullptr;
        }
        for (T* candidate : root->findChildren<T*>()) {
            if (candidate->text() == text && candidate->isVisibleTo(root)) {
                return candidate;
            }
        }
        return nullptr;
    }
    // The text of the shown label that assistive technologies describe as `name`, empty when it is hidden.
    static QString labelText(QWidget* root, const QString& name)
    {
        if (root == nullptr) {
            return QString();
        }
        for (QLabel* label : root->findChildren<QLabel*>()) {
            if (label->accessibleDescription() == name && label->isVisibleTo(root)) {
                return label->text();
            }
        }
        return QString();
    }

    // With VORLEN_ACCOUNT_SCREENS naming a folder, the widget as drawn now goes there as <name>.png, for a person
    // to look at.
    static void saveScreen(QWidget* widget, const QString& name)
    {
        const QString folder = qEnvironmentVariable("VORLEN_ACCOUNT_SCREENS");
        if (folder.isEmpty() || widget == nullptr) {
            return;
        }
        QTest::qWait(150);
        widget->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    AccountBackendServer server;
    QNetworkAccessManager network;
    std::unique_ptr<Account> account;

private:
    bool started_ = false;
};

} // namespace vorlen::test
