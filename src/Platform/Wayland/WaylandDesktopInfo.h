#pragma once

#include "Base/Result.h"
#include "Platform/Capture/DesktopInfo.h"

#include <memory>

namespace vorlen {

// Screens of a Wayland compositor as its outputs announce them: position in the compositor's layout, current mode
// and name. Wayland lists no other program's windows to a client, so the window list is always empty and no frame
// is ever known: window takes come from the portal's own dialog instead.
// Thread: one thread at a time.
class WaylandDesktopInfo final : public DesktopInfo {
public:
    // Connects to `displayName` (a socket name or absolute path; empty: $WAYLAND_DISPLAY). Fails when no compositor
    // answers; the message says so.
    [[nodiscard]] static Result<std::unique_ptr<WaylandDesktopInfo>> open(const QString& displayName = {});
    ~WaylandDesktopInfo() override;

    std::vector<DesktopWindow> windows() override { return {}; }
    std::optional<QRect> frameOf(std::uint32_t) override { return std::nullopt; }
    std::vector<DesktopScreen> screens() override;

private:
    WaylandDesktopInfo() = default;
    struct Outputs;
    std::unique_ptr<Outputs> outputs_;
};

} // namespace vorlen
