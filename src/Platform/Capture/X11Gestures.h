#pragma once

#include <QString>

namespace vorlen::X11Gestures {

// Whether the X server at `displayName` (empty: $DISPLAY) speaks XInput 2.4, the version that carries touchpad
// pinch and swipe gestures to clients. False when no server answers there. Asks on a connection of its own, so the
// version the caller's other connections negotiated stays as it is.
bool serverDeliversPinch(const QString& displayName = {});

} // namespace vorlen::X11Gestures
