#pragma once

#include <QRect>

#include <optional>

namespace vorlen {

// Whether a password field has the keyboard focus, asked of the accessibility interface.
// Implementations: AT-SPI over D-Bus; tests use a fake.
// Thread: one thread at a time (the recorder's poll thread).
class SecureFieldProbe {
public:
    virtual ~SecureFieldProbe() = default;
    // False when the accessibility interface cannot be reached: focused password fields then go unseen.
    virtual bool isAvailable() = 0;
    // The frame of the focused password field in the X screen's pixels (origin top left); absent when the focus
    // is elsewhere or the answer did not come in time. Blocks for at most a few tenths of a second.
    virtual std::optional<QRect> focusedSecureField() = 0;
};

} // namespace vorlen
