#pragma once

#include "Platform/Capture/SecureFieldProbe.h"

#include <QString>

#include <memory>
#include <mutex>

namespace vorlen {

// Focused password fields through AT-SPI, the desktop's accessibility interface on D-Bus. It listens for the
// focus changes applications report on the accessibility bus and, when asked, checks whether the focused object is
// a password field and where it is. Applications without accessibility support (most terminals) report nothing:
// their password prompts stay unseen.
// Thread: focusedSecureField from one thread at a time; the focus reports arrive on a thread of the probe's own.
// Needs a QCoreApplication.
class AtSpiSecureFieldProbe final : public SecureFieldProbe {
public:
    // Connects to the accessibility bus: `accessibilityBusAddress` when given, else $AT_SPI_BUS_ADDRESS, else the
    // address the session bus's org.a11y.Bus announces. Never fails: without a bus the probe is unavailable.
    explicit AtSpiSecureFieldProbe(const QString& accessibilityBusAddress = {});
    ~AtSpiSecureFieldProbe() override;

    bool isAvailable() override;
    std::optional<QRect> focusedSecureField() override;

private:
    struct Listener;
    std::unique_ptr<Listener> listener_;
};

} // namespace vorlen
