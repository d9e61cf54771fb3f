#pragma once

#include "Base/Result.h"
#include "Platform/Process/FileDescriptor.h"

#include <QPoint>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vorlen {

// What a screen cast session is asked for.
struct PortalCastRequest {
    // A window chosen in the portal's dialog instead of a monitor.
    bool window = false;
    // How the cursor should come, the first the portal offers of: as metadata beside the picture (its position and
    // image with each frame), drawn into the picture, left out.
    bool cursorAsMetadata = true;
    bool embedCursor = true;
    // The token an earlier session handed back, so the portal may skip its dialog; empty for none.
    QString restoreToken;
    // How long the portal may take to start the cast, its dialog's time included; the other steps get 10 s.
    double startTimeoutSeconds = 120;
    // Polled while a step waits: true gives up at once.
    std::function<bool()> isCancelled;
    // Called on the calling thread with what the wait is for, as a person reads it, once a step has taken longer
    // than a moment, and with an empty note when that wait ends.
    std::function<void(const QString& note)> onWaiting;
};

// How the portal delivers the cursor: left out of the request (the portal chooses), hidden, drawn into the picture,
// or as metadata beside it.
enum class PortalCursorMode { unspecified, hidden, embedded, metadata };

// One PipeWire stream the portal granted.
struct PortalStream {
    std::uint32_t nodeID = 0;
    // Where the monitor sits in the compositor's layout, and its size in pixels; absent when the portal says none.
    std::optional<QPoint> position;
    std::optional<QSize> size;
};

// An open screen cast session of org.freedesktop.portal.ScreenCast, persisted until revoked: the streams granted,
// the PipeWire remote to read them from and the token that restores the same choice next time. The session is
// closed when this object is destroyed, which ends the streams.
// Thread: made and destroyed on one thread with a Qt event loop available; open() blocks, running a local event
// loop while it waits for the portal's answers.
class PortalScreenCast {
public:
    // What the portal offers: bit 1 monitors, 2 windows, 4 virtual outputs; cursor modes 1 hidden, 2 embedded,
    // 4 as metadata.
    struct Offer {
        std::uint32_t sourceTypes = 0;
        std::uint32_t cursorModes = 0;
    };

    ~PortalScreenCast();
    PortalScreenCast(const PortalScreenCast&) = delete;
    PortalScreenCast& operator=(const PortalScreenCast&) = delete;

    // What the portal on the session bus at `busAddress` (empty: the session bus) offers. Fails when no portal
    // answers or it has no screen casting.
    [[nodiscard]] static Result<Offer> offer(const QString& busAddress = {});
    // Runs the portal's steps (CreateSession, SelectSources, Start, OpenPipeWireRemote). Fails with cancelled
    // when the person cancels (the dialog, or through request.isCancelled) or the portal refuses, unsupported when
    // it cannot cast what is asked or a step fails on the bus, io when a step goes unanswered in its time; the
    // message is a sentence for people, the bus's own text goes to the detail. A session made before the failure
    // is closed.
    [[nodiscard]] static Result<std::unique_ptr<PortalScreenCast>> open(const PortalCastRequest& request,
                                                                        const QString& busAddress = {});

    const std::vector<PortalStream>& streams() const { return streams_; }
    // The PipeWire remote's socket; the caller takes it.
    FileDescriptor takeRemote() { return std::move(remote_); }
    // The token to hand to the next open(); empty when the portal gave none.
    QString restoreToken() const { return restoreToken_; }
    PortalCursorMode cursorMode() const { return cursorMode_; }
    // The cursor mode asked of a portal offering `offeredModes` (bits 1 hidden, 2 embedded, 4 metadata).
    static PortalCursorMode chooseCursorMode(std::uint32_t offeredModes, const PortalCastRequest& request);

private:
    PortalScreenCast() = default;
    struct Connection;
    std::unique_ptr<Connection> connection_;
    QString sessionHandle_;
    std::vector<PortalStream> streams_;
    FileDescriptor remote_;
    QString restoreToken_;
    PortalCursorMode cursorMode_ = PortalCursorMode::unspecified;
    bool isOpen_ = false;
};

} // namespace vorlen
