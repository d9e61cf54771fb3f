/*
 * Runs a private dbus-daemon for a test and answers on it in place of logind and the screen saver
 * service. SessionBus::start writes a configuration, launches the daemon and reads back the
 * address it prints; FakeSessionServices::start takes that address and registers both fakes over
 * one connection. Their slots run on the services' own thread and record what they were asked in
 * the shared InhibitCalls, under its mutex, for the test to read.
 */
#include "Platform/Capture/SessionBusFixture.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDeadlineTimer>
#include <QFile>
#include <QUuid>

#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>

namespace vorlen::test {

std::unique_ptr<SessionBus> SessionBus::start(QString* failure)
{
    std::unique_ptr<SessionBus> bus(new SessionBus());
    // No service folders: nothing the machine has installed is started on this bus.
    QFile config(bus->folder_.filePath(QStringLiteral("bus.conf")));
    // With unix:dir the daemon picks the socket's name inside the folder itself, so the address is
    // known only once the daemon has printed it.
    if (!bus->folder_.isValid() || !config.open(QIODevice::WriteOnly) ||
        config.write(
            QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                           "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                           "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" "
                           "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                           "<allow own=\"*\"/></policy></busconfig>\n")
                .arg(bus->folder_.path())
                .toUtf8()) < 0) {
        *failure = QStringLiteral("no bus configuration");
        return nullptr;
    }
    config.close();
    // Runs in the child before dbus-daemon takes over: the kernel sends it SIGTERM when the thread
    // that started it ends, so a crashed test leaves no daemon behind.
    bus->daemon_.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    bus->daemon_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Without forking, the daemon stays the very process QProcess started, so terminate() and the
    // death signal reach it. The address goes to descriptor 1, which is read below, while error
    // output is passed through and cannot mix with it.
    bus->daemon_.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--config-file=%1").arg(config.fileName()), QStringLiteral("--nofork"),
                        QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    if (!bus->daemon_.waitForStarted()) {
        *failure = QStringLiteral("dbus-daemon did not start: %1").arg(bus->daemon_.errorString());
        return nullptr;
    }
    const QDeadlineTimer deadline(30000);
    // Output can arrive in pieces, so this waits for a whole line. One deadline covers all rounds:
    // after 2 s spent, the next wait lasts 28 s at most. The wait also fails when the daemon exits
    // early.
    while (!bus->daemon_.canReadLine()) {
        if (deadline.hasExpired() || !bus->daemon_.waitForReadyRead(int(deadline.remainingTime()))) {
            *failure = QStringLiteral("dbus-daemon printed no address");
            return nullptr;
        }
    }
    bus->address_ = QString::fromUtf8(bus->daemon_.readLine()).trimmed();
    return bus;
}

SessionBus::~SessionBus()
{
    // Also runs when start() gives up halfway, as the daemon may be running by then. Waiting for
    // its end keeps the folder, removed after this body, in place for as long as the daemon lives.
    if (daemon_.state() != QProcess::NotRunning) {
        daemon_.terminate();
        if (!daemon_.waitForFinished(10000)) {
            daemon_.kill();
            daemon_.waitForFinished();
        }
    }
}

QDBusUnixFileDescriptor FakeLogin::Inhibit(const QString& what, const QString& who, const QString& why,
                                           const QString& mode)
{
    int ends[2] = {-1, -1};
    if (pipe(ends) != 0) {
        return {};
    }
    const std::scoped_lock lock(calls_.mutex);
    calls_.sleepArguments = {what, who, why, mode};
    // The read end stays here as the test's probe: it hangs up when the last copy of the write end
    // is closed. ~FakeSessionServices closes it.
    calls_.readEnd = ends[0];
    // The descriptor object holds a copy; ours goes, so only the client keeps the pipe open.
    QDBusUnixFileDescriptor handed(ends[1]);
    close(ends[1]);
    return handed;
}

uint FakeScreenSaver::Inhibit(const QString& application, const QString& reason)
{
    const std::scoped_lock lock(calls_.mutex);
    calls_.screenSaverArguments = {application, reason};
    // A fixed cookie, so that the test can recognise the same number when UnInhibit brings it
    // back.
    return 4242;
}

void FakeScreenSaver::UnInhibit(uint cookie)
{
    const std::scoped_lock lock(calls_.mutex);
    // Appended rather than overwritten, so a cookie released twice shows up as two entries.
    calls_.released.push_back(cookie);
}

std::unique_ptr<FakeSessionServices> FakeSessionServices::start(const QString& address, QString* failure)
{
    std::unique_ptr<FakeSessionServices> services(new FakeSessionServices());
    // Qt keeps connections by name for the whole process, and connecting under a name in use gives
    // the existing connection; the UUID keeps each instance on its own.
    services->connectionName_ = QStringLiteral("fake-services-%1").arg(QUuid::createUuid().toString());
    QDBusConnection connection = QDBusConnection::connectToBus(address, services->connectionName_);
    services->login_ = std::make_unique<FakeLogin>(services->calls);
    services->screenSaver_ = std::make_unique<FakeScreenSaver>(services->calls);
    services->thread_.start();
    // The slots run on the thread their object belongs to, so calls are answered even while the
    // test's thread is blocked waiting for the reply. Both objects move before they are registered
    // and can be called.
    services->login_->moveToThread(&services->thread_);
    services->screenSaver_->moveToThread(&services->thread_);
    // Objects come before names, so a client that sees a name on the bus finds its object there.
    // The chain stops at the first step that fails.
    if (!connection.isConnected() ||
        !connection.registerObject(QStringLiteral("/org/freedesktop/login1"), services->login_.get(),
                                   QDBusConnection::ExportAllSlots) ||
        !connection.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), services->screenSaver_.get(),
                                   QDBusConnection::ExportAllSlots) ||
        !connection.registerService(QStringLiteral("org.freedesktop.login1")) ||
        !connection.registerService(QStringLiteral("org.freedesktop.ScreenSaver"))) {
        *failure = QStringLiteral("the fake services could not register: %1").arg(connection.lastError().message());
        return nullptr;
    }
    return services;
}

FakeSessionServices::~FakeSessionServices()
{
    // The order matters: first no more calls can come in, then the thread finishes. After wait()
    // no slot is running, so readEnd is read without the mutex and the fakes can be destroyed.
    QDBusConnection::disconnectFromBus(connectionName_);
    thread_.quit();
    thread_.wait();
    if (calls.readEnd >= 0) {
        close(calls.readEnd);
    }
}

} // namespace vorlen::test
