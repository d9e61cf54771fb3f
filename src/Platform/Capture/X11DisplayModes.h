#pragma once

#include "Base/Result.h"
#include "Platform/Capture/DisplayModes.h"

#include <memory>
#include <mutex>

namespace vorlen {

class X11Connection;

// Display modes through RandR 1.2: a display is an output, its modes those the output lists, the current one its
// CRTC's. Switching sets the CRTC's mode and, when the new mode does not fit the X screen, the screen size too.
// Thread: any thread, locked inside.
class X11DisplayModes final : public DisplayModes {
public:
    // Fails when the X server cannot be reached or lacks RandR.
    [[nodiscard]] static Result<std::unique_ptr<X11DisplayModes>> open(const QString& displayName = {});
    ~X11DisplayModes() override;

    QString displayName() const override;
    std::optional<DisplayMode> currentMode(std::uint32_t displayID) override;
    std::vector<DisplayMode> modes(std::uint32_t displayID) override;
    bool apply(std::uint32_t displayID, std::uint32_t modeID) override;

private:
    explicit X11DisplayModes(std::unique_ptr<X11Connection> connection);

    std::mutex mutex_;
    std::unique_ptr<X11Connection> connection_; // guarded by mutex_
};

} // namespace vorlen
