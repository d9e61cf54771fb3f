#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace vorlen::test {

class FakeGlobalShortcutsObject;

// Runs the Qt event loop until `condition` holds or ten seconds pass (the machine may be busy).
inline bool portalEventsUntil(const std::function<bool()>& condition)
{
    const QDeadlineTimer deadline(10000);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

// A desktop portal on a private bus that speaks org.freedesktop.portal.GlobalShortcuts as the real frontend does:
// CreateSession and BindShortcuts answer through Response signals of Request objects named after the caller and
// its handle_token, sessions close through org.freedesktop.portal.Session, presses come as Activated signals. The
// desktop binds each shortcut at its preferred trigger unless told to refuse it. Answers on a thread of its own.
class FakeGlobalShortcutsPortal {
public:
    struct Options {
        // False: the portal object has no GlobalShortcuts interface, as with the wlr back end.
        bool offersShortcuts = true;
        // The Response code of BindShortcuts: 0 bound, 1 the person declined, 2 refused.
        unsigned bindResponse = 0;
        // Shortcut ids the desktop leaves out of its answer.
        QStringList refusedIDs;
    };

    // What the portal was asked. Thread: any, locked inside.
    struct Calls {
        QStringList sessions;       // every session made, oldest first
        QStringList closedSessions; // in the order closed
        int binds = 0;
        // The newest BindShortcuts: its session and, per shortcut, "id|description|preferred trigger".
        QString boundSession;
        QStringList bound;
    };

    // Owns org.freedesktop.portal.Desktop on the bus at `address`. Empty with the reason in `failure` otherwise.
    static std::unique_ptr<FakeGlobalShortcutsPortal> start(const QString& address, Options options, QString* failure);
    ~FakeGlobalShortcutsPortal();

    Calls calls() const;
    // From the next call on.
    void setOptions(Options options);
    // Sends Activated for shortcut `id` of `session` (empty: the newest one made).
    void press(const QString& id, const QString& session = {});

private:
    FakeGlobalShortcutsPortal() = default;
    friend class FakeGlobalShortcutsObject;

    // Runs the Qt event loop until `condition` holds or ten seconds pass (the machine may be busy).
    inline bool portalEventsUntil(const std::function<bool()>& condition)
    {
        const QDeadlineTimer deadline(10000);
        while (!condition()) {
            if (deadline.hasExpired()) {
                return false;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(2);
        }
        return true;
    }

    Options options_;
    mutable std::mutex mutex_;
    Calls calls_;
    QString connectionName_;
    QThread thread_;
    std::unique_ptr<FakeGlobalShortcutsObject> object_;
};

} // namespace vorlen::test
