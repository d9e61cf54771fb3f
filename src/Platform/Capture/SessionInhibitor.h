#pragma once

#include <QString>

#include <memory>

namespace vorlen {

// Where the session inhibitor finds the system bus (logind) and the session bus (the screen saver); an empty
// address means the standard bus of the environment.
struct SessionBusAddresses {
    QString system;
    QString session;
};

// Keeps the machine awake and the screen saver off while it lives (a take is running): an "idle:sleep" block
// inhibitor from logind (org.freedesktop.login1) and an org.freedesktop.ScreenSaver inhibit cookie. Either may be
// missing (no bus, no such service, refused): the take goes on without it.
// Thread: made and destroyed on one thread; the calls block for at most a few seconds each.
class SessionInhibitor {
public:
    // Asks both services, naming the application and `reason` (for the desktop's list of inhibitors).
    static std::unique_ptr<SessionInhibitor> acquire(const QString& reason, const SessionBusAddresses& buses = {});
    // Gives back whatever was held.
    ~SessionInhibitor();
    SessionInhibitor(const SessionInhibitor&) = delete;
    SessionInhibitor& operator=(const SessionInhibitor&) = delete;

    // Whether logind holds off idle and sleep for us.
    bool holdsSleep() const;
    // Whether the screen saver was inhibited.
    bool holdsScreenSaver() const;

private:
    SessionInhibitor();

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace vorlen
