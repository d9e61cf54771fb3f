#pragma once

#include "Base/Result.h"
#include "Platform/Capture/DesktopInfo.h"

#include <memory>

namespace vorlen {

class X11Connection;

// Windows from the window manager's lists (EWMH: _NET_CLIENT_LIST_STACKING with names, process IDs, frame extents,
// window types, opacity and hidden state; the root's mapped children when no window manager runs) and screens from
// RandR (outputs, CRTCs and mode timings; the whole X screen when RandR is missing) with the work area.
// Thread: one thread at a time; it holds a connection of its own.
class X11DesktopInfo final : public DesktopInfo {
public:
    // Fails when the X server cannot be reached (see X11Connection::open).
    [[nodiscard]] static Result<std::unique_ptr<X11DesktopInfo>> open(const QString& displayName = {});
    ~X11DesktopInfo() override;

    std::vector<DesktopWindow> windows() override;
    std::optional<QRect> frameOf(std::uint32_t windowID) override;
    std::vector<DesktopScreen> screens() override;

private:
    explicit X11DesktopInfo(std::unique_ptr<X11Connection> connection);
    std::optional<QRect> workArea();

    std::unique_ptr<X11Connection> connection_;
};

} // namespace vorlen
