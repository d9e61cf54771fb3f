#pragma once

#include "Base/Result.h"
#include "Platform/Capture/ScreenSource.h"

#include <QImage>
#include <QString>

namespace vorlen {

// One still of the X screen, part of it or one window (its own pixels, covered or not), taken by the grabber of
// screen recordings, with the pointer drawn in when asked.
// Thread: any thread; blocks for one grab (a few tens of milliseconds for a full-HD screen).
class X11StillGrab {
public:
    // `request` as for X11ScreenSource (its frame rate is ignored); `displayName` empty: $DISPLAY. Fails as the
    // grabber's start does (the window is gone, the area lies outside the screen), or when no picture comes.
    [[nodiscard]] static Result<QImage> grab(const ScreenSourceRequest& request, bool includeCursor,
                                             const QString& displayName = {});
};

} // namespace vorlen
