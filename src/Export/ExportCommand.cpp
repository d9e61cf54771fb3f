#include "Export/ExportCommand.h"

#include "Core/Bundle/ProjectBundle.h"
#include "Core/Bundle/RecordedEvents.h"
#include "Core/Document/Project.h"
#include "Export/ExportPreferences.h"
#include "Export/Exporter.h"
#include "Export/Handoff/NLEExporter.h"
#include "Platform/Process/ConsoleStream.h"
#include "Platform/Process/StopSignals.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <system_error>
#include <utility>

namespace vorlen {

namespace {

QString absolutePath(const QString& argument)
{
    return QDir::current().absoluteFilePath(argument);
}

// The argument after the first occurrence of `option`; none when it is missing or last.
std::optional<QString> valueOf(const QStringList& arguments, const char* option)
{
    const qsizetype index = arguments.indexOf(QLatin1String(option));
    if (index < 0 || index + 1 >= arguments.size()) {
        return std::nullopt;
    }
    return arguments.at(index + 1);
}

bool hasFlag(const QStringList& arguments, const char* flag)
{
    return arguments.contains(QLatin1String(flag));
}

// A decimal number written alone ("30", "29.97", "+24", "1e2", "inf", "nan"); none for anything else. A number
// too large for a double counts as infinite, so that it is refused as out of range rather than ignored.
std::optional<double> parseNumber(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    const char* begin = bytes.constData();
    const char* const end = begin + bytes.size();
    if (begin != end && *begin == '+') {
        ++begin;
        if (begin != end && *begin == '-') {
            return std::nullopt;
        }
    }
    if (begin == end) {
        return std::nullopt;
    }
    double value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (stop != end) {
        return std::nullopt;
    }
    if (error == std::errc::result_out_of_range) {
        return std::numeric_limits<double>::infinity();
    }
    if (error != std::errc()) {
        return std::nullopt;
    }
    return value;
}

std::optional<ExportResolution> resolutionNamed(const QString& name)
{
    if (name == QLatin1String("720")) {
        return ExportResolution::p720;
    }
    if (name == QLatin1String("1080")) {
        return ExportResolution::p1080;
    }
    if (name == QLatin1String("1440")) {
        return ExportResolution::p1440;
    }
    if (name == QLatin1String("2160") || name == QLatin1String("4k")) {
        return ExportResolution::p2160;
    }
    if (name == QLatin1String("canvas")) {
        return ExportResolution::canvas;
    }
    return std::nullopt;
}

std::optional<ExportFormat> formatNamed(const QString& name)
{
    if (name == QLatin1String("h264")) {
        return ExportFormat::mp4H264;
    }
    if (name == QLatin1String("hevc")) {
        return ExportFormat::mp4HEVC;
    }
    if (name == QLatin1String("prores")) {
        return ExportFormat::movProRes;
    }
    return std::nullopt;
}

// The hand-off formats a --formats value names, each once, in the order first named.
QStringList handOffFormatsNamed(const QString& list)
{
    QStringList formats;
    for (const QString& piece : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString name = piece.trimmed().toLower();
        QString format;
        if (name == QLatin1String("fcpxml") || name == QLatin1String("fcp")) {
            format = QStringLiteral("fcpxml");
        } else if (name == QLatin1String("otio")) {
            format = QStringLiteral("otio");
        } else if (name == QLatin1String("xml") || name == QLatin1String("xmeml") ||
                   name == QLatin1String("premiere")) {
            format = QStringLiteral("xmeml");
        }
        if (!format.isEmpty() && !formats.contains(format)) {
            formats.append(format);
        }
    }
    return formats;
}

bool isFrameRateWithin(double frameRate, double maximum)
{
    return frameRate >= 1 && frameRate <= maximum;
}

ExportCommand::UsageError frameRateError(double maximum, bool isGIF)
{
    return {QStringLiteral("error: --fps takes 1 to %1 frames per second%2")
                .arg(int(maximum))
                .arg(isGIF ? QStringLiteral(" for a GIF") : QString())};
}

// `askedFormat`: the format an output named "x.fcpxml" or "x.otio" asked for, which is then the only timeline
// written unless --formats names others.
ExportCommand::Request parseHandOff(const QStringList& arguments, QString projectPath, QString folderPath,
                                    ExportResolution resolution, std::optional<double> frameRate,
                                    const std::optional<QString>& askedFormat)
{
    ExportCommand::HandOff handOff;
    handOff.projectPath = std::move(projectPath);
    handOff.folderPath = std::move(folderPath);
    handOff.resolution = resolution;
    handOff.formats = askedFormat
                          ? QStringList{*askedFormat}
                          : QStringList{QStringLiteral("fcpxml"), QStringLiteral("otio"), QStringLiteral("xmeml")};
    if (const std::optional<QString> list = valueOf(arguments, "--formats")) {
        handOff.formats = handOffFormatsNamed(*list);
        if (handOff.formats.isEmpty()) {
            return ExportCommand::UsageError{QStringLiteral("error: --formats takes fcpxml, otio, xml")};
        }
    }
    if (frameRate && !isFrameRateWithin(*frameRate, 240)) {
        return frameRateError(240, false);
    }
    // A timeline counts whole frames: a rate it cannot hold exactly is refused, never rounded unseen.
    if (frameRate && !NLERate::isExact(*frameRate)) {
        return ExportCommand::UsageError{
            QStringLiteral("error: --fps takes a whole number or an NTSC rate (23.976, 29.97, 59.94) for a hand-off")};
    }
    handOff.frameRate = frameRate;
    handOff.cursorLayer = !hasFlag(arguments, "--no-cursor");
    handOff.cameraLayer = !hasFlag(arguments, "--no-camera");
    handOff.useInOut = hasFlag(arguments, "--in-out");
    return handOff;
}

// A reader that has gone (the verb piped into `head`) only silences the lines: the export goes on.
void writeLine(ConsoleStream& stream, const QString& line)
{
    stream.write(line.toUtf8() + '\n');
}

// Holds the exporter attached to the stop request while it runs.
class StopAttachment {
public:
    StopAttachment(ExportCommand::Stop& stop, Exporter& exporter) : stop_(stop) { stop_.attach(exporter); }
    ~StopAttachment() { stop_.detach(); }
    StopAttachment(const StopAttachment&) = delete;
    StopAttachment& operator=(const StopAttachment&) = delete;

private:
    ExportCommand::Stop& stop_;
};

void writeSecretWarning(const Project& project, const ExportCommand::Output& output)
{
    const std::int64_t pending = project.pendingVisibleRedactionCount();
    if (pending >= 1) {
        output.err(QStringLiteral("Secret Shield: %1 finding(s) not reviewed — they are blurred in this export.")
                       .arg(pending));
    } else if (!project.secretScan && project.recording) {
        // Names no scanning tool until one ships.
        output.err(QStringLiteral("Secret Shield: recording not scanned (vorlen agent scan_secrets)."));
    }
}

} // namespace

void ExportCommand::Stop::request()
{
    const std::scoped_lock lock(mutex_);
    requested_ = true;
    if (exporter_) {
        exporter_->cancel();
    }
    if (handOff_) {
        handOff_->cancel();
    }
}

bool ExportCommand::Stop::isRequested() const
{
    const std::scoped_lock lock(mutex_);
    return requested_;
}

void ExportCommand::Stop::attach(Exporter& exporter)
{
    const std::scoped_lock lock(mutex_);
    exporter_ = &exporter;
    if (requested_) {
        exporter.cancel();
    }
}

void ExportCommand::Stop::attach(NLEExporter& exporter)
{
    const std::scoped_lock lock(mutex_);
    handOff_ = &exporter;
    if (requested_) {
        exporter.cancel();
    }
}

void ExportCommand::Stop::detach()
{
    const std::scoped_lock lock(mutex_);
    exporter_ = nullptr;
    handOff_ = nullptr;
}

QString ExportCommand::usageLine()
{
    return QStringLiteral("usage: vorlen export <project.vorlen> <output> [--preset "
                          "youtube|social|web|draft|udemy|coursera|skillshare|<your profile>] [--resolution 1080] "
                          "[--format hevc] [--fps 30] [--watermark|--no-watermark]");
}

ExportCommand::Request ExportCommand::parse(const QStringList& arguments)
{
    if (arguments.size() < 2) {
        return UsageError{usageLine()};
    }
    const QString projectPath = absolutePath(arguments.at(0));
    const QString outputPath = absolutePath(arguments.at(1));

    ExportOptions options = ExportOptions::preset(valueOf(arguments, "--preset").value_or(QStringLiteral("custom")));
    if (const std::optional<QString> name = valueOf(arguments, "--resolution")) {
        options.resolution = resolutionNamed(*name).value_or(options.resolution);
    }
    // H.264 or HEVC named on the command line; a MOV holds ProRes otherwise.
    bool namesMovieCodec = false;
    if (const std::optional<QString> name = valueOf(arguments, "--format")) {
        if (const std::optional<ExportFormat> format = formatNamed(*name)) {
            options.format = *format;
            namesMovieCodec = *format == ExportFormat::mp4H264 || *format == ExportFormat::mp4HEVC;
        }
    }
    const std::optional<QString> frameRateText = valueOf(arguments, "--fps");
    const std::optional<double> frameRate = frameRateText ? parseNumber(*frameRateText) : std::nullopt;
    if (frameRate) {
        options.frameRate = *frameRate;
    }
    if (hasFlag(arguments, "--no-watermark")) {
        options.watermark = false;
    } else if (hasFlag(arguments, "--watermark")) {
        options.watermark = true;
    }

    const QString extension = QFileInfo(outputPath).suffix().toLower();
    const bool isHandOffFile = extension == QLatin1String("fcpxml") || extension == QLatin1String("otio");
    if (hasFlag(arguments, "--nle") || isHandOffFile) {
        const QString folder = isHandOffFile ? outputPath.chopped(extension.size() + 1) : outputPath;
        return parseHandOff(arguments, projectPath, folder, options.resolution, frameRate,
                            isHandOffFile ? std::optional(extension) : std::nullopt);
    }

    // Later rules win: subtitles over audio over GIF.
    if (hasFlag(arguments, "--gif") || extension == QLatin1String("gif")) {
        options.kind = ExportKind::gif;
    }
    if (hasFlag(arguments, "--audio") || extension == QLatin1String("m4a") || extension == QLatin1String("wav")) {
        options.kind = ExportKind::audio;
    }
    if (hasFlag(arguments, "--srt") || extension == QLatin1String("srt") || extension == QLatin1String("vtt")) {
        options.kind = ExportKind::subtitles;
        options.subtitleFormat = extension == QLatin1String("vtt") ? QStringLiteral("vtt") : QStringLiteral("srt");
    }
    if (extension == QLatin1String("mov")) {
        // A MOV holds ProRes unless --format names H.264 or HEVC, which then go into the MOV.
        if (namesMovieCodec) {
            options.movContainer = true;
        } else {
            options.format = ExportFormat::movProRes;
        }
    }

    const bool isGIF = options.kind == ExportKind::gif;
    const double maximumFrameRate = isGIF ? 50 : 240;
    if (frameRate && !isFrameRateWithin(*frameRate, maximumFrameRate)) {
        return frameRateError(maximumFrameRate, isGIF);
    }
    return FileExport{projectPath, outputPath, std::move(options)};
}

std::optional<QString> ExportCommand::ProgressLines::line(double fraction)
{
    if (std::isnan(fraction)) {
        return std::nullopt;
    }
    const int percent = int(std::clamp(fraction, 0.0, 1.0) * 100);
    // Only forward: a step is printed once even if the fraction were to fall back.
    if (percent / 10 <= lastPercent_ / 10) {
        return std::nullopt;
    }
    lastPercent_ = percent;
    return QString::number(percent) + QLatin1Char('%');
}

int ExportCommand::run(const QStringList& arguments)
{
    const Output output{
        [](const QString& line) { writeLine(ConsoleStream::standardOutput(), line); },
        [](const QString& line) { writeLine(ConsoleStream::standardError(), line); },
    };
    Stop stop;
    return StopSignals::run([&] { return run(arguments, output, stop); }, [&] { stop.request(); });
}

int ExportCommand::run(const QStringList& arguments, const Output& output, Stop& stop)
{
    const Request request = parse(arguments);
    if (const auto* usage = std::get_if<UsageError>(&request)) {
        output.out(usage->line);
        return 2;
    }
    if (const auto* handOff = std::get_if<HandOff>(&request)) {
        return exportHandOff(*handOff, output, stop);
    }
    return exportFile(std::get<FileExport>(request), output, stop);
}

int ExportCommand::exportHandOff(const HandOff& request, const Output& output, Stop& stop)
{
    const Result<Project> project = ProjectBundle::load(request.projectPath);
    if (!project) {
        output.err(QStringLiteral("error: ") + project.error().message);
        return 1;
    }
    NLEOptions options;
    options.formats.clear();
    for (const QString& name : request.formats) {
        if (const std::optional<NLEFormat> format = nleFormat(name)) {
            options.formats.push_back(*format);
        }
    }
    options.resolution = request.resolution;
    options.frameRate = request.frameRate.value_or(NLEOptions::defaultFrameRate(*project));
    options.useInOut = request.useInOut;
    options.cursorLayer = request.cursorLayer;
    options.cameraLayer = request.cameraLayer;

    NLEExporter exporter(*project, request.projectPath, options);
    int lastTenth = -1;
    const NLEExporter::Progress progress = [&](double fraction, const QString& label) {
        const int tenth = int(std::clamp(fraction, 0.0, 1.0) * 10);
        if (tenth == lastTenth) {
            return;
        }
        lastTenth = tenth;
        output.err(QString::number(int(std::clamp(fraction, 0.0, 1.0) * 100)) + QStringLiteral("% ") + label);
    };
    stop.attach(exporter);
    const Result<NLEResult> result = exporter.run(request.folderPath, progress);
    stop.detach();
    if (!result) {
        output.err(QStringLiteral("error: ") + result.error().message);
        return 1;
    }
    for (const QString& file : result->files()) {
        output.out(file);
    }
    return 0;
}

int ExportCommand::exportFile(const FileExport& request, const Output& output, Stop& stop)
{
    const Result<Project> project = ProjectBundle::load(request.projectPath);
    if (!project) {
        output.err(QStringLiteral("error: ") + project.error().message);
        return 1;
    }
    // A missing events file is no error: the export runs without cursor, clicks and keys. A damaged one is.
    Result<RecordingEvents> events = ProjectBundle::loadEvents(*project, request.projectPath);
    if (!events) {
        output.err(QStringLiteral("error: ") + events.error().message);
        return 1;
    }
    if (request.options.kind == ExportKind::video || request.options.kind == ExportKind::gif) {
        writeSecretWarning(*project, output);
    }

    ExportOptions options = request.options;
    ExportPreferences::apply(options);
    Exporter exporter(*project, request.projectPath, std::move(events).value(), options);
    std::mutex progressMutex;
    ProgressLines progressLines;
    const ExportProgress progress = [&](double fraction) {
        const std::scoped_lock lock(progressMutex);
        if (const std::optional<QString> line = progressLines.line(fraction)) {
            output.err(*line);
        }
    };
    Result<void> written;
    {
        const StopAttachment attachment(stop, exporter);
        written = exporter.run(request.outputPath, {}, progress);
    }
    const RenderWarnings warnings = exporter.warnings();
    for (const RenderWarning& warning : warnings.items()) {
        output.err(QStringLiteral("warning: ") + warning.message);
    }
    if (!written) {
        output.err(QStringLiteral("error: ") + written.error().message);
        return 1;
    }
    output.out(request.outputPath);
    return 0;
}

} // namespace vorlen
