/*
 * Runs a Python walker over the accessibility tree beside a program under test and collects signs
 * that the program crashed. start() comes before the program is launched, because it changes the
 * environment meant for that program and marks how far the kernel's log has got. The walker is a
 * separate process that shares only folder_ with the test: stats() reads its counts from
 * walker.json afresh each time, for waitForWalk(), finish() and summary(). finish() ends the
 * program first, then the walker, and only then gathers the counts, the sanitizer reports and the
 * new kernel lines.
 */
#include "Shell/Launch/TreeWalker.h"

#include "BuiltFile.h"
#include "Platform/Capture/XServer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStandardPaths>

#include <csignal>

#include <signal.h>
#include <sys/types.h>

namespace vorlen::test {

namespace {

// Any window of the program is more than this many nodes: a walk that never read more missed the program.
constexpr int kFewestNodes = 10;
// A sanitized program takes its time to end.
constexpr int kWayOutMs = 30000;

// The system's python, which has the GObject bindings; empty with the reason in `why` when it lacks AT-SPI's.
QString systemPython(QString* why)
{
    // The static holds the result of one check per test process, so the import is tried once and a
    // failure is remembered with its reason.
    static const auto found = [] {
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
        if (python.isEmpty()) {
            return std::pair(QString(), QStringLiteral("python3 is missing"));
        }
        QProcess check;
        check.start(python,
                    {QStringLiteral("-c"),
                     QStringLiteral("import gi; gi.require_version('Atspi', '2.0'); from gi.repository import Atspi")});
        // waitForFinished() is also false when python could not be started. The exit code means
        // something only after a normal exit, so the status is checked before it.
        if (!check.waitForFinished(60000) || check.exitStatus() != QProcess::NormalExit || check.exitCode() != 0) {
            return std::pair(QString(),
                             QStringLiteral("the AT-SPI bindings are missing (scripts/setup installs python3-gi "
                                            "and gir1.2-atspi-2.0)"));
        }
        // An empty reason goes with success, and the caller's `why` is overwritten with it.
        return std::pair(python, QString());
    }();
    *why = found.second;
    return found.first;
}

// The kernel's log lines, or nothing when this machine does not let us read it.
std::optional<QStringList> kernelLog()
{
    QProcess dmesg;
    dmesg.start(QStringLiteral("dmesg"), {});
    if (!dmesg.waitForFinished(30000) || dmesg.exitStatus() != QProcess::NormalExit || dmesg.exitCode() != 0) {
        // Not the same as an empty list: without a value start() sets no mark, and finish() then
        // skips the kernel's log.
        return std::nullopt;
    }
    return QString::fromLocal8Bit(dmesg.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Names the signals that count as a crash. Any other number, such as SIGTERM or SIGKILL, gives an
// empty string, which finish() takes as no crash.
QString signalName(int number)
{
    switch (number) {
    case SIGSEGV:
        return QStringLiteral("SIGSEGV");
    case SIGBUS:
        return QStringLiteral("SIGBUS");
    case SIGILL:
        return QStringLiteral("SIGILL");
    case SIGFPE:
        return QStringLiteral("SIGFPE");
    case SIGABRT:
        return QStringLiteral("SIGABRT");
    case SIGTRAP:
        return QStringLiteral("SIGTRAP");
    case SIGSYS:
        return QStringLiteral("SIGSYS");
    default:
        return {};
    }
}

} // namespace

TreeWalker::~TreeWalker()
{
    if (walker_.state() != QProcess::NotRunning) {
        walker_.kill();
        walker_.waitForFinished();
    }
}

bool TreeWalker::start(const QString& accessibilityAddress, const QString& sessionAddress, const QString& display,
                       QProcessEnvironment& environment, QString* why)
{
    // Only the exact value "0" leaves the walker out. started_ then stays false and `environment`
    // is untouched, so waitForWalk() returns true at once and finish() returns without ending the
    // program.
    if (qEnvironmentVariable("VORLEN_TREE_WALKER", QStringLiteral("1")) == QStringLiteral("0")) {
        return true;
    }
    const QString python = systemPython(why);
    if (python.isEmpty() || !folder_.isValid()) {
        return false;
    }
    // Options already set are kept and log_path is added behind a colon: "detect_leaks=0" becomes
    // "detect_leaks=0:log_path=<folder>/sanitizer". The runtimes append the process id to that
    // path, so each process has its own report, found by finish() as "sanitizer*".
    for (const char* sanitizer : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
        const QString name = QString::fromLatin1(sanitizer);
        const QString options = environment.value(name);
        environment.insert(name, (options.isEmpty() ? QString() : options + QLatin1Char(':')) +
                                     QStringLiteral("log_path=") + folder_.filePath(QStringLiteral("sanitizer")));
    }
    // The mark is the number of lines already logged: with 1200 lines now, finish() begins at
    // index 1200 and leaves older faults alone. The reset drops the mark of an earlier start.
    kernelLogMark_.reset();
    if (const std::optional<QStringList> log = kernelLog()) {
        kernelLogMark_ = log->size();
    }
    // Built from the test's own environment, not from `environment`, so the log_path set above
    // does not reach the walker.
    QProcessEnvironment walking = QProcessEnvironment::systemEnvironment();
    walking.insert(QStringLiteral("AT_SPI_BUS_ADDRESS"), accessibilityAddress);
    walking.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionAddress);
    walking.insert(QStringLiteral("DISPLAY"), display);
    // A sanitized test program's runtime must not load into the walker.
    walking.remove(QStringLiteral("LD_PRELOAD"));
    walker_.setProcessEnvironment(walking);
    // Output left in a pipe that nobody reads could fill it and block the walker. Errors go to a
    // file, which finish() quotes when the walker stopped early.
    walker_.setStandardOutputFile(QProcess::nullDevice());
    walker_.setStandardErrorFile(folder_.filePath(QStringLiteral("walker.log")));
    walker_.start(python, {builtFile(VORLEN_TREE_WALKER_SCRIPT), folder_.filePath(QStringLiteral("walker.json")),
                           qEnvironmentVariable("VORLEN_TREE_WALK_MS", QStringLiteral("50"))});
    // This shows only that python was launched. A script that fails afterwards is noticed in
    // finish().
    if (!walker_.waitForStarted()) {
        *why = QStringLiteral("the tree walker did not start: ") + walker_.errorString();
        return false;
    }
    started_ = true;
    return true;
}

bool TreeWalker::waitForWalk() const
{
    if (!started_) {
        return true;
    }
    // A missing or unreadable file counts as zero walks, so the wait below keeps polling.
    const auto walks = [&] {
        const std::optional<QJsonObject> counts = stats();
        return counts ? counts->value(QStringLiteral("walks")).toInteger() : qint64(0);
    };
    // The walk under way when called may have passed what shows now; the one after it reads it all.
    const qint64 from = walks();
    // With 7 walks counted at the call, walk 8 may have begun before it. Walk 9 begins after 8 has
    // ended, so the wait is for a count of 9.
    return waitUntil([&] { return walks() >= from + 2; }, std::chrono::seconds(180));
}

QStringList TreeWalker::finish(QProcess& program, bool expectsTheProgram)
{
    QStringList problems;
    if (!started_) {
        return problems;
    }
    const auto readTheProgram = [this] {
        const std::optional<QJsonObject> counts = stats();
        return counts && counts->value(QStringLiteral("largest_walk")).toInt() >= kFewestNodes;
    };
    // A short test on a busy machine may end before any walk reached its program: while the program runs, the next
    // whole walk is awaited.
    if (expectsTheProgram && program.state() == QProcess::Running && !readTheProgram()) {
        // The result is not needed: if still nothing was read, the check after the walker's end
        // reports it.
        waitForWalk();
    }
    // Cleared only after the wait above, which returns at once when started_ is false. A second
    // finish() then returns an empty list.
    started_ = false;
    const auto crashed = [&](const QString& when) {
        // For a process ended by a signal, the exit code is read as the signal's number.
        if (program.exitStatus() == QProcess::CrashExit && !signalName(program.exitCode()).isEmpty()) {
            problems << QStringLiteral("the program ended on %1 %2").arg(signalName(program.exitCode()), when);
        }
    };
    // Taken before the waits below, since processId() is 0 once QProcess has noticed the end.
    if (program.processId() > 0) {
        programs_.insert(program.processId());
    }
    // Without an event loop the process learns of an end only when asked.
    if (program.state() != QProcess::NotRunning && !program.waitForFinished(10)) {
        ::kill(pid_t(program.processId()), SIGTERM);
        // Ending on the SIGTERM itself adds no problem, as signalName() has no name for it; a
        // SIGSEGV on the way out does.
        if (program.waitForFinished(kWayOutMs)) {
            crashed(QStringLiteral("when the test ended it"));
        } else {
            program.kill();
            program.waitForFinished();
        }
    } else {
        // Reached when the program had ended before finish() was called or within the 10 ms wait.
        crashed(QStringLiteral("during the test"));
    }

    // Has to be asked before terminate(), after which a stopped walker would no longer mean that
    // it stopped by itself.
    if (walker_.state() == QProcess::NotRunning) {
        QFile log(folder_.filePath(QStringLiteral("walker.log")));
        problems << QStringLiteral("the tree walker stopped on its own (status %1): %2")
                        .arg(walker_.exitCode())
                        .arg(log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString());
    } else {
        walker_.terminate();
        if (!walker_.waitForFinished(10000)) {
            walker_.kill();
            walker_.waitForFinished();
        }
    }
    // Read once the walker has ended, so the counts no longer change. Its pids join the program's
    // own, so that kernel faults of every process it listed are matched below.
    const std::optional<QJsonObject> counts = stats();
    if (counts) {
        for (const QJsonValue pid : counts->value(QStringLiteral("pids")).toArray()) {
            programs_.insert(pid.toInteger());
        }
    }
    if (expectsTheProgram && !readTheProgram()) {
        problems << QStringLiteral("the tree walker never read the program (%1)").arg(summary());
    }

    // The pattern leaves out walker.log and walker.json, which lie in the same folder.
    for (const QFileInfo& report :
         QDir(folder_.path()).entryInfoList({QStringLiteral("sanitizer*")}, QDir::Files, QDir::Name)) {
        QFile file(report.filePath());
        problems << QStringLiteral("a sanitizer report:\n") +
                        (file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : report.filePath());
    }
    if (kernelLogMark_) {
        // In "app[4242]: segfault at 10" the group captures 4242. The line counts only when
        // programs_ holds that pid, so faults of other processes on the machine are passed over.
        static const QRegularExpression fault(
            QStringLiteral("\\S+\\[(\\d+)\\].*(segfault|general protection|trap|invalid opcode)"));
        const QStringList log = kernelLog().value_or(QStringList());
        for (qsizetype line = *kernelLogMark_; line < log.size(); ++line) {
            const QRegularExpressionMatch match = fault.match(log[line]);
            if (match.hasMatch() && programs_.contains(match.captured(1).toLongLong())) {
                problems << QStringLiteral("the kernel's log: ") + log[line].trimmed();
            }
        }
    }
    return problems;
}

QString TreeWalker::summary() const
{
    const std::optional<QJsonObject> counts = stats();
    if (!counts) {
        return QStringLiteral("tree walker: no walk recorded");
    }
    QStringList windows;
    for (const QJsonValue window : counts->value(QStringLiteral("windows")).toArray()) {
        windows << window.toString();
    }
    return QStringLiteral("tree walker: %1 walks, %2 nodes read (at most %3 in a walk), %4 questions unanswered, "
                          "longest walk %5 ms; windows read: %6")
        .arg(counts->value(QStringLiteral("walks")).toInt())
        .arg(counts->value(QStringLiteral("nodes")).toInteger())
        .arg(counts->value(QStringLiteral("largest_walk")).toInt())
        .arg(counts->value(QStringLiteral("errors")).toInt())
        .arg(counts->value(QStringLiteral("longest_walk_ms")).toInt())
        .arg(windows.join(QStringLiteral(", ")));
}

std::optional<QJsonObject> TreeWalker::stats() const
{
    QFile file(folder_.filePath(QStringLiteral("walker.json")));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    // An empty or half-written file does not parse to an object, so callers see the same as before
    // the first walk.
    return document.isObject() ? std::optional(document.object()) : std::nullopt;
}

} // namespace vorlen::test
