#pragma once

#include "Base/JSONValue.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <QUuid>

#include <cstdint>
#include <map>
#include <set>
#include <variant>
#include <vector>

namespace vorlen {

// One property value of a usage event: text, a number or a boolean.
using UsageValue = std::variant<QString, double, bool>;
using UsageProps = std::map<QString, UsageValue>;

// One reported occurrence, waiting for upload.
struct UsageEvent {
    QUuid id;
    QString kind;
    // Times here and below are held to the millisecond, the precision of QDateTime.
    QDateTime at;
    QString version;
    UsageProps props;

    bool operator==(const UsageEvent&) const = default;
};

// One stretch of use within one calendar day; the four counters are seconds.
struct UsageSession {
    QUuid id;
    QDateTime startedAt;
    QDateTime endedAt;
    double active = 0;
    double recording = 0;
    double editing = 0;
    double exporting = 0;
    QString version;
    std::int64_t revision = 0;
    std::int64_t syncedRevision = -1;

    // The backend has not accepted every sample folded in.
    bool isPending() const { return revision != syncedRevision; }
    bool operator==(const UsageSession&) const = default;
};

// What one sampling tick saw.
struct UsageSample {
    QDateTime now;
    // Seconds since the previous tick.
    double elapsed = 0;
    bool active = false;
    bool recording = false;
    bool editing = false;
    bool exporting = false;
};

// The local memory of one user's usage on this machine: a device identifier, the events waiting for upload and
// the sessions of use, all in `folder/usage.json`, rewritten whole (atomically) after every change. A file that
// cannot be read or decoded counts as absent: the store starts empty with a new device identifier and replaces
// the file at its next save (the unreadable file is kept beside it, one generation). Save failures are logged and
// swallowed; the store in memory stays the authority. Thread: main thread only.
class UsageStore {
public:
    static constexpr int kMaxEvents = 20000;
    static constexpr double kMaxSampleSeconds = 60;
    static constexpr std::int64_t kSessionGapMs = 1800 * 1000;
    static constexpr std::int64_t kPruneAgeMs = 1800 * 1000;
    static constexpr std::int64_t kMaxRowSeconds = 86400;

    // Reads `folder/usage.json` when it can; never creates the folder. Day boundaries follow `timeZone`.
    explicit UsageStore(QString folder, QTimeZone timeZone = QTimeZone::systemTimeZone());

    const QString& folder() const { return folder_; }
    const QUuid& deviceID() const { return deviceID_; }
    const std::vector<UsageEvent>& events() const { return events_; }
    const std::vector<UsageSession>& sessions() const { return sessions_; }
    QString filePath() const;

    // Appends an event at `at` (rounded to milliseconds), keeps the newest kMaxEvents, saves.
    void record(const QString& kind, const UsageProps& props, const QDateTime& at, const QString& version);
    // Folds a sample into the last session or a new one and saves; a sample that is neither active, recording
    // nor exporting changes nothing.
    void add(const UsageSample& sample, const QString& version);
    // Writes usage.json; false (and one log line) when it could not.
    bool save();
    // Removes the events with these ids, saves.
    void markSent(const std::set<QUuid>& ids);
    // Records the revisions of `uploaded` (the sessions as they were sent) as accepted, drops synced sessions that
    // ended more than kPruneAgeMs before `now`, saves.
    void markSynced(const std::vector<UsageSession>& uploaded, const QDateTime& now);

    // The backend rows.
    JSONValue::Object row(const UsageEvent& event) const;
    JSONValue::Object row(const UsageSession& session) const;

    // ISO 8601 in UTC with three fractional digits, as 2025-03-04T09:05:07.250Z.
    static QString isoText(const QDateTime& date);
    // Lower-case 8-4-4-4-12 text, as the backend's rows carry identifiers.
    static QString rowID(const QUuid& id);

private:
    bool load();
    QByteArray encoded() const;

    QString folder_;
    QUuid deviceID_;
    std::vector<UsageEvent> events_;
    std::vector<UsageSession> sessions_;
    QTimeZone timeZone_;
    // usage.json was there but could not be read: kept aside as usage.json.unreadable at the first save.
    bool keepsUnreadable_ = false;
};

} // namespace vorlen
