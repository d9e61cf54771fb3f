#pragma once

#include "Base/JSONValue.h"
#include "Base/Result.h"
#include "Platform/Process/FileStamp.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace vorlen {

// The per-user key-value store behind the preferences: one JSON object in a file, by default
// $XDG_CONFIG_HOME/vorlen/preferences.json. Values keep their JSON kind (booleans, numbers, text, arrays and
// objects stay distinct). Nothing is cached beyond the file's last state: every read first checks whether the file
// changed (identity, size, times) and re-reads it if so, so writes of other stores and other processes on the same
// file are seen by the next read. A write re-reads the file under a lock file, applies its change and replaces the
// file atomically, so concurrent writers in several processes do not lose each other's keys.
//
// A file that is not a JSON object (corrupt, truncated, hand-edited) reads as empty and is never touched by a
// read; the next write replaces it and first keeps its bytes beside it as "preferences.json.corrupt". A file that
// exists but cannot be read makes writes fail, so its content is never replaced unseen.
//
// Thread: any thread, locked inside. `changed` is emitted on the writing thread after the write, with no lock held.
class PrefsStore : public QObject {
    Q_OBJECT

public:
    // One change of a batch: a value to store, or nothing to remove the entry.
    using Change = std::pair<QString, std::optional<JSONValue>>;

    // A store over the file at `filePath`; the file and its folder need not exist until the first write.
    explicit PrefsStore(QString filePath, QObject* parent = nullptr);

    // The process-wide store every Prefs reader and ShortcutStore use, over standardFilePath().
    static PrefsStore& standard();
    // <generic config location>/vorlen/preferences.json: $XDG_CONFIG_HOME (default ~/.config), or Qt's test
    // folder when QStandardPaths' test mode is on.
    static QString standardFilePath();

    QString filePath() const;
    // Points the store at another file and forgets what it read; for tests (a temporary folder), before other
    // threads use the store.
    void setFilePathForTesting(QString filePath);

    // The value stored under `key`, or nothing. Never fails: an unreadable or corrupt file reads as empty.
    std::optional<JSONValue> object(const QString& key) const;
    // Every entry.
    JSONValue::Object entries() const;

    // Stores `value` under `key`, replacing what was there. Non-finite numbers are refused (invalidArgument).
    // Fails with Error::Code::io, naming the file and the reason (another program holds the lock, the disk is full
    // or read-only), when the file cannot be locked, read or written; nothing changes then. Blocks for the write (and
    // up to a few seconds for another process's lock).
    [[nodiscard]] Result<void> set(const QString& key, JSONValue value);
    // Removes the entry, so readers get their defaults. Failures as set().
    [[nodiscard]] Result<void> remove(const QString& key);
    // Applies every change in one write: all of them or, on failure, none. Failures as set().
    [[nodiscard]] Result<void> apply(const std::vector<Change>& changes);

Q_SIGNALS:
    // After a successful write by this store; `keys` are the keys it set or removed.
    void changed(const QStringList& keys);

private:
    // What identifies one version of the file.
    using Fingerprint = FileStamp;
    // The file's entries as read now; `isUnreadable` when it exists but cannot be opened, `isCorrupt` when its
    // bytes are no JSON object.
    struct Snapshot {
        JSONValue::Object entries;
        Fingerprint fingerprint;
        bool isUnreadable = false;
        bool isCorrupt = false;
    };

    static Fingerprint fingerprintOf(const QString& filePath);
    static Snapshot readFile(const QString& filePath);
    // Needs mutex_.
    void refreshLocked() const;
    // Needs writeMutex_ (and takes mutex_ itself at the end).
    Result<void> writeLocked(const std::vector<Change>& changes);

    // Serialises the writers of this store; readers never take it, so they do not wait on another process's lock.
    std::mutex writeMutex_;
    // mutex_ guards the members below it.
    mutable std::mutex mutex_;
    QString filePath_;
    mutable JSONValue::Object entries_;
    mutable std::optional<Fingerprint> fingerprint_; // of the file entries_ came from; nothing before the first read
    // The file changed so recently that a further change could keep the same times; read it again next time.
    mutable bool isRecent_ = false;
};

} // namespace vorlen
