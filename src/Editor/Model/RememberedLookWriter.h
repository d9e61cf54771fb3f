#pragma once

#include "Core/Document/StylePreset.h"
#include "Editor/Model/EditorClock.h"

#include <memory>
#include <optional>

namespace vorlen {

struct Project;

// Keeps the look of new recordings in step with the editor's edits without writing the preference file on every
// slider tick: a changed look is held and written once, kWriteDelaySeconds after the first change of a burst, and
// on destruction. Honours "editor.rememberLook" at write time, and skips a write equal to the stored look.
// Thread: main thread only.
class RememberedLookWriter {
public:
    static constexpr double kWriteDelaySeconds = 0.5;

    explicit RememberedLookWriter(std::shared_ptr<EditorClock> clock);
    ~RememberedLookWriter();
    RememberedLookWriter(const RememberedLookWriter&) = delete;
    RememberedLookWriter& operator=(const RememberedLookWriter&) = delete;

    // `after`'s look is to be remembered when it differs from `before`'s. Cheap: compares the look groups only.
    void noteEdit(const Project& before, const Project& after);
    // Writes the held look now, if any. A failed write is dropped: the look is a convenience, not the user's data.
    void flush();

    // The look of `project` under the name "Last look".
    static StylePreset lookOf(const Project& project);

private:
    std::shared_ptr<EditorClock> clock_;
    std::optional<StylePreset> pending_;
    std::optional<EditorClock::TimerID> timer_;
};

} // namespace vorlen
