#pragma once

#include "Platform/Capture/InputSource.h"

#include <QString>

#include <memory>

namespace vorlen {

// Global input on X11: XInput 2 raw button and key events selected on the root (they reach us whichever client
// has the focus, without grabbing anything), the pointer through QueryPointer and its shape through the cursor
// names XFixes reports. Modifier state follows the raw key events and the server's modifier map.
// Thread: as InputSource; events arrive on a thread named "vorlen-x11-input".
class X11InputSource final : public InputSource {
public:
    // `displayName` as for X11Connection::open; nothing is connected until start().
    explicit X11InputSource(QString displayName = {});
    ~X11InputSource() override;

    [[nodiscard]] Result<void> start(EventHandler onEvent, bool withKeys) override;
    void stop() override;
    std::optional<PointerState> pointer() override;
    std::optional<QString> cursorShape() override;

private:
    struct Reader;
    QString displayName_;
    std::unique_ptr<Reader> reader_;
};

} // namespace vorlen
