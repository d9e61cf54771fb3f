#pragma once

#include "Base/Result.h"

#include <QImage>

namespace vorlen {

class ScreenSource;

// One picture of the screen from a live screen source, for what must show the screen as it is (the pickers on
// Wayland, where only the screen cast portal may read it).
// Thread: any thread with a Qt event loop available (the portal's source runs one while it asks); blocks.
class ScreenStill {
public:
    // Starts `source` on the whole screen, keeps its first complete picture and stops it. Fails as the source's
    // start does, or when no picture comes within two seconds of it.
    [[nodiscard]] static Result<QImage> grab(ScreenSource& source);
};

} // namespace vorlen
