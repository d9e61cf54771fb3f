#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace vorlen {

// The product's outside addresses. Fixed when the program is built (CMake cache values VORLEN_SUPPORT_EMAIL,
// VORLEN_FEEDBACK_EMAIL, VORLEN_WEBSITE, VORLEN_ROADMAP_URL, VORLEN_X_HANDLE, VORLEN_THREADS_HANDLE,
// VORLEN_UPDATE_FEED_URL, VORLEN_PRIVACY_URL); an empty value switches its feature off: its menu item is not built
// and its operation does nothing.
struct AppLinkSettings {
    QString supportEmail;
    // Falls back to supportEmail when empty.
    QString feedbackEmail;
    QString website;
    QString roadmapURL;
    // With or without at signs around it.
    QString xHandle;
    QString threadsHandle;
    QString updateFeedURL;
    QString privacyURL;
    bool operator==(const AppLinkSettings&) const = default;
};

// The links of the application menu (feedback and support mail, web site or roadmap, social profiles, privacy
// page) and the texts they carry: the version and a one-line summary of the system for mail bodies. Opening a link
// hands it to the desktop (the browser through xdg-open, the mail program through xdg-email); when nothing takes it
// the unanswered hook is told, so the person hears of it.
// Thread: main thread only.
class AppLinks {
public:
    // Hands a link to the desktop; false when nothing took it.
    using UrlOpener = std::function<bool(const QUrl&)>;
    // Told of a link no program took: at once when the opener says false, or once xdg-open or xdg-email failed
    // (not started, or an exit status other than 0).
    using Unanswered = std::function<void(const QUrl& url)>;

    // The built-in settings, opening through xdg-open and xdg-email unless `open` is given.
    AppLinks();
    explicit AppLinks(AppLinkSettings settings, UrlOpener open = {});
    void setUnanswered(Unanswered unanswered) { *unanswered_ = std::move(unanswered); }
    // What the person reads of an unanswered link: a title and a sentence naming the address.
    static std::pair<QString, QString> unansweredText(const QUrl& url);

    static AppLinkSettings builtInSettings();
    const AppLinkSettings& settings() const { return settings_; }

    // roadmapURL, or the web site when it is empty; none unless it parses with a scheme. The application menu
    // titles it "Roadmap / Community" when roadmapURL is set, "Vorlen Website" otherwise.
    std::optional<QUrl> roadmap() const;
    // The profile pages of the handles (at signs around them removed); none when a handle is empty.
    std::optional<QUrl> xURL() const;
    std::optional<QUrl> threadsURL() const;
    std::optional<QUrl> privacy() const;

    // "0.1.0", followed by " (57)" when the build has a number (VORLEN_BUILD_NUMBER).
    static QString appVersion();
    // "Vorlen <appVersion> · <the system's PRETTY_NAME> · <machine model>", e.g.
    // "Vorlen 0.1.0 · Debian GNU/Linux 12 (bookworm) · ThinkPad X1 Carbon Gen 11". Reads /etc/os-release (or
    // /usr/lib/os-release; "Linux" when neither names the system) and /sys/class/dmi/id/product_name (the
    // processor architecture from uname when there is no model).
    static QString systemSummary();
    // The same from the given texts, for tests: `osRelease` the content of an os-release file, `productName` the
    // content of the model file, `machine` the architecture.
    static QString systemSummary(const QByteArray& osRelease, const QByteArray& productName, const QString& machine);

    // mailto:<to>?subject=…&body=… with every character outside the unreserved set percent-encoded (UTF-8), so "&",
    // "+", "=", "#" and line breaks reach the mail program as written. None for an empty address.
    static std::optional<QUrl> mailURL(const QString& to, const QString& subject, const QString& body);

    // Opens a new message in the user's mail program; nothing happens without an address.
    void compose(const QString& to, const QString& subject, const QString& body) const;
    // To feedbackEmail (or supportEmail): "Vorlen feedback", a question and the system summary.
    void sendFeedback() const;
    // To supportEmail: "Vorlen support", what happened, steps to reproduce and the system summary.
    void contactSupport() const;
    // Each opens its link; nothing happens when it is none.
    void openRoadmap() const;
    void followOnX() const;
    void followOnThreads() const;
    void openPrivacy() const;

private:
    void open(const std::optional<QUrl>& url) const;

    AppLinkSettings settings_;
    // Shared with the desktop opener, which reports after the call returned.
    std::shared_ptr<Unanswered> unanswered_ = std::make_shared<Unanswered>();
    UrlOpener open_;
};

} // namespace vorlen
