#pragma once

// The FFmpeg command-line tools as a person would check a file with them: a full decode to nothing, and the
// length ffprobe reports.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>

namespace vorlen::mediatools {

struct ToolRun {
    int status = -1;
    // What the tool wrote to standard error at its "error" log level: every damaged packet or frame is a line.
    QString errors;
};

inline ToolRun runTool(const QString& program, const QStringList& arguments, QString* output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return {-1, QStringLiteral("%1 did not finish").arg(program)};
    }
    if (output != nullptr) {
        *output = QString::fromUtf8(process.readAllStandardOutput());
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardError()).trimmed()};
}

// Decodes every stream of `path` to nothing ("ffmpeg -i <path> -f null -"): status 0 and no errors for a file that
// plays from start to end.
inline ToolRun decodeToNull(const QString& path)
{
    return runTool(QStringLiteral("ffmpeg"), {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"),
                                              QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                                              QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
}

// The container's length as ffprobe reports it; nothing when ffprobe cannot read the file.
inline std::optional<double> probedSeconds(const QString& path, ToolRun* run = nullptr)
{
    QString output;
    const ToolRun probe = runTool(QStringLiteral("ffprobe"),
                                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                   QStringLiteral("format=duration"), QStringLiteral("-of"),
                                   QStringLiteral("default=noprint_wrappers=1:nokey=1"), path},
                                  &output);
    if (run != nullptr) {
        *run = probe;
    }
    bool isNumber = false;
    const double seconds = output.trimmed().toDouble(&isNumber);
    return probe.status == 0 && isNumber ? std::optional<double>(seconds) : std::nullopt;
}

} // namespace vorlen::mediatools
