/*
 * Turns timer ticks, reported events and network changes into writes on the current user's
 * UsageStore, and hands that store to an account callback for upload. start() opens the store and
 * arms two repeating timers: one takes samples, the other goes through syncSoon(), which keeps a
 * single waiting timer that calls sync(). Everything hangs on store_: while it is null, recording,
 * sampling and syncing return at once. stop() takes a last sample before letting go of the store,
 * and start() runs stop() first, so one user's time is not charged to the next.
 */
#include "Services/Usage/Usage.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QNetworkInformation>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSysInfo>

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace vorlen {

namespace {

double usageFinite(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

// A file that cannot be opened gives empty text, which model() treats as a name the firmware does
// not supply.
QString usageFirstLine(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readLine()).trimmed();
}

// PRETTY_HOSTNAME of /etc/machine-info, the name a person gave the machine; else the host name.
QString usageComputerName()
{
    QFile file(QStringLiteral("/etc/machine-info"));
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (line.startsWith("PRETTY_HOSTNAME=")) {
                // The key with its equals sign is 16 characters, so PRETTY_HOSTNAME="Studio PC"
                // gives Studio PC. Quotes are removed only as a pair, and an empty value lets the
                // scan go on to later lines.
                QString value = QString::fromUtf8(line.mid(16)).trimmed();
                if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"'))) {
                    value = value.mid(1, value.size() - 2);
                }
                if (!value.isEmpty()) {
                    return value;
                }
            }
        }
    }
    return QSysInfo::machineHostName();
}

} // namespace

Usage& Usage::shared()
{
    // Allocated once and never deleted, so the reference stays valid during static destruction;
    // the last interval is counted by stop(), not by process exit.
    static Usage* instance = new Usage;
    return *instance;
}

QDateTime Usage::now() const
{
    return probes_.now ? probes_.now() : QDateTime::currentDateTimeUtc();
}

int Usage::scaledMs(double seconds) const
{
    // With scale 1, 30 s gives 30000 ms; with scale 0.001 it gives 30 ms. A negative product
    // becomes 0, which fires on the next turn of the event loop.
    return std::max(0, static_cast<int>(std::lround(seconds * 1000 * timeScale_)));
}

void Usage::start(const QString& userID, const QString& folder)
{
    Q_UNUSED(userID);
    // Must come before store_ is replaced: it counts the open interval into the previous user's
    // store and drops the old timers and network connection, which would otherwise be doubled.
    stop();
    store_ = std::make_shared<UsageStore>(folder);
    store_->record(QStringLiteral("launch"), {{QStringLiteral("os"), osVersion()}, {QStringLiteral("model"), model()}},
                   now(), version());
    // The first interval begins here; without this the first sample would measure from a tick that
    // belongs to an earlier run.
    lastTick_ = now();

    clock_ = std::make_unique<QTimer>();
    connect(clock_.get(), &QTimer::timeout, this, [this] { sample(now()); });
    // The scale is read when a timer starts, so a later change of timeScale_ does not reach the
    // two repeating timers already running.
    clock_->start(scaledMs(kSampleSeconds));
    syncTimer_ = std::make_unique<QTimer>();
    connect(syncTimer_.get(), &QTimer::timeout, this, [this] { syncSoon(0); });
    syncTimer_->start(scaledMs(kSyncSeconds));

    // Without a reachability backend (no NetworkManager) the network counts as always there.
    if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        if (QNetworkInformation* information = QNetworkInformation::instance()) {
            connect(information, &QNetworkInformation::reachabilityChanged, this,
                    [this](QNetworkInformation::Reachability reachability) {
                        if (store_) {
                            networkChanged(reachability == QNetworkInformation::Reachability::Online);
                        }
                    });
        }
    }
    syncSoon(3);
}

void Usage::stop()
{
    if (store_) {
        // Needs store_ still set, hence first. A sync pass in flight is not cancelled: it holds
        // its own reference to the store and clears syncing_ itself when it ends.
        sample(now());
    }
    clock_.reset();
    syncTimer_.reset();
    pendingSync_.reset();
    if (QNetworkInformation* information = QNetworkInformation::instance()) {
        disconnect(information, nullptr, this, nullptr);
    }
    store_.reset();
}

void Usage::resetForTesting()
{
    stop();
    activeExports = 0;
    wasOnline_ = true;
    syncing_ = false;
    lastSync_.reset();
    probes_ = {};
    account_ = {};
    timeScale_ = 1;
}

void Usage::record(const QString& kind, const UsageProps& props)
{
    Usage& usage = shared();
    if (!usage.store_) {
        return;
    }
    // A non-finite number would be written as null, and the next start would find the whole file damaged.
    UsageProps finite = props;
    for (auto& [key, value] : finite) {
        if (double* number = std::get_if<double>(&value)) {
            *number = usageFinite(*number);
        }
    }
    // Launch events bypass this method: start() writes them to the store directly and schedules
    // its own synchronisation.
    usage.store_->record(kind, finite, usage.now(), version());
    usage.syncSoon(5);
}

void Usage::record(const QString& kind, const JSONValue::Object& props)
{
    if (!shared().store_) {
        return;
    }
    UsageProps converted;
    for (const auto& [key, value] : props) {
        // An object, array or null matches none of the three branches and is dropped, while the
        // event itself is still recorded with its other properties.
        if (const std::optional<bool> flag = value.boolValue()) {
            converted.emplace(key, *flag);
        } else if (const std::optional<double> number = value.doubleValue()) {
            converted.emplace(key, *number);
        } else if (const std::optional<QString> text = value.stringValue()) {
            converted.emplace(key, *text);
        }
    }
    record(kind, converted);
}

void Usage::sample(const QDateTime& at)
{
    if (!store_) {
        return;
    }
    const double elapsed = lastTick_.msecsTo(at) / 1000.0;
    // Moved on even when the sample turns out to count nothing, so an idle stretch is not added to
    // the next active tick.
    lastTick_ = at;
    const double idle = probes_.idleSeconds ? probes_.idleSeconds() : 0.0;
    const bool recording = probes_.isRecording && probes_.isRecording();
    // Without an activity probe the person counts as absent; without an idle probe the idle time
    // is 0, so an active application counts as used. At exactly 120 s idle the person is no longer
    // present.
    const bool present = probes_.isApplicationActive && probes_.isApplicationActive() && idle < kIdleLimitSeconds;
    UsageSample sample;
    sample.now = at;
    sample.elapsed = elapsed;
    // A recording counts as active use even with the application in the background, whereas
    // editing below also needs the person present.
    sample.active = present || recording;
    sample.recording = recording;
    sample.editing = present && probes_.isEditorKey && probes_.isEditorKey();
    sample.exporting = activeExports > 0;
    store_->add(sample, version());
}

void Usage::syncSoon(double seconds)
{
    // Assigning the new timer destroys the waiting one, so its shot is lost. Events at 0 s and 3
    // s, each asking for a 5 s delay, lead to one synchronisation at 8 s.
    pendingSync_ = std::make_unique<QTimer>();
    pendingSync_->setSingleShot(true);
    connect(pendingSync_.get(), &QTimer::timeout, this, [this] { sync(); });
    pendingSync_->start(scaledMs(seconds));
}

void Usage::networkChanged(bool online)
{
    // Only the change from offline to online counts; repeated online reports schedule nothing.
    if (online && !wasOnline_) {
        syncSoon(2);
    }
    wasOnline_ = online;
}

QCoro::Task<void> Usage::sync()
{
    if (!store_ || syncing_) {
        co_return;
    }
    if (!account_.hasSession || !account_.hasSession() || !account_.runSync) {
        co_return;
    }
    // Set before the first suspension, so a timer that fires while the pass is waiting finds the
    // flag and returns instead of starting a second pass.
    syncing_ = true;
    // Folds in the time up to this moment, so the upload does not lag by up to one sampling
    // period.
    sample(now());
    // The pass keeps this store even when the recorder stops or starts for someone else meanwhile.
    const std::shared_ptr<UsageStore> store = store_;
    const Result<void, AuthError> ran = co_await account_.runSync(store);
    if (ran.has_value()) {
        lastSync_ = now();
    } else if (ran.error().kind != AuthError::Kind::offline) {
        // The sentence names no token: AuthError never carries one.
        qWarning("Vorlen usage sync: %s", qUtf8Printable(ran.error().errorDescription()));
    }
    // Cleared before the signal, so a slot that asks for another synchronisation is not turned
    // away.
    syncing_ = false;
    emit synced(ran.has_value());
}

QString Usage::versionText(const QString& shortVersion, const QString& build)
{
    QString text = shortVersion.isEmpty() ? QStringLiteral("dev") : shortVersion;
    if (!build.isEmpty()) {
        text += QStringLiteral(" (%1)").arg(build);
    }
    // The cut falls on the whole text, build number included, so a long version can lose its
    // closing parenthesis.
    return text.left(40);
}

QString Usage::version()
{
    return versionText(QCoreApplication::applicationVersion(), {});
}

QString Usage::osVersion()
{
    utsname name{};
    if (uname(&name) != 0) {
        return QStringLiteral("0.0.0");
    }
    // "6.1.0-18-amd64": the first three numbers.
    static const QRegularExpression numbers(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"));
    const QRegularExpressionMatch match = numbers.match(QString::fromUtf8(name.release));
    if (!match.hasMatch()) {
        return QStringLiteral("0.0.0");
    }
    // Groups two and three are optional: a release of "6.8-generic" gives "6.8.0".
    const auto part = [&match](int index) {
        return match.captured(index).isEmpty() ? QStringLiteral("0") : match.captured(index);
    };
    return QStringLiteral("%1.%2.%3").arg(part(1), part(2), part(3));
}

QString Usage::model()
{
    const QString vendor = usageFirstLine(QStringLiteral("/sys/class/dmi/id/sys_vendor"));
    const QString product = usageFirstLine(QStringLiteral("/sys/class/dmi/id/product_name"));
    // Trimming removes the space left when one of the two names is empty; with both empty nothing
    // remains and the architecture is used.
    const QString named = QStringList{vendor, product}.join(QLatin1Char(' ')).trimmed();
    return named.isEmpty() ? QSysInfo::currentCpuArchitecture() : named;
}

JSONValue::Object Usage::deviceRow(const QString& name, const QString& modelName)
{
    return {{QStringLiteral("name"), (name.isEmpty() ? QStringLiteral("Linux") : name).left(120)},
            {QStringLiteral("model"), modelName.left(60)},
            {QStringLiteral("os_version"), osVersion()},
            {QStringLiteral("app_version"), version()}};
}

JSONValue::Object Usage::deviceRow()
{
    return deviceRow(usageComputerName(), model());
}

QString Usage::folder(const QString& userID)
{
    // The id comes from the server: one that is no plain file name must not lead outside the usage folder.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]{1,128}$"));
    // The choice depends on the id alone, so a user gets the same folder on each start. An id such
    // as "a/b" fails the pattern because of the slash and becomes 64 hexadecimal digits.
    const QString name =
        plain.match(userID).hasMatch()
            ? userID
            : QString::fromLatin1(QCryptographicHash::hash(userID.toUtf8(), QCryptographicHash::Sha256).toHex());
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Vorlen/Usage/") +
           name;
}

} // namespace vorlen
