#pragma once

#include "Base/Result.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vorlen {

// One shortcut asked of the portal: `id` names it in every answer and press, `preferredTrigger` is in the
// portal's shortcut notation ("CTRL+SHIFT+F9"); the desktop may bind another trigger, or none.
struct PortalShortcut {
    QString id;
    QString description;
    QString preferredTrigger;

    bool operator==(const PortalShortcut&) const = default;
};

// A shortcut the desktop bound, with its trigger in the desktop's own words ("Ctrl+Shift+F9"); empty when it
// gives none.
struct PortalBoundShortcut {
    QString id;
    QString triggerDescription;

    bool operator==(const PortalBoundShortcut&) const = default;
};

// System-wide shortcuts through org.freedesktop.portal.GlobalShortcuts: the way a Wayland desktop that offers it
// lets an application have keys while another one is in front. The desktop keeps the triggers; the application
// asks for them under ids and hears the presses by id.
//
// Each bind() opens a new portal session and binds the whole list there, after closing the session of the
// previous list: the portal binds once per session, and desktops differ on binding again. Presses of a closed or
// superseded session are not reported.
// Thread: main thread only; every answer arrives through the Qt event loop.
class PortalGlobalShortcuts : public QObject {
    Q_OBJECT

public:
    // Connects to the portal on the session bus at `busAddress` (empty: the session bus) and checks that it offers
    // global shortcuts. Fails with unsupported, one sentence saying the desktop offers none, otherwise. Blocks for
    // one round trip to the portal (at most five seconds).
    [[nodiscard]] static Result<std::unique_ptr<PortalGlobalShortcuts>> open(const QString& busAddress = {});
    // Closes the session, which lets go of every shortcut.
    ~PortalGlobalShortcuts() override;
    PortalGlobalShortcuts(const PortalGlobalShortcuts&) = delete;
    PortalGlobalShortcuts& operator=(const PortalGlobalShortcuts&) = delete;

    // The interface version the portal reports.
    std::uint32_t version() const { return version_; }

    // Asks for exactly `shortcuts`, dropping what was bound before. Returns at once; bound() or bindFailed() follows
    // for the newest call only. An empty list only lets go of the earlier shortcuts (bound() with nothing).
    void bind(std::vector<PortalShortcut> shortcuts);

    // The portal's notation for an X11 keysym held with core X11 modifiers (Shift 1, Control 4, Mod1 8 for Alt,
    // Mod4 64 for Super): "CTRL+ALT+m", "LOGO+Return". Nothing for a keysym it has no name for here.
    static std::optional<QString> triggerFor(std::uint32_t keysym, std::uint16_t x11Modifiers);

Q_SIGNALS:
    // The desktop bound these of the asked shortcuts; the ones missing it did not take.
    void bound(const std::vector<PortalBoundShortcut>& shortcuts);
    // The desktop took none of them: the person declined, or the portal refused or failed. `reason` is a sentence.
    void bindFailed(const QString& reason);
    // A bound shortcut was pressed.
    void activated(const QString& id);

private:
    PortalGlobalShortcuts() = default;

    struct Connection;
    void closeSession();
    void createSession(std::uint64_t generation, std::vector<PortalShortcut> shortcuts);
    void bindInSession(std::uint64_t generation, const std::vector<PortalShortcut>& shortcuts);

    std::unique_ptr<Connection> connection_;
    // Hears the portal's signals; a child, made by open().
    QObject* listener_ = nullptr;
    std::uint32_t version_ = 0;
    // The session of the newest bind(); empty until the portal made it.
    QString sessionHandle_;
    // Counts bind() calls; answers to an older one are dropped.
    std::uint64_t generation_ = 0;
};

} // namespace vorlen
