#pragma once

#include "Base/JSONValue.h"
#include "Services/Account/AuthSession.h"

#include <QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QNetworkAccessManager;
class QVBoxLayout;

namespace vorlen {

class Account;
class VButton;
class VForm;

// What the Account pane asks of the rest of the application: the recorder and the usage recorder. Every member
// may be empty: without usage recording nothing is synchronised, stopped or started, and the pane reads no last
// synchronisation, device or folder.
struct AccountPaneHooks {
    std::function<bool()> isRecording;
    // The moment of the last successful usage upload.
    std::function<std::optional<QDateTime>()> usageLastSync;
    // This computer's device identifier (lower-case UUID text) while usage is recorded.
    std::function<std::optional<QString>()> usageDeviceID;
    // The signed-in user's usage folder while usage is recorded.
    std::function<std::optional<QString>()> usageFolder;
    std::function<QCoro::Task<void>()> syncUsage;
    std::function<void()> stopUsage;
    std::function<void(const AuthUser& user)> startUsage;
    // Quits and starts the application again (at the sign-in window).
    std::function<void()> relaunch;
    // This computer's name as people know it.
    std::function<QString()> computerName;
};

// The settings pane about the signed-in account: who is signed in and how, the usage totals the backend counts,
// the computers that used the account, and signing out here, signing out the others, and deleting the account.
// Signed out (or accounts off in this build) it says so in one section. It follows the account's session and
// loads the usage and the devices each time it is shown.
// Thread: main thread only. The account must outlive the pane.
class AccountPane : public QWidget {
    Q_OBJECT
public:
    AccountPane(Account& account, AccountPaneHooks hooks, QWidget* parent = nullptr);
    ~AccountPane() override;

    // Shown in place of the backend's answers (developer snapshots): no request is made.
    struct Preview {
        JSONValue::Object usage;
        std::vector<JSONValue::Object> devices;
    };
    static std::optional<Preview>& preview();

    // "Signed in with Google" and the like; nothing for an unknown or absent provider.
    static std::optional<QString> providerLine(const std::optional<QString>& provider);
    // "0 min", "under a minute", "59 min", "2 h 2 min"; a value that is not a number counts as 0.
    static QString duration(const JSONValue* seconds);
    // "1 recording", "0 recordings".
    static QString count(const JSONValue* value, const QString& noun);
    // "Seen 3 days ago"; empty for anything that is not an ISO 8601 date and time.
    static QString lastSeen(const JSONValue* value, const QDateTime& now);
    // A number's whole part, clamped to what a double holds exactly; 0 for anything else.
    static qint64 wholeNumber(const JSONValue* value);

    bool isWorking() const { return working_; }
    bool isOffline() const { return offline_; }
    bool isLoading() const { return loading_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    QCoro::Task<void> load();
    void signOut();
    void signOutOthers();
    void deleteAccount();
    QCoro::Task<void> signOutTask();
    QCoro::Task<void> signOutOthersTask();
    QCoro::Task<void> deleteAccountTask();
    QWidget* deviceRow(const JSONValue::Object& device);
    QString usageFooter() const;
    void setWorking(bool working);

    Account& account_;
    AccountPaneHooks hooks_;
    QVBoxLayout* column_ = nullptr;
    QPointer<VForm> form_;
    std::optional<JSONValue::Object> stats_;
    std::vector<JSONValue::Object> devices_;
    bool offline_ = false;
    bool working_ = false;
    bool loading_ = false;
    QList<QPointer<VButton>> actions_;
    QNetworkAccessManager* pictures_ = nullptr;
};

} // namespace vorlen
