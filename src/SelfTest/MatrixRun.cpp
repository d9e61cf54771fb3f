/*
 * Runs a list of capture configurations, then the single tests and the refresh dry run, through
 * functions the caller supplies, and folds the results into one pass flag, a table and the capture
 * reports. A failed test does not stop those after it. Each row comes from a formatter that writes
 * the same ten cells as the heading, so a new column has to be added to the heading and to all
 * three formatters. The table is collected first and printed once everything has run, which keeps
 * its lines together.
 */
#include "SelfTest/MatrixRun.h"

#include <cstdio>

namespace vorlen::CaptureSelfTest {

namespace {

// Sets only the fields the matrix varies and leaves the rest of Config at its defaults. An empty
// pauseAt and resumeAt mean a take without a pause.
Config matrixConfig(double seconds, std::int64_t fps, const char* mode, const char* codec, bool systemAudio,
                    std::optional<double> pauseAt, std::optional<double> resumeAt, bool includeMenuBar,
                    bool exportProject)
{
    Config config;
    config.seconds = seconds;
    config.fps = fps;
    config.mode = QString::fromLatin1(mode);
    config.codec = QString::fromLatin1(codec);
    config.systemAudio = systemAudio;
    config.pauseAt = pauseAt;
    config.resumeAt = resumeAt;
    config.includeMenuBar = includeMenuBar;
    config.exportProject = exportProject;
    return config;
}

// Gives 0 when `writer` is not an object, lacks the key or holds something other than a number
// there, so a 0 in the table can also mean that nothing was counted.
std::int64_t matrixStat(const JSONValue& writer, const QString& key)
{
    const JSONValue::Object* object = writer.objectValue();
    if (object == nullptr || !object->contains(key)) {
        return 0;
    }
    return std::int64_t(object->at(key).doubleValue().value_or(0));
}

} // namespace

std::vector<Config> matrixConfigs(bool quick)
{
    const std::optional<double> none;
    // The short list still covers two modes, two codecs, both frame rates and one pause from 1.0
    // to 1.8 s.
    if (quick) {
        return {matrixConfig(2.2, 60, "display", "hevc", false, none, none, true, false),
                matrixConfig(3.2, 30, "area", "h264", false, 1.0, 1.8, true, false)};
    }
    // Display, window and area are each recorded with hevc, h264 and prores, and each gets at
    // least one take with system audio and one with a pause. Only the sixth entry leaves out the
    // menu bar, and the last is the one long take. Keep this coverage when replacing an entry.
    return {
        matrixConfig(2.2, 60, "display", "hevc", false, none, none, true, true),
        matrixConfig(2.2, 30, "display", "h264", false, none, none, true, true),
        matrixConfig(2.2, 30, "display", "prores", false, none, none, true, true),
        matrixConfig(2.2, 60, "display", "h264", true, none, none, true, true),
        matrixConfig(3.2, 30, "display", "hevc", false, 1.0, 1.8, true, true),
        matrixConfig(2.2, 60, "display", "hevc", false, none, none, false, true),
        matrixConfig(2.2, 60, "window", "hevc", false, none, none, true, true),
        matrixConfig(3.2, 30, "window", "h264", true, 1.0, 1.8, true, true),
        matrixConfig(2.2, 60, "window", "prores", false, none, none, true, true),
        matrixConfig(2.2, 60, "area", "h264", false, none, none, true, true),
        matrixConfig(2.2, 30, "area", "hevc", true, none, none, true, true),
        matrixConfig(3.2, 30, "area", "prores", false, 1.0, 1.8, true, true),
        matrixConfig(12.0, 60, "display", "hevc", true, 4.5, 5.5, true, true),
    };
}

QString matrixFailures(const std::vector<Check>& checks)
{
    QStringList failed;
    for (const Check& check : checks) {
        if (!check.passed) {
            failed << check.name + QStringLiteral(" (") + check.detail + QLatin1Char(')');
        }
    }
    return failed.isEmpty() ? QStringLiteral("-") : failed.join(QStringLiteral("; "));
}

QString matrixCaptureRow(const CaptureReport& report)
{
    // A missing tone delay is printed as -1, so the cell reads "tone +-1 ms". A report without
    // audio gets "-".
    const QString audio = report.audio ? QString::asprintf("rms %.4f, tone +%.0f ms", report.audio->rms,
                                                           report.audio->toneDelayMs.value_or(-1))
                                       : QStringLiteral("-");
    // Each arg call fills the lowest markers still left, so the calls must stay in column order.
    // The audio and failure texts go in with the last call, which replaces its three markers in
    // one pass, so a percent sign in a check's detail is not taken for a marker.
    return QStringLiteral("| %1 | %2 | %3x%4 | %5/%6 s | %7 | %8 | %9/%10 | %11 ms | %12 | %13 |")
        .arg(report.label, report.passed ? QStringLiteral("PASS") : QStringLiteral("FAIL"))
        .arg(report.pixelWidth)
        .arg(report.pixelHeight)
        .arg(QString::asprintf("%.3f", report.videoDuration), QString::asprintf("%.3f", report.expectedDuration))
        .arg(report.frameCount)
        .arg(QString::asprintf("%.1f", report.measuredFPS))
        .arg(matrixStat(report.writer, QStringLiteral("encoderBusyDrops")))
        .arg(matrixStat(report.writer, QStringLiteral("duplicatedFrames")))
        .arg(QString::asprintf("%.0f", report.firstFrameLatencyMs), audio, matrixFailures(report.checks));
}

// The values share the third cell and six empty cells follow, which puts the failures in the tenth
// column, as in a capture row.
QString matrixSingleRow(const QString& key, const SimpleReport& report)
{
    QStringList values;
    // The map is ordered by key.
    for (const auto& [name, value] : report.values) {
        values << name + QLatin1Char('=') + value;
    }
    return QStringLiteral("| ") + key + QStringLiteral(" | ") +
           (report.passed ? QStringLiteral("PASS") : QStringLiteral("FAIL")) + QStringLiteral(" | ") +
           values.join(QStringLiteral(", ")) + QStringLiteral(" | | | | | | | ") + matrixFailures(report.checks) +
           QStringLiteral(" |");
}

// Only the values are shown, without their names, and the last cell is a fixed "-", so the reason
// for a FAIL has to be looked up in the report itself.
QString matrixRefreshRow(const SimpleReport& report)
{
    QStringList values;
    for (const auto& [name, value] : report.values) {
        values << value;
    }
    return QStringLiteral("| refresh (dry run, 30 fps) | ") +
           (report.passed ? QStringLiteral("PASS") : QStringLiteral("FAIL")) + QStringLiteral(" | ") +
           values.join(QStringLiteral("; ")) + QStringLiteral(" | | | | | | | - |");
}

MatrixReport runMatrix(bool quick, const MatrixTests& tests)
{
    MatrixReport matrix;
    matrix.passed = true;
    matrix.table = {QStringLiteral("| run | result | pixels | duration (video/expected) | frames | fps | dropped/dup | "
                                   "first frame | audio | failures |"),
                    QStringLiteral("|---|---|---|---|---|---|---|---|---|---|")};
    for (const Config& config : matrixConfigs(quick)) {
        CaptureReport report = tests.capture(config);
        matrix.passed = matrix.passed && report.passed;
        // The row is built before the report is moved into the list, since it must not be read
        // after that.
        matrix.table.push_back(matrixCaptureRow(report));
        matrix.reports.push_back(std::move(report));
    }
    // Holds pointers into `tests`, so no function is copied, and sets the order of the runs. Each
    // function must be set, because calling an empty std::function throws.
    const std::vector<std::pair<QString, const std::function<SimpleReport()>*>> singles = {
        {QStringLiteral("screenshot"), &tests.screenshot},
        {QStringLiteral("meter"), &tests.meter},
        {QStringLiteral("controller"), &tests.controller},
        {QStringLiteral("arrange"), &tests.arrange},
    };
    for (const auto& [key, run] : singles) {
        const SimpleReport report = (*run)();
        matrix.passed = matrix.passed && report.passed;
        matrix.table.push_back(matrixSingleRow(key, report));
    }
    // Adds a row only: neither the pass flag nor the list of reports changes.
    matrix.table.push_back(matrixRefreshRow(tests.refresh(30)));
    for (const QString& line : matrix.table) {
        const QByteArray bytes = line.toUtf8() + '\n';
        std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stderr);
    }
    std::fflush(stderr);
    return matrix;
}

} // namespace vorlen::CaptureSelfTest
