#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace vorlen {

// One project bundle of the projects folder as the library shows it, read once when the folder is scanned.
// Thread: a plain value.
struct LibraryItem {
    // The bundle folder; the item's identity and the key of its thumbnail.
    QString url;
    // The project's title from project.json (not the folder name).
    QString name;
    // The edited length, seconds.
    double duration = 0;
    // The bundle folder's own modification time; invalid (the distant past) when it cannot be read.
    QDateTime modified;
    // The lengths of every file in the bundle, hidden ones included, in bytes.
    std::int64_t size = 0;
    // The project has a recording with a camera file.
    bool hasCamera = false;
    // Caption segments.
    std::int64_t captions = 0;

    bool operator==(const LibraryItem&) const = default;

    // The item of `bundle`; nothing when its project.json is missing, unreadable or does not decode.
    // Thread: any thread; blocks while it reads the document and walks the folder.
    static std::optional<LibraryItem> read(const QString& bundle);

    // Milliseconds since the epoch of `modified`, the smallest value when it is invalid, so such items sort last
    // under "Newest".
    std::int64_t modifiedOrder() const;
};

} // namespace vorlen
