#pragma once

#include <QString>

// The automatic zoom generator itself is Project::generateAutoZooms() (Project.h, AutoZoom.cpp): it turns the
// recorded clicks, typing bursts and held modifier keys of a take into zoom segments marked `isAuto`, replacing
// the ones it made before and leaving zooms made by hand alone.
namespace vorlen {

// The preferences the generator follows, with the store's defaults.
// Thread: a plain value.
struct AutoZoomPreferences {
    bool manualZoomHold = false;                      // "recording.manualZoomHold": manual mode on
    QString manualZoomKey = QStringLiteral("option"); // "recording.manualZoomKey": "control", "command", "fn",
                                                      // anything else option
    double manualZoomHoldDelay = 0.3;                 // "recording.manualZoomHoldDelay", seconds
    bool autoZoomTyping = false;                      // "recording.autoZoomTyping": typing bursts zoom

    // readAutoZoomPreferences() (Core/Settings/PrefsDefaults.h) gives the preference store's values.

    bool operator==(const AutoZoomPreferences&) const = default;
};

} // namespace vorlen
