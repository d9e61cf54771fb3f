#pragma once

#include "Shell/Links/AppLinks.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSslCertificate>
#include <QString>

#include <chrono>

class QNetworkReply;

namespace vorlen {

class EditorDialogs;
struct UpdateFeed;

// Asks the update feed, on request only, whether a newer version exists, and tells the user in an alert:
//   - "Vorlen <v> is available" (release notes, "You have <running>.") with "Download", which opens the feed's
//     https address in the browser;
//   - "Vorlen is up to date" ("You have the latest version (<running>).") when the feed's version is not newer
//     or its address is not https;
//   - "Couldn't check for updates" with the reason: no connection, an untrusted certificate, no answer within the
//     timeout, a redirect to another origin (scheme, host and port), an HTTP status outside 2xx, or a reply that
//     is no feed.
// Only an https feed is asked; each check has its own request and alert, and nothing is remembered between them.
// Thread: main thread only; the request runs on the event loop, the alert blocks in its own.
class UpdateChecker : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString feedURL;
        // The version compared with the feed's; "0" when empty.
        QString runningVersion;
        // The longest the reply may stall (no bytes moving) before the check gives up.
        std::chrono::milliseconds timeout = std::chrono::seconds(60);
        // Opens the download; QDesktopServices when empty.
        AppLinks::UrlOpener openDownload;
        // Certificates trusted besides the system's, for a test server with a certificate of its own.
        QList<QSslCertificate> caCertificatesForTesting;
    };

    // The built-in feed (AppLinkSettings::updateFeedURL) and the application's version.
    static Options standardOptions();

    // `dialogs` must outlive the checker.
    explicit UpdateChecker(EditorDialogs& dialogs, Options options = standardOptions(), QObject* parent = nullptr);

    // Starts a check and returns at once: true when the feed was asked, false (nothing asked, nothing shown) when
    // the feed address is not an https URL.
    bool check();

    // -1, 0 or 1 as dotted version `a` is older than, the same as or newer than `b`. Empty pieces are dropped
    // ("1..2" is 1.2), a missing piece counts as 0 (1.2 = 1.2.0), and each piece counts as its first run of ASCII
    // digits: "2-rc3" is 2, "r2" is 2, "beta" is 0, and a run beyond the signed 64-bit range is 0.
    static int compare(const QString& a, const QString& b);

signals:
    // One check ended: its alert was answered, or it failed before showing one.
    void checkFinished();

private:
    void ask(const QUrl& url, int redirects, const QString& runningVersion);
    void finish(QNetworkReply* reply, int redirects, const QString& runningVersion);
    void presentFeed(const UpdateFeed& feed, const QString& runningVersion);

    EditorDialogs& dialogs_;
    Options options_;
    QNetworkAccessManager network_;
};

} // namespace vorlen
