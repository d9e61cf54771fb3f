#include "Shell/Links/AppLinks.h"

#include <QFile>
#include <QProcess>
#include <QSysInfo>

#include <utility>

// VORLEN_VERSION, VORLEN_BUILD_NUMBER and the addresses come from the build (CMakeLists.txt).

namespace vorlen {

namespace {

const QString kXAddress = QStringLiteral("https://x.com");
const QString kThreadsAddress = QStringLiteral("https://www.threads.net");

QString withoutAtSigns(QString handle)
{
    while (handle.startsWith(QLatin1Char('@'))) {
        handle.remove(0, 1);
    }
    while (handle.endsWith(QLatin1Char('@'))) {
        handle.chop(1);
    }
    return handle;
}

std::optional<QUrl> linkWithScheme(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid() || url.scheme().isEmpty()) {
        return std::nullopt;
    }
    return url;
}

// One value of an os-release file: quotes removed, and inside double quotes the shell escapes of ", \, $ and `.
QString osReleaseValue(QString value)
{
    value = value.trimmed();
    if (value.size() >= 2 && value.startsWith(QLatin1Char('\'')) && value.endsWith(QLatin1Char('\''))) {
        return value.mid(1, value.size() - 2);
    }
    if (value.size() < 2 || !value.startsWith(QLatin1Char('"')) || !value.endsWith(QLatin1Char('"'))) {
        return value;
    }
    QString plain;
    const QString inner = value.mid(1, value.size() - 2);
    for (qsizetype i = 0; i < inner.size(); ++i) {
        const QChar c = inner.at(i);
        if (c == QLatin1Char('\\') && i + 1 < inner.size() && QStringLiteral("\"\\$`").contains(inner.at(i + 1))) {
            plain.append(inner.at(++i));
        } else {
            plain.append(c);
        }
    }
    return plain;
}

QString prettyName(const QByteArray& osRelease)
{
    for (const QString& line : QString::fromUtf8(osRelease).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("PRETTY_NAME="))) {
            const QString name = osReleaseValue(line.mid(int(sizeof "PRETTY_NAME=") - 1)).simplified();
            if (!name.isEmpty()) {
                return name;
            }
        }
    }
    return QStringLiteral("Linux");
}

QByteArray fileContent(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // Both files are a line or a few hundred bytes; anything far longer is not what is looked for.
    return file.read(64 * 1024);
}

// xdg-open starts whatever it finds and says only through its exit status that nothing took the link (3 or 4);
// QDesktopServices reports a started xdg-open as opened.
AppLinks::UrlOpener desktopOpener(std::shared_ptr<AppLinks::Unanswered> unanswered)
{
    return [unanswered = std::move(unanswered)](const QUrl& url) {
        auto* opener = new QProcess;
        const auto tell = [unanswered, url] {
            if (*unanswered) {
                (*unanswered)(url);
            }
        };
        QObject::connect(opener, &QProcess::errorOccurred, opener, [opener, tell](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart) {
                opener->deleteLater();
                tell();
            }
        });
        QObject::connect(opener, &QProcess::finished, opener,
                         [opener, tell](int exitCode, QProcess::ExitStatus status) {
                             opener->deleteLater();
                             if (status != QProcess::NormalExit || exitCode != 0) {
                                 tell();
                             }
                         });
        opener->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        opener->setStandardOutputFile(QProcess::nullDevice());
        const bool isMail = url.scheme() == QLatin1String("mailto");
        opener->start(isMail ? QStringLiteral("xdg-email") : QStringLiteral("xdg-open"),
                      {QString::fromUtf8(url.toEncoded())});
        return true;
    };
}

} // namespace

AppLinks::AppLinks() : AppLinks(builtInSettings()) {}

AppLinks::AppLinks(AppLinkSettings settings, UrlOpener open)
    : settings_(std::move(settings)), open_(open ? std::move(open) : desktopOpener(unanswered_))
{
}

std::pair<QString, QString> AppLinks::unansweredText(const QUrl& url)
{
    if (url.scheme() == QLatin1String("mailto")) {
        return {QStringLiteral("Couldn't start an email"),
                QStringLiteral("No mail program took the message. Set up a mail program, or write to %1 yourself.")
                    .arg(url.path())};
    }
    return {QStringLiteral("Couldn't open the link"),
            QStringLiteral("No web browser took the link. Set up a browser, or open %1 in one yourself.")
                .arg(url.toString())};
}

AppLinkSettings AppLinks::builtInSettings()
{
    return AppLinkSettings{
        .supportEmail = QStringLiteral(VORLEN_SUPPORT_EMAIL),
        .feedbackEmail = QStringLiteral(VORLEN_FEEDBACK_EMAIL),
        .website = QStringLiteral(VORLEN_WEBSITE),
        .roadmapURL = QStringLiteral(VORLEN_ROADMAP_URL),
        .xHandle = QStringLiteral(VORLEN_X_HANDLE),
        .threadsHandle = QStringLiteral(VORLEN_THREADS_HANDLE),
        .updateFeedURL = QStringLiteral(VORLEN_UPDATE_FEED_URL),
        .privacyURL = QStringLiteral(VORLEN_PRIVACY_URL),
    };
}

std::optional<QUrl> AppLinks::roadmap() const
{
    return linkWithScheme(settings_.roadmapURL.isEmpty() ? settings_.website : settings_.roadmapURL);
}

std::optional<QUrl> AppLinks::xURL() const
{
    if (settings_.xHandle.isEmpty()) {
        return std::nullopt;
    }
    return linkWithScheme(kXAddress + QLatin1Char('/') + withoutAtSigns(settings_.xHandle));
}

std::optional<QUrl> AppLinks::threadsURL() const
{
    if (settings_.threadsHandle.isEmpty()) {
        return std::nullopt;
    }
    return linkWithScheme(kThreadsAddress + QLatin1String("/@") + withoutAtSigns(settings_.threadsHandle));
}

std::optional<QUrl> AppLinks::privacy() const
{
    return linkWithScheme(settings_.privacyURL);
}

QString AppLinks::appVersion()
{
    const QString version = QStringLiteral(VORLEN_VERSION);
    const QString build = QStringLiteral(VORLEN_BUILD_NUMBER);
    return build.isEmpty() ? version : version + QStringLiteral(" (") + build + QLatin1Char(')');
}

QString AppLinks::systemSummary()
{
    QByteArray osRelease = fileContent(QStringLiteral("/etc/os-release"));
    if (osRelease.isEmpty()) {
        osRelease = fileContent(QStringLiteral("/usr/lib/os-release"));
    }
    return systemSummary(osRelease, fileContent(QStringLiteral("/sys/class/dmi/id/product_name")),
                         QSysInfo::currentCpuArchitecture());
}

QString AppLinks::systemSummary(const QByteArray& osRelease, const QByteArray& productName, const QString& machine)
{
    const QString model = QString::fromUtf8(productName).simplified();
    return QStringLiteral("Vorlen ") + appVersion() + QStringLiteral(" · ") + prettyName(osRelease) +
           QStringLiteral(" · ") + (model.isEmpty() ? machine : model);
}

std::optional<QUrl> AppLinks::mailURL(const QString& to, const QString& subject, const QString& body)
{
    if (to.trimmed().isEmpty()) {
        return std::nullopt;
    }
    // QUrlQuery would leave "+", "&" inside values and ";" as they are, which mail programs read as a space or
    // as the start of the next field.
    const QByteArray encoded = QByteArrayLiteral("mailto:") + QUrl::toPercentEncoding(to.trimmed(), "@") +
                               QByteArrayLiteral("?subject=") + QUrl::toPercentEncoding(subject) +
                               QByteArrayLiteral("&body=") + QUrl::toPercentEncoding(body);
    const QUrl url = QUrl::fromEncoded(encoded, QUrl::StrictMode);
    if (!url.isValid()) {
        return std::nullopt;
    }
    return url;
}

void AppLinks::compose(const QString& to, const QString& subject, const QString& body) const
{
    open(mailURL(to, subject, body));
}

void AppLinks::sendFeedback() const
{
    const QString to = settings_.feedbackEmail.isEmpty() ? settings_.supportEmail : settings_.feedbackEmail;
    compose(to, QStringLiteral("Vorlen feedback"),
            QStringLiteral("What would make Vorlen better for you?\n\n\n—\n") + systemSummary());
}

void AppLinks::contactSupport() const
{
    compose(settings_.supportEmail, QStringLiteral("Vorlen support"),
            QStringLiteral("What happened, and what did you expect?\n\nSteps to reproduce:\n1. \n\n—\n") +
                systemSummary());
}

void AppLinks::openRoadmap() const
{
    open(roadmap());
}

void AppLinks::followOnX() const
{
    open(xURL());
}

void AppLinks::followOnThreads() const
{
    open(threadsURL());
}

void AppLinks::openPrivacy() const
{
    open(privacy());
}

void AppLinks::open(const std::optional<QUrl>& url) const
{
    if (url && !open_(*url) && *unanswered_) {
        (*unanswered_)(*url);
    }
}

} // namespace vorlen
