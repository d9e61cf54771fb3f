#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace vorlen {

// What a person is told about a take whose movie repeats pictures because the computer was too busy to record
// them: nothing while the repeats stay below 5 % of the frames (where motion starts to look jerky) or below one
// second's worth (which a short take on a busy moment may lose without much to see).
// Thread: any.
std::optional<QString> repeatedFramesWarning(std::int64_t repeated, std::int64_t frameCount, double frameRate);

// The same for a take whose pictures come from the desktop (Wayland), which sends one only when the screen changed:
// `busySlots` of its frames had no new picture while the computer was overloaded, when the desktop may not have
// drawn what changed. Told past the same 5 % and one second, as what may have happened.
std::optional<QString> busyDesktopWarning(std::int64_t busySlots, std::int64_t frameCount, double frameRate);

} // namespace vorlen
