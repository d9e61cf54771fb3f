#include "Platform/Secrets/VorlenKeychain.h"

#include "Platform/Process/SnapshotMode.h"
#include "Platform/Secrets/KeychainChanges.h"
#include "Platform/Secrets/LibsecretStore.h"
#include "Platform/Secrets/MemorySecretStore.h"
#include "Platform/Secrets/PrivateKeyring.h"

#include <QStringList>

#include <cstdio>

#include <gtest/gtest.h>

namespace vorlen {
namespace {

// A keyring that refuses everything, as one whose access the user denied.
class VorlenKeychainDenyingStore final : public SecretStore {
public:
    Lookup lookup(const QString&, const QString&) override { return {Outcome::failed, {}}; }
    Outcome store(const QString&, const QString&, const QString&, const QByteArray&) override
    {
        return Outcome::failed;
    }
    Outcome remove(const QString&, const QString&) override { return Outcome::failed; }
    bool isPersistent() const override { return true; }
};

class VorlenKeychainTest : public testing::Test {
protected:
    void SetUp() override
    {
        auto store = std::make_unique<MemorySecretStore>();
        store_ = store.get();
        VorlenKeychain::setStoreForTesting(std::move(store));
    }
    void TearDown() override { VorlenKeychain::setStoreForTesting(std::make_unique<MemorySecretStore>()); }

    MemorySecretStore* store_ = nullptr;
    const QString account_ = QStringLiteral("secretAccessKey");
};

TEST_F(VorlenKeychainTest, WritesReadsReplacesAndDeletes)
{
    EXPECT_EQ(VorlenKeychain::string(VorlenKeychain::s3Service, account_), std::nullopt);
    ASSERT_TRUE(VorlenKeychain::set(QStringLiteral("first"), VorlenKeychain::s3Service, account_));
    EXPECT_EQ(store_->labelForTesting(VorlenKeychain::s3Service, account_),
              QStringLiteral("Vorlen.S3 (secretAccessKey)"));
    ASSERT_TRUE(VorlenKeychain::set(QStringLiteral("Grüße 🔑"), VorlenKeychain::s3Service, account_));
    EXPECT_EQ(VorlenKeychain::string(VorlenKeychain::s3Service, account_), QStringLiteral("Grüße 🔑"));
    EXPECT_EQ(store_->lookup(VorlenKeychain::s3Service, account_).bytes, QStringLiteral("Grüße 🔑").toUtf8());

    // Another account under the same service is its own item.
    ASSERT_TRUE(VorlenKeychain::set(QStringLiteral("other"), VorlenKeychain::s3Service, QStringLiteral("apiKey")));
    EXPECT_TRUE(VorlenKeychain::set(QString(), VorlenKeychain::s3Service, account_));
    EXPECT_TRUE(VorlenKeychain::set(std::nullopt, VorlenKeychain::s3Service, account_));
    EXPECT_EQ(VorlenKeychain::string(VorlenKeychain::s3Service, account_), std::nullopt);
    EXPECT_EQ(VorlenKeychain::string(VorlenKeychain::s3Service, QStringLiteral("apiKey")), QStringLiteral("other"));
}

TEST_F(VorlenKeychainTest, BytesThatAreNotUtf8ReadAsNothing)
{
    ASSERT_EQ(store_->store(VorlenKeychain::s3Service, account_, QString(), QByteArray("\xff\xfe", 2)),
              SecretStore::Outcome::done);
    EXPECT_EQ(VorlenKeychain::string(VorlenKeychain::s3Service, account_), std::nullopt);
}

TEST_F(VorlenKeychainTest, ADenyingKeyringReadsNothingAndRefusesWrites)
{
    VorlenKeychain::setStoreForTesting(std::make_unique<VorlenKeychainDenyingStore>());
    EXPECT_EQ(VorlenKeychain::string(VorlenKeychain::s3Service, account_), std::nullopt);
    EXPECT_FALSE(VorlenKeychain::set(QStringLiteral("x"), VorlenKeychain::s3Service, account_));
    EXPECT_FALSE(VorlenKeychain::set(QString(), VorlenKeychain::s3Service, account_));
}

// Whoever keeps a secret read earlier learns of the writes that happened, and only of those.
TEST_F(VorlenKeychainTest, EveryDoneWriteIsAnnounced)
{
    QStringList announced;
    const QMetaObject::Connection watch =
        QObject::connect(&KeychainChanges::shared(), &KeychainChanges::changed,
                         [&announced](const QString& service, const QString& account) {
                             announced.append(service + QLatin1Char('/') + account);
                         });
    ASSERT_TRUE(VorlenKeychain::set(QStringLiteral("k"), VorlenKeychain::aiService, QStringLiteral("apiKey")));
    ASSERT_TRUE(VorlenKeychain::set(std::nullopt, VorlenKeychain::aiService, QStringLiteral("apiKey")));
    VorlenKeychain::setStoreForTesting(std::make_unique<VorlenKeychainDenyingStore>());
    EXPECT_FALSE(VorlenKeychain::set(QStringLiteral("k"), VorlenKeychain::aiService, QStringLiteral("apiKey")));
    QObject::disconnect(watch);
    EXPECT_EQ(announced, (QStringList{QStringLiteral("Vorlen.AI/apiKey"), QStringLiteral("Vorlen.AI/apiKey")}));
}

// A snapshot run draws the same pictures on every machine: it neither reads, writes nor probes the keyring.
TEST_F(VorlenKeychainTest, ASnapshotRunNeverReachesTheKeyring)
{
    ASSERT_TRUE(VorlenKeychain::set(QStringLiteral("kept"), VorlenKeychain::s3Service, account_));
    SnapshotMode::setForTesting(true);
    EXPECT_EQ(VorlenKeychain::string(VorlenKeychain::s3Service, account_), std::nullopt);
    EXPECT_FALSE(VorlenKeychain::set(QStringLiteral("other"), VorlenKeychain::s3Service, account_));
    EXPECT_FALSE(VorlenKeychain::set(std::nullopt, VorlenKeychain::s3Service, account_));
    // The memory store would say it keeps nothing; the answer never came from it.
    EXPECT_TRUE(VorlenKeychain::isPersistent());
    SnapshotMode::setForTesting(false);
    EXPECT_EQ(VorlenKeychain::string(VorlenKeychain::s3Service, account_), QStringLiteral("kept"));
}

TEST(LibsecretStoreTest, NoSessionBusMeansNoKeyring)
{
    const QByteArray previous = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vorlen-test-bus");
    EXPECT_EQ(LibsecretStore::connect(), nullptr);
    qputenv("DBUS_SESSION_BUS_ADDRESS", previous);
}

// The helpers of the test below, run on its private keyring before and after it is locked.
TEST(LibsecretStoreKeyringHelper, DISABLED_StoreWhileUnlocked)
{
    const std::unique_ptr<LibsecretStore> keyring = LibsecretStore::connect();
    ASSERT_NE(keyring, nullptr);
    ASSERT_EQ(keyring->store(QStringLiteral("Vorlen.AI"), QStringLiteral("apiKey"),
                             QStringLiteral("Vorlen.AI (apiKey)"), "sk-kept"),
              SecretStore::Outcome::done);
    EXPECT_EQ(keyring->lookup(QStringLiteral("Vorlen.AI"), QStringLiteral("apiKey")).bytes, QByteArray("sk-kept"));
}

TEST(LibsecretStoreKeyringHelper, DISABLED_RefuseWhileLocked)
{
    const std::unique_ptr<LibsecretStore> keyring = LibsecretStore::connect();
    ASSERT_NE(keyring, nullptr);
    EXPECT_NE(keyring->lookup(QStringLiteral("Vorlen.AI"), QStringLiteral("apiKey")).outcome,
              SecretStore::Outcome::done);
    EXPECT_EQ(keyring->store(QStringLiteral("Vorlen.AI"), QStringLiteral("apiKey"), QStringLiteral("x"), "sk-new"),
              SecretStore::Outcome::failed);
    // The locked item stays, so deleting it did not happen.
    EXPECT_EQ(keyring->remove(QStringLiteral("Vorlen.AI"), QStringLiteral("apiKey")), SecretStore::Outcome::failed);
    EXPECT_EQ(keyring->remove(QStringLiteral("Vorlen.AI"), QStringLiteral("never")), SecretStore::Outcome::notFound);
    std::printf("locked keyring refused\n");
}

// A keyring locked and with nobody to unlock it: writes and deletes fail and say so, none passes for done.
TEST(LibsecretStoreTest, ALockedKeyringRefusesWritesAndDeletes)
{
    if (const std::optional<QString> missing = test::PrivateKeyring::missingTools()) {
        GTEST_SKIP() << missing->toStdString();
    }
    test::PrivateKeyring keyring;
    const test::PrivateKeyring::Run run =
        keyring.run(QStringLiteral("helper LibsecretStoreKeyringHelper.DISABLED_StoreWhileUnlocked || exit 4\n"
                                   "lock_keyring || exit 5\n"
                                   "helper LibsecretStoreKeyringHelper.DISABLED_RefuseWhileLocked || exit 6\n"));
    ASSERT_EQ(run.status, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QLatin1String("locked keyring refused"))) << run.output.toStdString();
}

} // namespace
} // namespace vorlen
