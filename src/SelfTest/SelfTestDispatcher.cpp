/*
 * Turns the words of a command line into one test run, one report and an exit status. dispatch()
 * first takes the output file out of the words, then reads the verb, checks that capture can work
 * unless the verb is exempt, and calls the matching hook. The hook's JSON goes to emitReport(),
 * whose result statusOf() turns into 0 or 1 for most tests. The machine is reached through
 * DispatchHooks, so other hooks can stand in for it.
 */
#include "SelfTest/SelfTestDispatcher.h"

#include "SelfTest/SelfTestOutput.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

#include <cstdio>

namespace vorlen::CaptureSelfTest {

namespace {

// Removes the option together with its value, so neither can be taken for the verb or a test's
// option. The bounds check comes first because two entries are removed.
std::optional<QString> takeOutFile(QStringList& args)
{
    const qsizetype at = args.indexOf(QStringLiteral("--out"));
    if (at < 0 || at + 1 >= args.size()) {
        return std::nullopt;
    }
    QString path = args.at(at + 1);
    // Only the user's own home is expanded: "~/a.json" becomes the home path plus "/a.json", while
    // "~other/a.json" stays as it is and is taken relative to the working directory.
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/"))) {
        path = QDir::homePath() + path.mid(1);
    }
    args.remove(at, 2);
    return QFileInfo(path).absoluteFilePath();
}

// "permissions" and "request-screen" must get past the precondition because they report a failed
// probe themselves. "quality" is exempt only with "--synthetic".
bool isExempt(const QString& verb, const QStringList& rest)
{
    return verb == QLatin1String("refresh") || verb == QLatin1String("help") || verb == QLatin1String("permissions") ||
           verb == QLatin1String("request-screen") ||
           (verb == QLatin1String("quality") && rest.contains(QStringLiteral("--synthetic")));
}

// Gives a failed precondition the same shape as a test's report, so a reader of the JSON finds a
// failing check there too. The text is also stored as a value.
SimpleReport preconditionReport(const QString& text)
{
    SimpleReport report;
    report.name = QStringLiteral("error");
    report.values[QStringLiteral("error")] = text;
    Checks checks;
    checks.add(QStringLiteral("precondition"), false, text);
    report.finish(checks);
    return report;
}

QString probeDetail(const Result<int>& probe)
{
    return probe ? QStringLiteral("ok (%1 display(s))").arg(*probe) : QStringLiteral("error: ") + probe.error().message;
}

int statusOf(bool passed)
{
    return passed ? 0 : 1;
}

} // namespace

QString usageLine()
{
    return QStringLiteral("usage: Vorlen selftest "
                          "capture|screenshot|meter|controller|refresh|arrange|avsync|camera|quality|permissions|"
                          "matrix [options] [--out file.json]");
}

SimpleReport unavailableReport(const QString& name)
{
    SimpleReport report;
    report.name = name;
    Checks checks;
    checks.add(QStringLiteral("available"), false,
               QStringLiteral("the %1 test is not part of this build yet").arg(name));
    report.finish(checks);
    return report;
}

JSONValue unavailableTestReport(const QString& name)
{
    return unavailableReport(name).toJSON();
}

SimpleReport permissionsReport(const DispatchHooks& hooks)
{
    // Probed once, so the values below all describe the same answer.
    const Result<int> probe = hooks.probeCapture();
    SimpleReport report;
    report.name = QStringLiteral("permissions");
    // Set directly, as there are no checks here: this report passes even when the probe failed,
    // and the answers are in its values.
    report.passed = true;
    // An X11 client may read the screen and send input once the server accepts it; microphone and camera are open
    // to every program of the session unless a sandbox says otherwise.
    const QString granted = probe ? QStringLiteral("authorized") : QStringLiteral("not authorized");
    report.values[QStringLiteral("screen recording")] = granted;
    report.values[QStringLiteral("accessibility")] = granted;
    report.values[QStringLiteral("microphone")] = QStringLiteral("authorized");
    report.values[QStringLiteral("camera")] = QStringLiteral("authorized");
    const QString desktopFile = QGuiApplication::desktopFileName();
    report.values[QStringLiteral("bundle")] = desktopFile.isEmpty() ? QStringLiteral("(none)") : desktopFile;
    // No reason means that nothing prevents capture, which is written as "yes".
    report.values[QStringLiteral("capture available")] = hooks.unavailableReason().value_or(QStringLiteral("yes"));
    report.values[hooks.probesPortal ? QStringLiteral("screen capture (Wayland portal)")
                                     : QStringLiteral("screen capture (X11)")] = probeDetail(probe);
    // The answers above are of different kinds: only the screen was asked of the system.
    report.values[QStringLiteral("measured")] =
        (hooks.probesPortal ? QStringLiteral("screen recording and accessibility: the desktop's screen cast portal and "
                                             "the Wayland compositor were asked; ")
                            : QStringLiteral("screen recording and accessibility: a capture connection to the X "
                                             "server was opened; ")) +
        QStringLiteral("microphone and camera: not measured, the session gives them to every program");
    return report;
}

int dispatch(QStringList args, const DispatchHooks& hooks)
{
    // Must come before the verb is read: with "--out a.json capture" the verb is "capture" only
    // once the first two words are gone.
    const std::optional<QString> outFile = takeOutFile(args);
    const QString verb = args.isEmpty() ? QStringLiteral("help") : args.first();
    const QStringList rest = args.mid(1);

    // The probe is asked before unavailableReason(), so a missing permission is reported ahead of
    // a passing state such as a locked screen. Both cases return 3 after emitting a report, and no
    // test hook is called.
    if (!isExempt(verb, rest)) {
        const Result<int> probe = hooks.probeCapture();
        if (!probe) {
            emitReport(preconditionReport(QStringLiteral("no screen recording permission in this context: ") +
                                          probe.error().message)
                           .toJSON(),
                       outFile);
            return 3;
        }
        if (const std::optional<QString> reason = hooks.unavailableReason()) {
            emitReport(preconditionReport(QStringLiteral("cannot capture: ") + *reason).toJSON(), outFile);
            return 3;
        }
    }
    // A missing or unreadable rate gives 60. It is worked out only when a branch calls it; tests
    // that take a Config get their rate from Config::parse().
    const auto fps = [&] { return Config::wholeNumber(Config::value(QStringLiteral("--fps"), rest)).value_or(60); };
    // Matches whole words anywhere after the verb.
    const auto flag = [&](const char* word) { return rest.contains(QString::fromLatin1(word)); };

    if (verb == QLatin1String("capture")) {
        return statusOf(emitReport(hooks.capture(Config::parse(rest)), outFile));
    }
    if (verb == QLatin1String("screenshot")) {
        return statusOf(emitReport(hooks.screenshot(), outFile));
    }
    if (verb == QLatin1String("meter")) {
        return statusOf(emitReport(hooks.meter(), outFile));
    }
    if (verb == QLatin1String("controller")) {
        return statusOf(emitReport(hooks.controller(), outFile));
    }
    if (verb == QLatin1String("refresh")) {
        return statusOf(emitReport(hooks.refresh(fps()), outFile));
    }
    if (verb == QLatin1String("arrange")) {
        return statusOf(emitReport(hooks.arrange(), outFile));
    }
    if (verb == QLatin1String("avsync")) {
        // --seconds beyond the default run's length adds an event every 30 s, to show drift between the tracks.
        const double seconds = Config::parse(rest).seconds;
        return statusOf(
            emitReport(hooks.avsync(flag("--pause"), flag("--mic"), fps(), flag("--keep"), seconds), outFile));
    }
    if (verb == QLatin1String("camera")) {
        const JSONValue report = hooks.camera(Config::parse(rest));
        const JSONValue::Object* object = report.objectValue();
        // count() is asked before at(), which throws for a missing key. A report that is not an
        // object, or whose "skipped" is not a boolean, counts as not skipped.
        const bool skipped = object != nullptr && object->count(QStringLiteral("skipped")) != 0 &&
                             object->at(QStringLiteral("skipped")).boolValue().value_or(false);
        const bool passed = emitReport(report, outFile);
        // Passing comes first: a report that is both passed and skipped gives 0, one that is only
        // skipped gives 4, and any other gives 1.
        return passed ? 0 : (skipped ? 4 : 1);
    }
    if (verb == QLatin1String("quality")) {
        return statusOf(emitReport(hooks.quality(Config::parse(rest), flag("--synthetic")), outFile));
    }
    if (verb == QLatin1String("matrix")) {
        return statusOf(emitReport(hooks.matrix(flag("--quick")), outFile));
    }
    if (verb == QLatin1String("permissions")) {
        // The result of emitReport() is left unused because the status is 0 whatever the answers
        // are.
        emitReport(permissionsReport(hooks).toJSON(), outFile);
        return 0;
    }
    if (verb == QLatin1String("request-screen")) {
        SimpleReport report = permissionsReport(hooks);
        report.name = QStringLiteral("request-screen");
        // Reads back the value permissionsReport() stored, so the probe is not run a second time.
        // The text must stay the same in both places. The exit status follows this value and not
        // `passed`, which is true either way.
        const bool granted = report.values[QStringLiteral("screen recording")] == QLatin1String("authorized");
        report.values[QStringLiteral("request result")] =
            granted ? QStringLiteral("granted") : QStringLiteral("not granted (the X server refuses this process)");
        emitReport(report.toJSON(), outFile);
        return granted ? 0 : 1;
    }
    // Reached for "help" and for a verb no branch above took. No report is emitted, so a file
    // named with "--out" is not written here.
    const QByteArray line = usageLine().toUtf8() + '\n';
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stdout);
    std::fflush(stdout);
    return 2;
}

} // namespace vorlen::CaptureSelfTest
