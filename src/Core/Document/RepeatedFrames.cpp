#include "Core/Document/RepeatedFrames.h"

#include <algorithm>
#include <cmath>

namespace vorlen {

std::optional<QString> repeatedFramesWarning(std::int64_t repeated, std::int64_t frameCount, double frameRate)
{
    if (frameCount <= 0 || repeated * 20 <= frameCount || double(repeated) <= std::max(frameRate, 1.0)) {
        return std::nullopt;
    }
    return QStringLiteral("The computer was too busy to record every picture: %1 of the recording's %2 frames (%3 %) "
                          "repeat the picture before them, so movement in it may look jerky.")
        .arg(repeated)
        .arg(frameCount)
        .arg(std::llround(100.0 * double(repeated) / double(frameCount)));
}

} // namespace vorlen
