#include "Agent/Context/AgentHistory.h"

#include "Core/Bundle/ProjectBundle.h"
#include "Platform/Process/AtomicFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <limits>
#include <optional>

namespace vorlen {

namespace {

const QString kUndoFolder = QStringLiteral("agent-history");
const QString kRedoFolder = QStringLiteral("redo");
const QString kStepExtension = QStringLiteral("json");
const QString kPendingSuffix = QStringLiteral(".pending");

QStringList namesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
}

// The name without its last extension read as an optionally signed decimal 64-bit integer, nothing else.
std::optional<std::int64_t> stampOf(const QString& name)
{
    QString stem = name;
    const qsizetype dot = stem.lastIndexOf(QLatin1Char('.'));
    if (dot > 0) {
        stem.truncate(dot);
    }
    qsizetype first = 0;
    if (stem.startsWith(QLatin1Char('+')) || stem.startsWith(QLatin1Char('-'))) {
        first = 1;
    }
    if (first == stem.size()) {
        return std::nullopt;
    }
    for (qsizetype index = first; index < stem.size(); ++index) {
        if (stem[index] < QLatin1Char('0') || stem[index] > QLatin1Char('9')) {
            return std::nullopt;
        }
    }
    bool isInRange = false;
    const qlonglong value = stem.toLongLong(&isInRange);
    if (!isInRange) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(value);
}

} // namespace

JSONValue AgentHistory::Record::toJSON() const
{
    return EncodeObject().set("label", label).set("date", date).set("before", before).set("after", after).done();
}

AgentHistory::Record AgentHistory::Record::fromJSON(const DecodeNode& node)
{
    return Record{node.get<QString>("label"), node.get<QDateTime>("date"), node.get<Project>("before"),
                  node.get<Project>("after")};
}

std::int64_t AgentHistory::systemClock()
{
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::microseconds>(sinceEpoch).count();
}

AgentHistory::AgentHistory(QString bundleURL, Clock clock) : bundleURL_(std::move(bundleURL)), clock_(clock) {}

QString AgentHistory::folder(Stack stack) const
{
    const QString undo = ProjectBundle::cacheFolderPath(bundleURL_) + QLatin1Char('/') + kUndoFolder;
    return stack == Stack::undo ? undo : undo + QLatin1Char('/') + kRedoFolder;
}

Result<QString> AgentHistory::record(const QString& label, const Project& before, const Project& after)
{
    const Result<QString> pending = prepare(label, before, after);
    if (!pending) {
        return pending;
    }
    Result<QString> step = commit(*pending);
    if (!step) {
        (void)discard(*pending);
    }
    return step;
}

Result<QString> AgentHistory::prepare(const QString& label, const Project& before, const Project& after)
{
    const QString undo = folder(Stack::undo);
    if (auto made = AtomicFile::makeFolder(undo); !made) {
        return made.error();
    }
    const Result<JSONValue> encoded = encodeDocument(Record{label, nowWholeSeconds(), before, after});
    if (!encoded) {
        return encoded.error();
    }
    const QString path = nextURL(undo) + kPendingSuffix;
    if (auto written = AtomicFile::write(path, encoded->compact()); !written) {
        return written.error();
    }
    return path;
}

Result<QString> AgentHistory::commit(const QString& pendingFile)
{
    const QString path = nextURL(folder(Stack::undo));
    QFile file(pendingFile);
    if (!file.rename(path)) {
        return Error::make(Error::Code::io, QStringLiteral("The agent history step %1 cannot be moved into place: %2.")
                                                .arg(quotedForMessage(pendingFile), file.errorString()));
    }
    // Only now that the step is safe: a failed write keeps the redo stack.
    QDir(folder(Stack::redo)).removeRecursively();
    const std::vector<QString> steps = entries(Stack::undo);
    if (steps.size() > static_cast<std::size_t>(kMaxUndoSteps)) {
        const std::size_t surplus = steps.size() - static_cast<std::size_t>(kMaxUndoSteps);
        for (std::size_t index = 0; index < surplus; ++index) {
            QFile::remove(steps[index]);
        }
    }
    return path;
}

void AgentHistory::settle(const std::optional<Project>& onDisk)
{
    AtomicFile::removeStaleTemporariesIn(folder(Stack::undo));
    AtomicFile::removeStaleTemporariesIn(folder(Stack::redo));
    for (const QString& pending : pendingEntries()) {
        const Result<Record> step = read(pending);
        if (step && onDisk && step->after == *onDisk && commit(pending)) {
            continue;
        }
        QFile::remove(pending);
    }
}

std::vector<QString> AgentHistory::pendingEntries() const
{
    const QString undo = folder(Stack::undo);
    QStringList names = QDir(undo).entryList({QStringLiteral("*") + kPendingSuffix}, QDir::Files, QDir::Name);
    std::vector<QString> paths;
    for (const QString& name : names) {
        paths.push_back(undo + QLatin1Char('/') + name);
    }
    return paths;
}

Result<void> AgentHistory::discard(const QString& stepFile)
{
    QFile file(stepFile);
    if (!file.remove() && QFileInfo::exists(stepFile)) {
        return Error::make(Error::Code::io,
                           QStringLiteral("The agent history step %1 cannot be deleted.").arg(stepFile),
                           file.errorString());
    }
    return {};
}

std::vector<QString> AgentHistory::entries(Stack stack) const
{
    const QString stackFolder = folder(stack);
    QStringList names;
    for (const QString& name : namesIn(stackFolder)) {
        if (QFileInfo(name).suffix() == kStepExtension) {
            names.append(name);
        }
    }
    std::stable_sort(names.begin(), names.end());
    std::vector<QString> paths;
    paths.reserve(static_cast<std::size_t>(names.size()));
    for (const QString& name : names) {
        paths.push_back(stackFolder + QLatin1Char('/') + name);
    }
    return paths;
}

QString AgentHistory::nextURL(const QString& folder) const
{
    const std::int64_t now = clock_();
    std::optional<std::int64_t> greatest;
    for (const QString& name : namesIn(folder)) {
        const std::optional<std::int64_t> stamp = stampOf(name);
        if (stamp && (!greatest || *stamp > *greatest)) {
            greatest = stamp;
        }
    }
    const std::int64_t largest = greatest.value_or(0);
    std::int64_t stamp = now;
    if (largest >= now) {
        stamp = largest == std::numeric_limits<std::int64_t>::max() ? largest : largest + 1;
    }
    return folder + QLatin1Char('/') + QString::asprintf("%017lld.json", static_cast<long long>(stamp));
}

Result<QString> AgentHistory::move(const QString& stepFile, Stack, Stack to) const
{
    const QString target = folder(to);
    if (!QDir().mkpath(target)) {
        return Error::make(Error::Code::io,
                           QStringLiteral("The agent history folder %1 cannot be created.").arg(target));
    }
    const QString destination = nextURL(target);
    QFile file(stepFile);
    if (!file.rename(destination)) {
        return Error::make(Error::Code::io,
                           QStringLiteral("The agent history step %1 cannot be moved to %2.").arg(stepFile, target),
                           file.errorString());
    }
    return destination;
}

Result<AgentHistory::Record> AgentHistory::read(const QString& stepFile)
{
    QFile file(stepFile);
    if (!file.open(QIODevice::ReadOnly)) {
        return Error::make(Error::Code::io, QStringLiteral("The agent history step %1 cannot be read.").arg(stepFile),
                           file.errorString());
    }
    const Result<JSONValue> json = JSONValue::parse(file.readAll());
    if (!json) {
        return Error::make(Error::Code::decoding, QStringLiteral("The agent history step %1 is damaged.").arg(stepFile),
                           json.error().message);
    }
    Result<Record> record = decodeDocument<Record>(*json);
    if (!record) {
        return Error::make(Error::Code::decoding, QStringLiteral("The agent history step %1 is damaged.").arg(stepFile),
                           record.error().message);
    }
    return record;
}

} // namespace vorlen
