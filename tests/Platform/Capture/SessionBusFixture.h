#pragma once

#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vorlen::test {

// A private D-Bus bus for one test (a session bus that starts no services), stopped with the fixture.
class SessionBus {
public:
    // Starts the daemon and reads its address (up to 30 s); empty with the reason in `failure` otherwise.
    static std::unique_ptr<SessionBus> start(QString* failure);
    ~SessionBus();

    const QString& address() const { return address_; }

private:
    SessionBus() = default;

    QTemporaryDir folder_;
    QProcess daemon_;
    QString address_;
};

// What the fake services were asked, for the test to read.
// Thread: any, locked inside.
struct InhibitCalls {
    mutable std::mutex mutex;
    QStringList sleepArguments;
    QStringList screenSaverArguments;
    std::vector<uint> released;
    int readEnd = -1; // of the pipe whose write end logind handed out; hangs up once the client lets go
};

// logind's Inhibit: hands out the write end of a pipe, as logind hands out its inhibitor's descriptor.
class FakeLogin : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    explicit FakeLogin(InhibitCalls& calls) : calls_(calls) {}
public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why, const QString& mode);

private:
    InhibitCalls& calls_;
};

class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    explicit FakeScreenSaver(InhibitCalls& calls) : calls_(calls) {}
public slots:
    uint Inhibit(const QString& application, const QString& reason);
    void UnInhibit(uint cookie);

private:
    InhibitCalls& calls_;
};

// Both fakes registered on `address` under their well-known names, answering on a thread of their own.
class FakeSessionServices {
public:
    // Empty with the reason in `failure` when the bus refused the names.
    static std::unique_ptr<FakeSessionServices> start(const QString& address, QString* failure);
    ~FakeSessionServices();

    InhibitCalls calls;

private:
    FakeSessionServices() = default;

    QString connectionName_;
    QThread thread_;
    std::unique_ptr<FakeLogin> login_;
    std::unique_ptr<FakeScreenSaver> screenSaver_;
};

} // namespace vorlen::test
