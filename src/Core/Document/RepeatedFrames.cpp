/*
 * Decides whether a take repeated enough pictures to tell the user and words the message. Both
 * functions apply the same two limits, so a change to one belongs in the other as well.
 */
#include "Core/Document/RepeatedFrames.h"

#include <algorithm>
#include <cmath>

namespace vorlen {

std::optional<QString> repeatedFramesWarning(std::int64_t repeated, std::int64_t frameCount, double frameRate)
{
    // At 60 fps, 90 repeats in 1800 frames are exactly 5 % and give nothing, while 91 warn. In 600
    // frames, 31 exceed 5 % but not one second's worth, so 61 are needed.
    if (frameCount <= 0 || repeated * 20 <= frameCount || double(repeated) <= std::max(frameRate, 1.0)) {
        return std::nullopt;
    }
    return QStringLiteral("The computer was too busy to record every picture: %1 of the recording's %2 frames (%3 %) "
                          "repeat the picture before them, so movement in it may look jerky.")
        .arg(repeated)
        .arg(frameCount)
        .arg(std::llround(100.0 * double(repeated) / double(frameCount)));
}

std::optional<QString> busyDesktopWarning(std::int64_t busySlots, std::int64_t frameCount, double frameRate)
{
    // The floor of 1 keeps a frame rate of 0 from removing the second limit, and the frameCount
    // test also guards the division below.
    if (frameCount <= 0 || busySlots * 20 <= frameCount || double(busySlots) <= std::max(frameRate, 1.0)) {
        return std::nullopt;
    }
    return QStringLiteral("The computer was too busy for the desktop to hand over every picture: %1 of the "
                          "recording's %2 frames (%3 %) came with no new one while it was overloaded and repeat the "
                          "picture before them, so movement in it may look jerky.")
        .arg(busySlots)
        .arg(frameCount)
        .arg(std::llround(100.0 * double(busySlots) / double(frameCount)));
}

} // namespace vorlen
