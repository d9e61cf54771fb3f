#pragma once

#include "Base/Result.h"
#include "Platform/Process/AppendOnlyFile.h"
#include "Services/Recording/EventNormalizer.h"

#include <QString>

#include <mutex>
#include <optional>

namespace vorlen {

// The input events of a running take, kept on disk as they come so that a take whose program dies (a crash, a kill,
// a lost display server) keeps its pointer, clicks and keys up to the last flush. Records (host seconds and
// global points, as recorded) are held until flush(), which appends them to "events.journal" in the take's work
// folder, one JSON array per line:
//   ["c", t, x, y, rectX, rectY, rectWidth, rectHeight(, shape)]   a pointer sample
//   ["b", t, x, y, rectX, rectY, rectWidth, rectHeight, button, isDown]   a mouse button
//   ["k", t, keyCode, characters, modifiers, isDown]   a key
//   ["z", pressed, released]   a held zoom key
//   ["p", t, frameX, frameY, frameWidth, frameHeight, rectX, rectY, rectWidth, rectHeight]   a password field
// Numbers are written to the last bit, so reading the journal back gives exactly what was recorded.
// Thread: any thread, locked inside; flush() and contents() block on disk.
class EventJournal {
public:
    static constexpr const char* kFileName = "events.journal";

    // The journal at `path`, appended to when it exists. Nothing is opened until the first flush.
    explicit EventJournal(QString path);

    const QString& path() const { return path_; }

    // Holds `events` for the next flush.
    void add(const EventNormalizer::RawEvents& events);
    // Appends every record held to the file, on disk when it returns. Fails with Error::Code::io naming the file
    // (a full disk, a folder gone); the records are then still held, for the next flush or contents(), and the file
    // holds whole lines only.
    [[nodiscard]] Result<void> flush();
    // Everything added so far: the file's records followed by those still held. Fails with io or decoding naming
    // the file when it cannot be read back.
    [[nodiscard]] Result<EventNormalizer::RawEvents> contents() const;

    // The records of the journal at `path`, in file order. A line that cannot be read (the last one, cut off when its
    // program died) is skipped. Fails with notFound when there is no file, io when it cannot be read.
    [[nodiscard]] static Result<EventNormalizer::RawEvents> read(const QString& path);

private:
    const QString path_;

    mutable std::mutex mutex_;
    // Guarded by mutex_:
    std::optional<AppendOnlyFile> file_;
    EventNormalizer::RawEvents held_;
};

} // namespace vorlen
