#pragma once

#include "Base/Result.h"
#include "Platform/Capture/ScreenSource.h"

#include <QImage>
#include <QString>

namespace vorlen {

// One still of the X screen, part of it or one window (its own pixels, covered or not), with the pointer drawn in
// when asked. Parts of the screen come in one request from the root window, or put together without the windows
// the request leaves out (X11CompositeGrab; as they are on screen when the server lacks Composite); a window through
// the grabber of screen recordings (Composite).
// Thread: any thread; blocks for one grab (a few tens of milliseconds for a full-HD screen).
class X11StillGrab {
public:
    // `request` as for X11ScreenSource (its frame rate is ignored); `displayName` empty: $DISPLAY. Fails as the
    // grabber's start does (the window is gone, the area lies outside the screen), or when no picture comes.
    [[nodiscard]] static Result<QImage> grab(const ScreenSourceRequest& request, bool includeCursor,
                                             const QString& displayName = {});
};

} // namespace vorlen
