#pragma once

#include "Export/ExportOptions.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>
#include <optional>
#include <variant>

namespace vorlen {

class Exporter;
class NLEExporter;

// The `export` verb: exports a project bundle without the application and gives the exit status.
//
//   vorlen export <project.vorlen> <output> [--preset NAME] [--resolution 720|1080|1440|2160|4k|canvas]
//                 [--format h264|hevc|prores] [--fps N] [--watermark|--no-watermark] [--gif] [--audio] [--srt]
//   vorlen export <project.vorlen> <folder> --nle [--formats fcpxml,otio,xml] [--fps N] [--no-cursor]
//                 [--no-camera] [--in-out]
//
// The first two arguments are always the bundle and the output, whatever they look like; options follow in any
// order. An option's value is the argument after its first occurrence; a flag counts wherever it stands. Names and
// values are case-sensitive; only the output's extension is lower-cased.
//
// Standard output gets only the written path and usage or argument errors; standard error gets progress ("10%"
// … "100%"), unreviewed-secret warnings, render warnings and failures ("error: " and the message). Statuses: 0 written,
// 1 failed (the project could not be loaded, the export failed or was stopped), 2 wrong arguments (nothing is
// read).
//
// Stateless. Thread: run() blocks its caller for the whole export, which runs on a thread of its own.
class ExportCommand {
public:
    ExportCommand() = delete;

    // A single-file export as the arguments ask for it.
    struct FileExport {
        QString projectPath; // absolute
        QString outputPath;  // absolute, used as given: no extension is ever added or changed
        ExportOptions options;

        bool operator==(const FileExport&) const = default;
    };
    // A hand-off to other video editors: timelines, layers and stems in a folder.
    struct HandOff {
        QString projectPath; // absolute
        QString folderPath;  // absolute; the output without its extension for ".fcpxml" and ".otio"
        ExportResolution resolution = ExportResolution::canvas;
        std::optional<double> frameRate; // --fps; none lets the recording's rate decide
        // "fcpxml", "otio", "xmeml": each at most once, in the order first named. Without --formats: the one
        // format an output named "x.fcpxml" or "x.otio" asks for, else all three.
        QStringList formats;
        bool cursorLayer = true;
        bool cameraLayer = true;
        bool useInOut = false;

        bool operator==(const HandOff&) const = default;
    };
    // Arguments that cannot run: `line` goes to standard output and the verb ends with status 2.
    struct UsageError {
        QString line;

        bool operator==(const UsageError&) const = default;
    };
    using Request = std::variant<FileExport, HandOff, UsageError>;

    // Lines the verb writes, each without its line break, in UTF-8.
    struct Output {
        std::function<void(const QString&)> out; // standard output
        std::function<void(const QString&)> err; // standard error; called from the export's threads
    };

    // A request to stop, passed from any thread to the export that runs or is about to start. Once made it holds:
    // an export that starts afterwards is cancelled at once.
    // Thread: any thread, locked inside.
    class Stop {
    public:
        void request();
        bool isRequested() const;

        // While attached, request() cancels `exporter`, which must stay alive until detach(). Called by the
        // export's thread around Exporter::run().
        void attach(Exporter& exporter);
        void attach(NLEExporter& exporter);
        void detach();

    private:
        mutable std::mutex mutex_;
        // Guarded by mutex_:
        bool requested_ = false;
        Exporter* exporter_ = nullptr;
        NLEExporter* handOff_ = nullptr;
    };

    // The usage line, printed for fewer than two arguments.
    static QString usageLine();

    // Reads the arguments after the verb; relative paths resolve against the current folder. Touches no file but
    // the preferences (saved profiles, for --preset). Usage errors: fewer than two arguments; --fps that parses
    // as a number outside 1…240 (1…50 for a GIF), or for a hand-off as neither a whole number nor an NTSC rate
    // (23.976, 29.97, 59.94); --formats naming no known format. An --fps that is no number at
    // all is ignored.
    static Request parse(const QStringList& arguments);

    // The progress lines of a single-file export: for each fraction, the whole percentage when it reached a tens
    // step not printed before ("10%", then e.g. "23%" when 0.19 jumped to 0.23, …, "100%"); nothing below 10 %.
    // Fractions outside 0…1 count as the nearest end, a NaN as nothing.
    // Thread: one thread at a time (the exporter reports from one thread at a time).
    class ProgressLines {
    public:
        std::optional<QString> line(double fraction);

    private:
        int lastPercent_ = -1;
    };

    // The verb as the process runs it: writes to the process's standard output and error, and a SIGINT or SIGTERM
    // (Ctrl+C) stops the export, which then removes its partial file and fails with "Export cancelled" (a second
    // one ends the process at once). Blocks until the export is done.
    static int run(const QStringList& arguments);
    // The same with the lines going to `output` and `stop` in place of the signals. Blocks the calling thread
    // until the export is done (seconds to minutes); never needs the main thread.
    static int run(const QStringList& arguments, const Output& output, Stop& stop);

private:
    static int exportFile(const FileExport& request, const Output& output, Stop& stop);
    static int exportHandOff(const HandOff& request, const Output& output, Stop& stop);
};

} // namespace vorlen
