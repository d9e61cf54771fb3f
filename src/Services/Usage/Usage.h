#pragma once

#include "Base/JSONValue.h"
#include "Base/Result.h"
#include "Services/Account/AuthError.h"
#include "Services/Usage/UsageStore.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace vorlen {

// What the recorder reads of the application at each tick; the shell fills it in. Each member may be empty.
struct UsageProbes {
    // Seconds since the person last used the keyboard or mouse.
    std::function<double()> idleSeconds;
    // The application is the active one.
    std::function<bool()> isApplicationActive;
    // A take is being recorded.
    std::function<bool()> isRecording;
    // The window of an open editor is the key window.
    std::function<bool()> isEditorKey;
    // The current time; the system clock when empty.
    std::function<QDateTime()> now;
};

// The account side of synchronisation.
struct UsageAccountLink {
    // The account holds a session.
    std::function<bool()> hasSession;
    // One synchronisation pass over `store` (UsageSync::run); the error of the step that ended it.
    std::function<QCoro::Task<Result<void, AuthError>>(std::shared_ptr<UsageStore> store)> runSync;
};

// Measures how long the application is in use for the signed-in user and records notable events into that user's
// usage store; hands the store to the synchronisation step. While started it samples every 30 s and synchronises
// every 300 s, 3 s after the start, 5 s after each event and 2 s after the network comes back; a burst of triggers
// ends in one synchronisation after the last. Stopped, every recording call does nothing, so headless callers
// (the agent's export tool, the export verb) may call it freely.
// Time counts while a recording or an export runs, or while the application is active and was used within 120 s.
// Thread: main thread only.
class Usage : public QObject {
    Q_OBJECT

public:
    static constexpr int kSampleSeconds = 30;
    static constexpr int kSyncSeconds = 300;
    static constexpr double kIdleLimitSeconds = 120;

    // The one recorder of the process.
    static Usage& shared();

    // Starts recording for the user `userID`, whose store is in `folder` (see folder(for:)): samples into any
    // previous store first, records a "launch" event, starts the timers and schedules a synchronisation.
    void start(const QString& userID, const QString& folder);
    void start(const QString& userID) { start(userID, folder(userID)); }
    // Counts the last interval and ends recording; safe when not started.
    void stop();
    bool isStarted() const { return store_ != nullptr; }

    // Records one event when started; property values other than text, numbers and booleans are left out.
    static void record(const QString& kind, const UsageProps& props);
    static void record(const QString& kind, const JSONValue::Object& props);

    // Uploads now when started, signed in and not already syncing. Never fails to its caller.
    QCoro::Task<void> sync();

    // Exports running now; callers add 1 as one begins and take 1 away as it ends, whatever the outcome.
    int activeExports = 0;
    // When the last synchronisation succeeded.
    std::optional<QDateTime> lastSync() const { return lastSync_; }
    // The open store; null when stopped.
    std::shared_ptr<UsageStore> store() const { return store_; }

    void setProbes(UsageProbes probes) { probes_ = std::move(probes); }
    void setAccountLink(UsageAccountLink link) { account_ = std::move(link); }
    // The network rule: a return after a reported loss schedules a synchronisation 2 s later.
    void networkChanged(bool online);
    // Takes one sample now.
    void sample(const QDateTime& now);
    // The one debounced synchronisation: replaces any waiting one.
    void syncSoon(double seconds);
    bool isSyncing() const { return syncing_; }

    // "2.1 (345)" from the version and build number; "dev" without a version; at most 40 characters. The
    // application reports its version alone.
    static QString versionText(const QString& shortVersion, const QString& build);
    static QString version();
    // The running system's release as three numbers, "6.1.0".
    static QString osVersion();
    // The hardware model ("Dell Inc. XPS 13 9310"), or the machine architecture when the firmware names none.
    static QString model();
    // The device columns: "name" (at most 120 characters), "model" (60), "os_version", "app_version".
    static JSONValue::Object deviceRow();
    static JSONValue::Object deviceRow(const QString& name, const QString& model);
    // The per-user folder of the usage store: <app data>/Usage/<user id>.
    static QString folder(const QString& userID);

    // Every period and delay multiplied by `scale` (tests run the schedule in milliseconds).
    void setTimeScaleForTesting(double scale) { timeScale_ = scale; }
    // Stops and forgets everything, as a new process would start.
    void resetForTesting();

signals:
    // A synchronisation pass ended; `succeeded` false after a failure.
    void synced(bool succeeded);

private:
    Usage() = default;
    QDateTime now() const;
    int scaledMs(double seconds) const;

    std::shared_ptr<UsageStore> store_;
    std::unique_ptr<QTimer> clock_;
    std::unique_ptr<QTimer> syncTimer_;
    std::unique_ptr<QTimer> pendingSync_;
    QDateTime lastTick_ = QDateTime::currentDateTimeUtc();
    bool wasOnline_ = true;
    bool syncing_ = false;
    std::optional<QDateTime> lastSync_;
    UsageProbes probes_;
    UsageAccountLink account_;
    double timeScale_ = 1;
};

} // namespace vorlen
