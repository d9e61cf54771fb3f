#pragma once

#include "Base/Result.h"

#include <QString>

#include <optional>

namespace vorlen {

// What the display server and the login manager say about whether the screen can be recorded right now.
// Thread: any; each call opens and closes its own connection and blocks for at most a few seconds.
namespace ScreenState {

// Opens `displayName` (empty: $DISPLAY) and checks the extensions screen recording needs; on success the number
// of screens the server lists (1 without RandR). Fails naming the display or the missing extensions.
[[nodiscard]] Result<int> probeCapture(const QString& displayName = {});

// True when DPMS has powered the monitor down (standby, suspend or off); false when it is on or DPMS is disabled;
// absent when the server cannot be reached or lacks DPMS.
std::optional<bool> displayAsleep(const QString& displayName = {});

// The LockedHint of this process's login session from logind; absent when there is no system bus, no logind or no
// session. `systemBusAddress` empty: the system bus of the environment.
std::optional<bool> sessionLocked(const QString& systemBusAddress = {});

} // namespace ScreenState

} // namespace vorlen
