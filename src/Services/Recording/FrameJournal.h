#pragma once

#include "Base/Result.h"
#include "Platform/Process/AppendOnlyFile.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace vorlen {

// How far the screen movie of a running take has got, kept on disk as the take goes, so that a take whose program
// dies (a crash, a kill, a lost display server) can still say how many of its frames repeat the picture before
// them. Records are appended to "frames.journal" in the take's work folder, one line each: the frames handed to the
// movie so far and how many of them repeat the picture before them, as two decimal numbers ("1800 12").
// Thread: one thread at a time; blocks on disk.
class FrameJournal {
public:
    static constexpr const char* kFileName = "frames.journal";

    struct Record {
        std::int64_t frames = 0;
        std::int64_t repeated = 0;

        bool operator==(const Record&) const = default;
    };

    // The journal at `path`, appended to when it exists. Nothing is opened until the first append.
    explicit FrameJournal(QString path);

    // Appends `record` unless it is the one appended last; on disk when it returns. Fails with Error::Code::io naming
    // the file (a full disk); the file then holds whole lines only.
    [[nodiscard]] Result<void> append(const Record& record);

    // How many of the first `frames` frames of the movie repeat the picture before them, by the journal at `path`:
    // what its last record within them says (a movie cut off after that record may hold a few more, uncounted), 0
    // before its first record. Nothing when there is no journal to read. A line cut off when its program died is
    // skipped.
    [[nodiscard]] static std::optional<std::int64_t> repeatedWithin(const QString& path, std::int64_t frames);

private:
    const QString path_;
    std::optional<AppendOnlyFile> file_;
    std::optional<Record> last_;
};

} // namespace vorlen
