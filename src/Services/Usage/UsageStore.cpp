/*
 * Keeps one user's events and sessions in memory and writes them whole to a JSON file after each
 * change. The constructor loads the file or starts afresh; record() appends events and add() folds
 * samples into the last session. Uploading works on copies: row() shapes them for the backend,
 * then markSent() removes accepted events and markSynced() notes which session revision was
 * accepted. Since samples can arrive during an upload, a session stays pending until its synced
 * revision equals its current one. The decoders before the class are strict: one bad entry makes
 * load() reject the whole file.
 */
#include "Services/Usage/UsageStore.h"

#include "Platform/Process/AtomicFile.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <optional>

namespace vorlen {

namespace {

// Upper case in the file, lower case in backend rows (see rowID()); parsing accepts both, so the
// two forms name the same id.
QString usageFileUUIDText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

JSONValue usageFileValue(const UsageValue& value)
{
    return std::visit([](const auto& payload) { return JSONValue(payload); }, value);
}

// Takes back the three kinds usageFileValue() writes; anything else, null included, gives no value
// and so rejects the event that holds it.
std::optional<UsageValue> usageFileDecodeValue(const JSONValue& json)
{
    if (const std::optional<bool> flag = json.boolValue()) {
        return UsageValue(*flag);
    }
    if (const std::optional<double> number = json.doubleValue()) {
        return UsageValue(*number);
    }
    if (const std::optional<QString> text = json.stringValue()) {
        return UsageValue(*text);
    }
    return std::nullopt;
}

JSONValue usageFileMs(const QDateTime& date)
{
    return JSONValue(static_cast<double>(date.toMSecsSinceEpoch()));
}

std::optional<QDateTime> usageFileDate(const JSONValue* json)
{
    const std::optional<double> ms = json ? json->doubleValue() : std::nullopt;
    // The bound is checked before rounding because converting a double outside the 64-bit range
    // has no defined result. Within it whole milliseconds are also exact in a double, so a date
    // survives writing and reading unchanged.
    if (!ms || !std::isfinite(*ms) || std::fabs(*ms) > 8.64e15) {
        return std::nullopt;
    }
    return QDateTime::fromMSecsSinceEpoch(std::llround(*ms), Qt::UTC);
}

std::optional<QUuid> usageFileUUID(const JSONValue* json)
{
    const std::optional<QString> text = json ? json->stringValue() : std::nullopt;
    if (!text) {
        return std::nullopt;
    }
    const QUuid id = QUuid::fromString(*text);
    // fromString() answers malformed text with the null id, so a null result is accepted only when
    // the text really spells it out.
    if (id.isNull() && *text != QStringLiteral("00000000-0000-0000-0000-000000000000")) {
        return std::nullopt;
    }
    return id;
}

std::optional<QString> usageFileText(const JSONValue* json)
{
    return json ? json->stringValue() : std::nullopt;
}

std::optional<double> usageFileNumber(const JSONValue* json)
{
    return json ? json->doubleValue() : std::nullopt;
}

std::optional<UsageEvent> usageFileEvent(const JSONValue& json)
{
    const std::optional<QUuid> id = usageFileUUID(json["id"]);
    const std::optional<QString> kind = usageFileText(json["kind"]);
    const std::optional<QDateTime> at = usageFileDate(json["at"]);
    const std::optional<QString> version = usageFileText(json["version"]);
    const JSONValue* props = json["props"];
    // All five fields are required, and props must be an object, though it may be empty.
    if (!id || !kind || !at || !version || !props || !props->objectValue()) {
        return std::nullopt;
    }
    UsageEvent event{*id, *kind, *at, *version, {}};
    for (const auto& [key, value] : *props->objectValue()) {
        const std::optional<UsageValue> decoded = usageFileDecodeValue(value);
        if (!decoded) {
            return std::nullopt;
        }
        event.props.emplace(key, *decoded);
    }
    return event;
}

std::optional<UsageSession> usageFileSession(const JSONValue& json)
{
    const std::optional<QUuid> id = usageFileUUID(json["id"]);
    const std::optional<QDateTime> startedAt = usageFileDate(json["startedAt"]);
    const std::optional<QDateTime> endedAt = usageFileDate(json["endedAt"]);
    const std::optional<double> active = usageFileNumber(json["active"]);
    const std::optional<double> recording = usageFileNumber(json["recording"]);
    const std::optional<double> editing = usageFileNumber(json["editing"]);
    const std::optional<double> exporting = usageFileNumber(json["exporting"]);
    const std::optional<QString> version = usageFileText(json["version"]);
    const JSONValue* revision = json["revision"];
    const JSONValue* syncedRevision = json["syncedRevision"];
    // Revisions are read as integers, not doubles, because isPending() compares them for exact
    // equality.
    const std::optional<std::int64_t> revisionValue = revision ? revision->intValue() : std::nullopt;
    const std::optional<std::int64_t> syncedValue = syncedRevision ? syncedRevision->intValue() : std::nullopt;
    if (!id || !startedAt || !endedAt || !active || !recording || !editing || !exporting || !version ||
        !revisionValue || !syncedValue) {
        return std::nullopt;
    }
    return UsageSession{*id,      *startedAt, *endedAt, *active,        *recording,
                        *editing, *exporting, *version, *revisionValue, *syncedValue};
}

// Whole seconds for a row: halves away from zero, at most a day; anything non-finite counts as nothing.
std::int64_t usageRowSeconds(double seconds)
{
    if (!std::isfinite(seconds) || seconds <= 0) {
        return 0;
    }
    // Capped at 1e9 before rounding, so llround() cannot overflow, then at one day: 12.5 gives 13,
    // 0.4 gives 0 and 90000 gives 86400.
    return std::min<std::int64_t>(std::llround(std::min(seconds, 1e9)), UsageStore::kMaxRowSeconds);
}

} // namespace

UsageStore::UsageStore(QString folder, QTimeZone timeZone) : folder_(std::move(folder)), timeZone_(std::move(timeZone))
{
    if (!load()) {
        // load() fails both for an absent file and for a damaged one. Only a file that exists
        // needs to be set aside, which save() does later; nothing on disk changes here.
        keepsUnreadable_ = QFile::exists(filePath());
        deviceID_ = QUuid::createUuid();
        events_.clear();
        sessions_.clear();
    }
}

QString UsageStore::filePath() const
{
    return QDir(folder_).filePath(QStringLiteral("usage.json"));
}

bool UsageStore::load()
{
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const Result<JSONValue> parsed = JSONValue::parse(file.readAll());
    if (!parsed.has_value() || !parsed.value().objectValue()) {
        return false;
    }
    const JSONValue& root = parsed.value();
    const std::optional<QUuid> deviceID = usageFileUUID(root["deviceID"]);
    const JSONValue* events = root["events"];
    const JSONValue* sessions = root["sessions"];
    if (!deviceID || !events || !events->arrayValue() || !sessions || !sessions->arrayValue()) {
        return false;
    }
    // Entries are gathered in local vectors and moved into the members only after the last one
    // decodes, so a failure halfway leaves the store untouched.
    std::vector<UsageEvent> readEvents;
    for (const JSONValue& json : *events->arrayValue()) {
        std::optional<UsageEvent> event = usageFileEvent(json);
        if (!event) {
            return false;
        }
        readEvents.push_back(std::move(*event));
    }
    std::vector<UsageSession> readSessions;
    for (const JSONValue& json : *sessions->arrayValue()) {
        std::optional<UsageSession> session = usageFileSession(json);
        if (!session) {
            return false;
        }
        readSessions.push_back(std::move(*session));
    }
    deviceID_ = *deviceID;
    events_ = std::move(readEvents);
    sessions_ = std::move(readSessions);
    return true;
}

void UsageStore::record(const QString& kind, const UsageProps& props, const QDateTime& at, const QString& version)
{
    const bool wasFull = events_.size() >= static_cast<std::size_t>(kMaxEvents);
    // Stored in UTC; the time zone of the store matters only for the day boundaries in add().
    events_.push_back(UsageEvent{QUuid::createUuid(), kind, at.toUTC(), version, props});
    if (wasFull) {
        // Drops the oldest from the front. At 20000 events the append makes 20001 and one goes; a
        // loaded list of 20500 becomes 20501 and loses 501. The check before the append ensures
        // there are more than kMaxEvents here, so the iterator stays in range.
        events_.erase(events_.begin(), events_.end() - kMaxEvents);
    }
    save();
}

void UsageStore::add(const UsageSample& sample, const QString& version)
{
    if (!sample.active && !sample.recording && !sample.exporting) {
        return;
    }
    const QDateTime now = sample.now.toUTC();
    // A non-finite elapsed time counts nothing rather than poisoning the counters.
    const double seconds = std::isfinite(sample.elapsed) ? std::clamp(sample.elapsed, 0.0, kMaxSampleSeconds) : 0.0;
    const QDate today = now.toTimeZone(timeZone_).date();
    bool continues = false;
    if (!sessions_.empty()) {
        const UsageSession& last = sessions_.back();
        // Three conditions extend the last session: a gap of at most 30 minutes, a start on
        // today's local date and the same version. A session that began yesterday is therefore not
        // continued after midnight, and an update of the application opens a new one.
        continues = last.endedAt.msecsTo(now) <= kSessionGapMs &&
                    last.startedAt.toTimeZone(timeZone_).date() == today && last.version == version;
    }
    if (!continues) {
        const QDateTime dayStart = today.startOfDay(timeZone_).toUTC();
        const QDateTime back = now.addMSecs(-std::llround(seconds * 1000));
        // The start reaches back over the counted time but not into the previous day. A 30 s
        // sample at 00:00:10 would start at 23:59:40 and is moved to 00:00:00 local time.
        const QDateTime start = std::max(dayStart, back);
        UsageSession session;
        session.id = QUuid::createUuid();
        session.startedAt = start;
        session.endedAt = start;
        session.version = version;
        sessions_.push_back(std::move(session));
    }
    // Taken again by reference after the possible push_back, which may have moved the vector's
    // contents.
    UsageSession& last = sessions_.back();
    // The counters overlap: one 30 s tick that is active, recording and exporting adds 30 to each
    // of the three, so their sum is not the time in use.
    if (sample.active) {
        last.active += seconds;
    }
    if (sample.recording) {
        last.recording += seconds;
    }
    if (sample.editing) {
        last.editing += seconds;
    }
    if (sample.exporting) {
        last.exporting += seconds;
    }
    last.endedAt = now;
    // Makes the session pending again, even if it was fully synced before. A new session goes from
    // 0 to 1 with its first sample, while syncedRevision starts at -1.
    ++last.revision;
    save();
}

// The keys must match those read by load(), usageFileEvent() and usageFileSession(); a key renamed
// only here would make the next start discard the file as undecodable.
QByteArray UsageStore::encoded() const
{
    JSONValue::Array events;
    events.reserve(events_.size());
    for (const UsageEvent& event : events_) {
        JSONValue::Object props;
        for (const auto& [key, value] : event.props) {
            props.emplace(key, usageFileValue(value));
        }
        events.emplace_back(JSONValue::Object{{QStringLiteral("id"), usageFileUUIDText(event.id)},
                                              {QStringLiteral("kind"), event.kind},
                                              {QStringLiteral("at"), usageFileMs(event.at)},
                                              {QStringLiteral("version"), event.version},
                                              {QStringLiteral("props"), std::move(props)}});
    }
    JSONValue::Array sessions;
    sessions.reserve(sessions_.size());
    for (const UsageSession& session : sessions_) {
        sessions.emplace_back(JSONValue::Object{{QStringLiteral("id"), usageFileUUIDText(session.id)},
                                                {QStringLiteral("startedAt"), usageFileMs(session.startedAt)},
                                                {QStringLiteral("endedAt"), usageFileMs(session.endedAt)},
                                                {QStringLiteral("active"), session.active},
                                                {QStringLiteral("recording"), session.recording},
                                                {QStringLiteral("editing"), session.editing},
                                                {QStringLiteral("exporting"), session.exporting},
                                                {QStringLiteral("version"), session.version},
                                                {QStringLiteral("revision"), session.revision},
                                                {QStringLiteral("syncedRevision"), session.syncedRevision}});
    }
    const JSONValue root(JSONValue::Object{{QStringLiteral("deviceID"), usageFileUUIDText(deviceID_)},
                                           {QStringLiteral("events"), std::move(events)},
                                           {QStringLiteral("sessions"), std::move(sessions)}});
    return root.compact();
}

bool UsageStore::save()
{
    Result<void> written = AtomicFile::makeFolder(folder_);
    // Runs before the write, which would otherwise replace the unreadable file. If the folder
    // cannot be made the flag stays set, so a later save tries again.
    if (written.has_value() && keepsUnreadable_) {
        const QString aside = filePath() + QStringLiteral(".unreadable");
        // QFile::rename() does not overwrite, so the file set aside earlier has to go first.
        QFile::remove(aside);
        QFile::rename(filePath(), aside);
        // Cleared after one move; otherwise the next save would push aside the good file just
        // written.
        keepsUnreadable_ = false;
    }
    if (written.has_value()) {
        written = AtomicFile::write(filePath(), encoded());
    }
    if (!written.has_value()) {
        qWarning("Vorlen usage: couldn't save (%s)", qUtf8Printable(written.error().message));
        return false;
    }
    return true;
}

void UsageStore::markSent(const std::set<QUuid>& ids)
{
    // Matching by id rather than clearing the list keeps events that were recorded while the
    // upload was under way.
    std::erase_if(events_, [&ids](const UsageEvent& event) { return ids.contains(event.id); });
    save();
}

void UsageStore::markSynced(const std::vector<UsageSession>& uploaded, const QDateTime& now)
{
    for (const UsageSession& sent : uploaded) {
        const auto stored = std::find_if(sessions_.begin(), sessions_.end(),
                                         [&sent](const UsageSession& session) { return session.id == sent.id; });
        if (stored != sessions_.end()) {
            // The revision that was sent is noted, not the current one. If revision 7 was uploaded
            // and a sample made it 8 meanwhile, syncedRevision becomes 7 and the session stays
            // pending. The maximum keeps a late answer for an older copy from lowering it.
            stored->syncedRevision = std::max(stored->syncedRevision, sent.revision);
        }
    }
    // A session is dropped only after more than 30 minutes, while add() continues one up to
    // exactly 30 minutes, so a session that can still grow at `now` is not removed. Pending
    // sessions stay however old they are.
    std::erase_if(sessions_, [&now](const UsageSession& session) {
        return !session.isPending() && session.endedAt.msecsTo(now) > kPruneAgeMs;
    });
    save();
}

JSONValue::Object UsageStore::row(const UsageEvent& event) const
{
    JSONValue::Object props;
    for (const auto& [key, value] : event.props) {
        props.emplace(key, usageFileValue(value));
    }
    return {{QStringLiteral("id"), rowID(event.id)},        {QStringLiteral("device_id"), rowID(deviceID_)},
            {QStringLiteral("kind"), event.kind},           {QStringLiteral("occurred_at"), isoText(event.at)},
            {QStringLiteral("app_version"), event.version}, {QStringLiteral("props"), std::move(props)}};
}

// Seconds are rounded only in the row; the stored counters keep their fractions, so repeated
// uploads do not add up rounding errors.
JSONValue::Object UsageStore::row(const UsageSession& session) const
{
    return {{QStringLiteral("id"), rowID(session.id)},
            {QStringLiteral("device_id"), rowID(deviceID_)},
            {QStringLiteral("started_at"), isoText(session.startedAt)},
            {QStringLiteral("ended_at"), isoText(session.endedAt)},
            {QStringLiteral("active_seconds"), usageRowSeconds(session.active)},
            {QStringLiteral("recording_seconds"), usageRowSeconds(session.recording)},
            {QStringLiteral("editing_seconds"), usageRowSeconds(session.editing)},
            {QStringLiteral("exporting_seconds"), usageRowSeconds(session.exporting)},
            {QStringLiteral("app_version"), session.version}};
}

QString UsageStore::isoText(const QDateTime& date)
{
    // The conversion to UTC is needed because the quoted Z is plain text in the format: a local
    // time would otherwise be labelled as UTC.
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

QString UsageStore::rowID(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toLower();
}

} // namespace vorlen
