/*
 * Runs a PulseAudio daemon in a temporary folder, with null sinks in place of sound cards, sine
 * tones playing into them and remapped monitors serving as microphones. start() prepares the
 * folder, launches the daemon, then waits for it to answer and for its sources to deliver before
 * it sets the default devices and hands the object out. From then on, devices are changed and
 * tones played through child processes whose environment points at the daemon's socket.
 */
#include "Platform/Capture/PulseServerFixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <cmath>
#include <csignal>
#include <cstdint>

#include <sys/prctl.h>

namespace vorlen::test {

namespace {

// Applies to each wait on its own: once to the daemon's first answer and again to each source
// read, so a slow start can take longer in total.
constexpr int kStartTimeoutMs = 30000;

} // namespace

// Returns null with the reason in `*failure`, which must point to a string. Every early return
// destroys `server`, and its destructor stops a daemon that is already running.
std::unique_ptr<PulseServer> PulseServer::start(QString* failure, int blockMs)
{
    std::unique_ptr<PulseServer> server(new PulseServer());
    if (!server->folder_.isValid()) {
        *failure = QStringLiteral("no temporary folder");
        return nullptr;
    }
    const QString folder = server->folder_.path();
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Runtime and state files go into the folder, apart from those of a sound server the user may
    // be running.
    for (const char* name : {"HOME", "XDG_RUNTIME_DIR", "PULSE_RUNTIME_PATH", "PULSE_STATE_PATH"}) {
        environment.insert(QString::fromLatin1(name), folder);
    }
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.remove(QStringLiteral("DISPLAY"));
    server->daemon_ = std::make_unique<QProcess>();
    server->daemon_->setProcessEnvironment(environment);
    server->daemon_->setWorkingDirectory(folder);
    server->daemon_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server->daemon_->setStandardOutputFile(QProcess::nullDevice());
    // A test binary that crashes takes its daemon with it.
    server->daemon_->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // The order matters, as modules load one after another: a sink must exist before a remap, sine
    // or loopback can name it or its monitor. Each tone has its own frequency, so a capture shows
    // by its pitch which device it came from.
    const QStringList modules{
        QStringLiteral("module-native-protocol-unix socket=%1/native auth-anonymous=1").arg(folder),
        QStringLiteral("module-null-sink sink_name=speakers rate=48000 sink_properties=device.description=Speakers"),
        QStringLiteral("module-null-sink sink_name=micbus rate=48000"),
        QStringLiteral("module-remap-source master=micbus.monitor source_name=mic "
                       "source_properties=device.description=Test_Microphone"),
        QStringLiteral("module-null-sink sink_name=usbbus rate=48000"),
        QStringLiteral("module-remap-source master=usbbus.monitor source_name=usbmic "
                       "source_properties=device.description=USB_Microphone"),
        QStringLiteral("module-sine sink=micbus frequency=440"),
        QStringLiteral("module-sine sink=usbbus frequency=660"),
        QStringLiteral("module-sine sink=speakers frequency=1000"),
        // A null sink renders in blocks as long as the latency its readers ask for, up to two seconds without one,
        // and a new reader waits for the block under way. Each monitor keeps a reader of `blockMs`, so captures
        // start within a block as they do on a sound card.
        QStringLiteral("module-null-sink sink_name=sinkhole rate=48000"),
    };
    // The daemon's real-time threads keep the tests' timing, but on a loaded machine one can run 200 ms without
    // sleeping, and the limit the daemon sets by default (RLIMIT_RTTIME) then has the kernel kill it: none is set.
    QDir().mkpath(folder + QStringLiteral("/.config/pulse"));
    QFile configuration(folder + QStringLiteral("/.config/pulse/daemon.conf"));
    if (!configuration.open(QIODevice::WriteOnly) || configuration.write("rlimit-rttime = -1\n") <= 0) {
        *failure = QStringLiteral("no daemon configuration");
        return nullptr;
    }
    // Closing writes out the buffered text, which has to be on disk before the daemon starts.
    configuration.close();
    // Staying in the foreground keeps the daemon a direct child that can be watched and
    // terminated. With no default script, only the modules loaded below exist, and the idle
    // setting keeps the daemon alive while no client is connected.
    QStringList arguments{
        QStringLiteral("--daemonize=no"),    QStringLiteral("--exit-idle-time=-1"), QStringLiteral("-n"),
        QStringLiteral("--use-pid-file=no"), QStringLiteral("--disable-shm=yes"),   QStringLiteral("-F"),
        QStringLiteral("/dev/null"),         QStringLiteral("--log-level=error")};
    QStringList loopbacks;
    for (const char* sink : {"speakers", "micbus", "usbbus"}) {
        // Pinning both ends keeps the server from moving a loopback to another device, which would
        // leave its monitor without the reader that keeps the blocks short.
        loopbacks << QStringLiteral("module-loopback source=%1.monitor sink=sinkhole latency_msec=%2 "
                                    "source_dont_move=true sink_dont_move=true")
                         .arg(QLatin1String(sink))
                         .arg(blockMs);
    }
    for (const QString& module : modules + loopbacks) {
        arguments << QStringLiteral("--load=%1").arg(module);
    }
    server->daemon_->start(QStringLiteral("pulseaudio"), arguments);
    if (!server->daemon_->waitForStarted()) {
        *failure = QStringLiteral("pulseaudio did not start: %1").arg(server->daemon_->errorString());
        return nullptr;
    }
    const QDeadlineTimer deadline(kStartTimeoutMs);
    // A started process does not yet listen on its socket, so `pactl info` is repeated until it
    // succeeds.
    while (!server->pactl({QStringLiteral("info")})) {
        if (deadline.hasExpired() || server->daemon_->state() != QProcess::Running) {
            *failure = QStringLiteral("pulseaudio did not answer");
            return nullptr;
        }
        QThread::msleep(20);
    }
    // The loopbacks settle the null sinks into small blocks only after the first long one: wait until each source
    // delivers, so that tests see a capture start as promptly as on a sound card.
    for (const char* source : {"mic", "usbmic", "speakers.monitor"}) {
        if (!server->readsFrom(QString::fromLatin1(source))) {
            *failure = QStringLiteral("%1 delivered nothing").arg(QLatin1String(source));
            return nullptr;
        }
    }
    // Clients that name no device now get these two.
    if (!server->pactl({QStringLiteral("set-default-source"), QStringLiteral("mic")}) ||
        !server->pactl({QStringLiteral("set-default-sink"), QStringLiteral("speakers")})) {
        *failure = QStringLiteral("pulseaudio refused the default devices");
        return nullptr;
    }
    return server;
}

// Runs before the members are destroyed, so the daemon has ended before `folder_` goes. It gets
// ten seconds to end by itself before it is killed. After an early failure in start() there may be
// no daemon at all.
PulseServer::~PulseServer()
{
    if (daemon_ && daemon_->state() != QProcess::NotRunning) {
        daemon_->terminate();
        if (!daemon_->waitForFinished(10000)) {
            daemon_->kill();
            daemon_->waitForFinished();
        }
    }
}

// Must match the socket path given to the native protocol module in start().
QString PulseServer::address() const
{
    return QStringLiteral("unix:%1/native").arg(folder_.path());
}

// Finds the module by its arguments and unloads the first match; false if none matches or pactl
// fails.
bool PulseServer::unloadModuleOf(const QString& sourceName) const
{
    QString modules;
    if (!pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")}, &modules)) {
        return false;
    }
    // The trailing space ends the name, so "mic" does not match a longer name that begins with it.
    // It also means that another argument must follow `source_name`.
    const QString argument = QStringLiteral("source_name=%1 ").arg(sourceName);
    for (const QString& line : modules.split(u'\n')) {
        if (line.contains(argument)) {
            // Fields are separated by tabs and the first is the module's index, which is what
            // unload-module takes.
            return pactl({QStringLiteral("unload-module"), line.section(u'\t', 0, 0)});
        }
    }
    return false;
}

// Undoes unloadModuleOf("mic") with the same arguments as in start(), in an order that lets the
// module be found again. The default is set anew because the server may have chosen another source
// meanwhile.
bool PulseServer::restoreMicrophone() const
{
    return pactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                  QStringLiteral("master=micbus.monitor"), QStringLiteral("source_name=mic"),
                  QStringLiteral("source_properties=device.description=Test_Microphone")}) &&
           pactl({QStringLiteral("set-default-source"), QStringLiteral("mic")});
}

// Returns without waiting for the tone to end, and the caller owns the player. The result is never
// null: if the file cannot be written, it is a process that was not started.
std::unique_ptr<QProcess> PulseServer::playTone(const QString& clientName, double frequencyHz, double seconds) const
{
    auto player = std::make_unique<QProcess>();
    // Named by frequency alone, so a second call with the same frequency overwrites the file.
    const QString path = QStringLiteral("%1/tone-%2.wav").arg(folder_.path()).arg(frequencyHz);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return player;
    }
    constexpr std::uint32_t kRate = 48000;
    const auto frames = std::uint32_t(seconds * kRate);
    QByteArray wav;
    // WAV stores numbers with the low byte first, whatever the host's order: 48000, or 0xBB80,
    // becomes 80 BB 00 00.
    const auto put32 = [&wav](std::uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) {
            wav.append(char((value >> shift) & 0xff));
        }
    };
    const auto put16 = [&wav](std::uint16_t value) {
        wav.append(char(value & 0xff));
        wav.append(char(value >> 8));
    };
    wav.append("RIFF");
    // Counts the bytes after this field: 36 of remaining header plus two per frame. Half a second
    // is 24000 frames, which gives 48036.
    put32(36 + frames * 2);
    wav.append("WAVEfmt ");
    put32(16);
    put16(1); // PCM
    put16(1); // mono
    put32(kRate);
    put32(kRate * 2);
    put16(2);
    put16(16);
    wav.append("data");
    put32(frames * 2);
    for (std::uint32_t frame = 0; frame < frames; ++frame) {
        const double value = 0.3 * std::sin(2 * M_PI * frequencyHz * double(frame) / kRate);
        // The peak is 0.3 * 32767, about 9830, so nothing clips. The cast through int16_t keeps
        // the two's complement bits of negative samples: -1 is stored as FF FF.
        put16(std::uint16_t(std::int16_t(std::lround(value * 32767))));
    }
    // Flushing here reveals a failed write before paplay is given the file.
    if (file.write(wav) != wav.size() || !file.flush()) {
        return player;
    }
    file.close();
    player->setProcessEnvironment(clientEnvironment());
    player->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Linux ties this signal to the thread that started the child, so the player also ends when
    // that thread does.
    player->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    player->start(QStringLiteral("paplay"),
                  {QStringLiteral("--client-name=%1").arg(clientName), QStringLiteral("--device=speakers"), path});
    return player;
}

QProcessEnvironment PulseServer::clientEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PULSE_SERVER"), address());
    environment.insert(QStringLiteral("HOME"), folder_.path());
    return environment;
}

// Records from the source until some audio has arrived. If parecord exits early, waitForReadyRead
// returns false and the loop ends before the deadline.
bool PulseServer::readsFrom(const QString& source) const
{
    QProcess reader;
    reader.setProcessEnvironment(clientEnvironment());
    reader.start(QStringLiteral("parecord"), {QStringLiteral("--raw"), QStringLiteral("--device=%1").arg(source),
                                              QStringLiteral("--latency-msec=10"), QStringLiteral("--channels=1")});
    const QDeadlineTimer deadline(kStartTimeoutMs);
    qint64 received = 0;
    // The limit is in bytes: with parecord's default 16-bit samples and one channel, 960 bytes are
    // 480 samples.
    while (received < 960 && !deadline.hasExpired() && reader.waitForReadyRead(int(deadline.remainingTime()))) {
        received += reader.readAllStandardOutput().size();
    }
    // parecord records until it is stopped, so killing it is the normal end and its exit status
    // says nothing.
    reader.kill();
    reader.waitForFinished();
    return received >= 960;
}

// Blocks until pactl ends; true only if it exited normally with code 0. A pactl that cannot be
// started also gives false.
bool PulseServer::pactl(const QStringList& arguments, QString* output) const
{
    QProcess process;
    process.setProcessEnvironment(clientEnvironment());
    process.start(QStringLiteral("pactl"), arguments);
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    // Filled even when pactl reports an error, so callers must go by the return value. After a
    // timeout it is left untouched.
    if (output != nullptr) {
        *output = QString::fromUtf8(process.readAllStandardOutput());
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace vorlen::test
