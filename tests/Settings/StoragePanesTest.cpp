#include "Settings/CloudSharingPane.h"
#include "Settings/CustomStoragePane.h"

#include "Export/Cloud/S3Client.h"
#include "Export/Cloud/S3ServerFixture.h"
#include "Platform/Secrets/MemorySecretStore.h"
#include "Platform/Secrets/VorlenKeychain.h"
#include "Settings/LinkCatcher.h"
#include "Settings/SettingsFixture.h"

#include "Design/Settings/SettingsButtons.h"

#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QToolButton>

namespace vorlen::test {
namespace {

class StoragePanesTest : public SettingsFixture {
protected:
    StoragePanesTest() { VorlenKeychain::setStoreForTesting(std::make_unique<MemorySecretStore>()); }

    template <class T> static T* named(QWidget& root, const QString& accessibleName)
    {
        for (T* widget : root.findChildren<T*>()) {
            if (widget->accessibleName() == accessibleName || widget->property("text").toString() == accessibleName) {
                return widget;
            }
        }
        ADD_FAILURE() << "no control named " << accessibleName.toStdString();
        return nullptr;
    }
    static void type(QWidget& root, const QString& field, const QString& text)
    {
        QLineEdit* edit = named<QLineEdit>(root, field);
        ASSERT_NE(edit, nullptr);
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    static void click(QWidget& root, const QString& button)
    {
        QAbstractButton* target = named<QAbstractButton>(root, button);
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton);
    }
    CustomStoragePane& storagePane()
    {
        SettingsWindow& window = open(QStringLiteral("storage"));
        auto* pane = window.findChild<CustomStoragePane*>();
        EXPECT_NE(pane, nullptr);
        return *pane;
    }
};

TEST_F(StoragePanesTest, SavesTypedSettingsAndTheSecretThroughTheKeyring)
{
    CustomStoragePane& pane = storagePane();
    QAbstractButton* save = named<QAbstractButton>(pane, QStringLiteral("Save"));
    ASSERT_NE(save, nullptr);
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(named<QLineEdit>(pane, QStringLiteral("Region"))->text(), QStringLiteral("us-east-1"));

    type(pane, QStringLiteral("Bucket"), QStringLiteral(" clips "));
    type(pane, QStringLiteral("Secret Access Key"), QStringLiteral("s3cret"));
    EXPECT_TRUE(save->isEnabled());
    EXPECT_EQ(named<QLineEdit>(pane, QStringLiteral("Secret Access Key"))->echoMode(), QLineEdit::Password);
    click(pane, QStringLiteral("Save"));
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(pane.status(), std::make_pair(true, QStringLiteral("Saved.")));
    EXPECT_EQ(storedInFile(QStringLiteral("settings.s3.bucket")), JSONValue(QStringLiteral("clips")));
    EXPECT_EQ(storedInFile(QStringLiteral("settings.s3.secretAccessKey")), std::nullopt);
    EXPECT_EQ(VorlenKeychain::string(VorlenKeychain::s3Service, S3Config::secretAccount), QStringLiteral("s3cret"));
    // Without a keyring service the user is told the secret lasts only this session.
    EXPECT_NE(pane.findChild<QLabel*>(QStringLiteral("keyringNote")), nullptr);
}

// Items in memory that last as a keyring's do.
class StorageKeyring final : public SecretStore {
public:
    Lookup lookup(const QString& service, const QString& account) override { return items_.lookup(service, account); }
    Outcome store(const QString& service, const QString& account, const QString& label,
                  const QByteArray& bytes) override
    {
        return items_.store(service, account, label, bytes);
    }
    Outcome remove(const QString& service, const QString& account) override { return items_.remove(service, account); }
    bool isPersistent() const override { return true; }

private:
    MemorySecretStore items_;
};

// Every text about the secret says where it really goes: the keyring, or only this run's memory.
TEST_F(StoragePanesTest, ThePaneSaysWhereTheSecretIsKept)
{
    for (const bool hasKeyring : {true, false}) {
        if (hasKeyring) {
            VorlenKeychain::setStoreForTesting(std::make_unique<StorageKeyring>());
        } else {
            VorlenKeychain::setStoreForTesting(std::make_unique<MemorySecretStore>());
        }
        CustomStoragePane& pane = storagePane();
        EXPECT_EQ(named<QLineEdit>(pane, QStringLiteral("Secret Access Key"))->placeholderText(),
                  hasKeyring ? QStringLiteral("Stored in keyring")
                             : QStringLiteral("Kept until Vorlen quits (no keyring)"));
        QStringList texts;
        for (const QLabel* label : pane.findChildren<QLabel*>()) {
            texts.append(label->text());
        }
        const QString all = texts.join(QLatin1Char('\n'));
        EXPECT_EQ(all.contains(QStringLiteral("keyring.")), hasKeyring) << all.toStdString();
        EXPECT_EQ(all.contains(QStringLiteral("kept only until Vorlen quits")), !hasKeyring);
        EXPECT_EQ(pane.findChild<QLabel*>(QStringLiteral("keyringNote")) != nullptr, !hasKeyring);
        settle();
        // The note beside the card takes its own room: the card's buttons stay whole.
        auto* save = named<QAbstractButton>(pane, QStringLiteral("Save"));
        ASSERT_NE(save, nullptr);
        EXPECT_GE(save->height(), save->sizeHint().height()) << hasKeyring;
        if (const QString folder = qEnvironmentVariable("VORLEN_SCREENSHOTS"); !folder.isEmpty()) {
            settle();
            pane.window()->grab().save(QDir(folder).filePath(hasKeyring ? QStringLiteral("storage-keyring.png")
                                                                        : QStringLiteral("storage-memory-only.png")));
        }
        controller_.reset();
        settle();
    }
}

// Plain http is kept only for a server on this computer: saving another is stored as typed but warned about at once,
// and Test Connection refuses it without sending anything.
TEST_F(StoragePanesTest, SavingPlainHttpToAnotherComputerWarns)
{
    CustomStoragePane& pane = storagePane();
    pane.selectProvider(S3Provider::minio);
    type(pane, QStringLiteral("Bucket"), QStringLiteral("clips"));
    type(pane, QStringLiteral("Access Key ID"), QStringLiteral("KEY"));
    type(pane, QStringLiteral("Secret Access Key"), QStringLiteral("s3cret"));
    const QString warning = QStringLiteral("Saved, but uploads will be refused: plain http is used only for a storage "
                                           "server on this computer. Enter an https:// endpoint URL.");
    const std::vector<std::pair<const char*, bool>> endpoints{
        {"http://192.168.1.20:9000", false}, {"http://localhost:9000", true}, {"https://s3.example.com", true}};
    for (const auto& [endpoint, accepted] : endpoints) {
        type(pane, QStringLiteral("Endpoint URL"), QString::fromLatin1(endpoint));
        click(pane, QStringLiteral("Save"));
        EXPECT_EQ(pane.status(), std::make_pair(accepted, accepted ? QStringLiteral("Saved.") : warning)) << endpoint;
        EXPECT_EQ(storedInFile(QStringLiteral("settings.s3.endpoint")), JSONValue(QString::fromLatin1(endpoint)));
    }
    type(pane, QStringLiteral("Endpoint URL"), QStringLiteral("http://192.168.1.20:9000"));
    click(pane, QStringLiteral("Test Connection"));
    EXPECT_EQ(pane.status(), std::make_pair(false, S3Client::plainHttpRefusal()));
}

// The help names the ways an export reaches the bucket as the menu and the export dialog spell them.
TEST_F(StoragePanesTest, HelpNamesTheRealWaysToShareALink)
{
    CustomStoragePane& pane = storagePane();
    bool found = false;
    for (const QLabel* label : pane.findChildren<QLabel*>()) {
        if (label->text().contains(QStringLiteral("Export and Share Link\u2026")) &&
            label->text().contains(QStringLiteral("\u201CUpload & Share (S3)\u201D under Export to"))) {
            found = true;
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(StoragePanesTest, ChoosingAProviderFillsItsPresetAndTheTestNamesTheUnfilledTemplate)
{
    CustomStoragePane& pane = storagePane();
    click(pane, QStringLiteral("Provider"));
    pickFromOpenMenu(QStringLiteral("Cloudflare R2"));
    EXPECT_EQ(named<QLineEdit>(pane, QStringLiteral("Endpoint URL"))->text(),
              QStringLiteral("https://<account-id>.r2.cloudflarestorage.com"));
    EXPECT_EQ(named<QLineEdit>(pane, QStringLiteral("Region"))->text(), QStringLiteral("auto"));
    EXPECT_TRUE(pane.config().pathStyle);

    type(pane, QStringLiteral("Bucket"), QStringLiteral("clips"));
    click(pane, QStringLiteral("Test Connection"));
    EXPECT_EQ(pane.status(), std::make_pair(false, QStringLiteral("Enter a valid endpoint URL.")));

    // A hand-typed endpoint survives the next switch; path style always follows the provider.
    type(pane, QStringLiteral("Endpoint URL"), QStringLiteral("https://files.example.com"));
    pane.selectProvider(S3Provider::aws);
    EXPECT_EQ(pane.config().endpoint, QStringLiteral("https://files.example.com"));
    EXPECT_EQ(pane.config().region, QStringLiteral("us-east-1"));
    EXPECT_FALSE(pane.config().pathStyle);
}

TEST_F(StoragePanesTest, TestConnectionReachesARealServerWithUnsavedValues)
{
    S3ServerFixture server;
    ASSERT_FALSE(server.endpoint().isEmpty()) << server.error().toStdString();
    CustomStoragePane& pane = storagePane();
    pane.selectProvider(S3Provider::minio);
    type(pane, QStringLiteral("Endpoint URL"), server.endpoint());
    type(pane, QStringLiteral("Bucket"), QStringLiteral("clips"));
    type(pane, QStringLiteral("Access Key ID"), QStringLiteral("S3RVER"));
    type(pane, QStringLiteral("Secret Access Key"), QStringLiteral("wrong"));
    QSignalSpy finished(&pane, &CustomStoragePane::testFinished);
    click(pane, QStringLiteral("Test Connection"));
    EXPECT_TRUE(pane.isTesting());
    ASSERT_TRUE(finished.wait(20000));
    ASSERT_TRUE(pane.status().has_value());
    EXPECT_TRUE(pane.status()->second.startsWith(QStringLiteral("Access denied")));

    type(pane, QStringLiteral("Secret Access Key"), QStringLiteral("S3RVER"));
    click(pane, QStringLiteral("Test Connection"));
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_EQ(pane.status(), std::make_pair(true, QStringLiteral("Connected — bucket “clips” is reachable.")));
    EXPECT_FALSE(pane.isTesting());
    EXPECT_TRUE(named<QAbstractButton>(pane, QStringLiteral("Save"))->isEnabled());
}

TEST_F(StoragePanesTest, CloudSharingOffersHelpAndLeadsToCustomStorage)
{
    LinkCatcher links;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &links, "open");
    controller().navigation().setPane(SettingsPane::cloud);
    SettingsWindow& window = open(QString());
    auto* pane = window.findChild<CloudSharingPane*>();
    ASSERT_NE(pane, nullptr);
    EXPECT_NE(pane->findChild<QWidget*>(QStringLiteral("googleDriveRow")), nullptr);

    QToolButton* more = named<QToolButton>(*pane, QStringLiteral("More options for Dropbox"));
    ASSERT_NE(more, nullptr);
    ASSERT_EQ(more->menu()->actions().size(), 3);
    EXPECT_FALSE(more->menu()->actions().at(0)->isEnabled());
    more->menu()->actions().at(2)->trigger();
    ASSERT_EQ(links.opened.size(), 1);
    EXPECT_EQ(links.opened.first().host(), QStringLiteral("help.dropbox.com"));

    click(*pane, QStringLiteral("Connect OneDrive"));
    ASSERT_NE(pane->sheet(), nullptr);
    EXPECT_EQ(pane->connecting(), CloudProvider::oneDrive);
    EXPECT_EQ(pane->sheet()->findChild<QLabel*>(QStringLiteral("connectHeading"))->text(),
              QStringLiteral("Connect OneDrive"));
    QTest::keyClick(pane->sheet(), Qt::Key_Return);
    EXPECT_EQ(pane->connecting(), std::nullopt);
    EXPECT_EQ(controller().navigation().pane(), SettingsPane::cloud);

    click(*pane, QStringLiteral("Connect Google Drive"));
    ASSERT_NE(pane->sheet(), nullptr);
    click(*pane->sheet(), QStringLiteral("Use Custom Storage instead"));
    settle();
    EXPECT_EQ(controller().navigation().pane(), SettingsPane::storage);
    EXPECT_NE(window.findChild<CustomStoragePane*>(), nullptr);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

} // namespace
} // namespace vorlen::test
