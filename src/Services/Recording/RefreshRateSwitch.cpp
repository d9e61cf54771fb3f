#include "Services/Recording/RefreshRateSwitch.h"

#include "Platform/Process/AtomicFile.h"
#include "Platform/Process/RunningProcess.h"
#include "Platform/Process/TerminationSignals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <cstdlib>
#include <mutex>

namespace vorlen::RefreshRateMatcher {

namespace {

struct PendingSwitch {
    Switch change;
    std::shared_ptr<DisplayModes> modes;
};

std::mutex& stateMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Guarded by stateMutex():
std::optional<PendingSwitch>& pending()
{
    static std::optional<PendingSwitch> value;
    return value;
}
std::mutex& pathMutex()
{
    static std::mutex mutex;
    return mutex;
}
// Guarded by pathMutex().
QString& recordPathOverride()
{
    static QString path;
    return path;
}

Mode modeOf(const DisplayMode& mode)
{
    return Mode{std::int32_t(mode.id), mode.width, mode.height, mode.width, mode.height, mode.refresh};
}

std::optional<std::pair<DisplayMode, std::optional<Mode>>> planned(DisplayModes& modes, std::uint32_t displayID,
                                                                   std::int64_t fps)
{
    const std::optional<DisplayMode> current = modes.currentMode(displayID);
    if (!current) {
        return std::nullopt;
    }
    std::vector<Mode> available;
    for (const DisplayMode& mode : modes.modes(displayID)) {
        available.push_back(modeOf(mode));
    }
    return std::make_pair(*current, choose(modeOf(*current), available, fps));
}

bool writeRecord(const DisplayModes& modes, const Switch& change)
{
    const QString path = restoreRecordPath();
    if (!AtomicFile::makeFolder(QFileInfo(path).absolutePath())) {
        return false;
    }
    const QJsonObject record{{QStringLiteral("display"), modes.displayName()},
                             {QStringLiteral("displayID"), qint64(change.displayID)},
                             {QStringLiteral("originalMode"), qint64(change.original.id)},
                             {QStringLiteral("appliedMode"), qint64(change.applied.id)},
                             {QStringLiteral("pid"), RunningProcess::currentID()}};
    return bool(AtomicFile::write(path, QJsonDocument(record).toJson(QJsonDocument::Compact)));
}

void removeRecord()
{
    QFile::remove(restoreRecordPath());
}

void restorePending()
{
    std::optional<PendingSwitch> taken;
    {
        const std::scoped_lock lock(stateMutex());
        taken.swap(pending());
    }
    if (taken) {
        taken->modes->apply(taken->change.displayID, taken->change.original.id);
        removeRecord();
    }
}

void installSafetyNets()
{
    static const bool installed = [] {
        std::atexit(restorePending);
        TerminationSignals::install(restorePending);
        return true;
    }();
    (void)installed;
}

} // namespace

std::optional<Switch> matchIfNeeded(std::shared_ptr<DisplayModes> modes, std::uint32_t displayID, std::int64_t fps)
{
    const auto plan = planned(*modes, displayID, fps);
    if (!plan || !plan->second) {
        return std::nullopt;
    }
    const Switch change{displayID, plan->first, *plan->second};
    // Without a record a crash would leave the display switched for good: no record, no switch.
    if (!writeRecord(*modes, change)) {
        return std::nullopt;
    }
    if (!modes->apply(displayID, std::uint32_t(change.applied.id))) {
        const std::scoped_lock lock(stateMutex());
        if (!pending()) {
            removeRecord();
        } else {
            writeRecord(*pending()->modes, pending()->change);
        }
        return std::nullopt;
    }
    {
        const std::scoped_lock lock(stateMutex());
        pending() = PendingSwitch{change, std::move(modes)};
    }
    installSafetyNets();
    return change;
}

void restore(DisplayModes& modes, const Switch& change)
{
    modes.apply(change.displayID, change.original.id);
    const std::scoped_lock lock(stateMutex());
    if (pending() && pending()->change.displayID == change.displayID) {
        pending().reset();
        removeRecord();
    }
}

Plan plan(DisplayModes& modes, std::uint32_t displayID, std::int64_t fps)
{
    const auto result = planned(modes, displayID, fps);
    if (!result) {
        return {};
    }
    return Plan{modeOf(result->first), result->second};
}

bool restoreLeftover(DisplayModes& modes)
{
    const QString path = restoreRecordPath();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QJsonObject record = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    const long long writer = record.value(QStringLiteral("pid")).toInteger();
    if (record.value(QStringLiteral("display")).toString() != modes.displayName()) {
        return false;
    }
    if (writer != RunningProcess::currentID() && RunningProcess::exists(writer)) {
        return false;
    }
    const auto displayID = std::uint32_t(record.value(QStringLiteral("displayID")).toInteger());
    const auto applied = std::uint32_t(record.value(QStringLiteral("appliedMode")).toInteger());
    const auto original = std::uint32_t(record.value(QStringLiteral("originalMode")).toInteger());
    bool restored = false;
    // Someone may have chosen another mode since; that choice stands.
    if (const std::optional<DisplayMode> current = modes.currentMode(displayID); current && current->id == applied) {
        restored = modes.apply(displayID, original);
    }
    QFile::remove(path);
    return restored;
}

QString restoreRecordPath()
{
    const std::scoped_lock lock(pathMutex());
    if (!recordPathOverride().isEmpty()) {
        return recordPathOverride();
    }
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        folder = QDir::tempPath();
    }
    return folder + QStringLiteral("/vorlen/display-mode-restore.json");
}

void setRestoreRecordPathForTesting(const QString& path)
{
    const std::scoped_lock lock(pathMutex());
    recordPathOverride() = path;
}

std::optional<Switch> pendingForTesting()
{
    const std::scoped_lock lock(stateMutex());
    return pending() ? std::optional<Switch>(pending()->change) : std::nullopt;
}

} // namespace vorlen::RefreshRateMatcher
