#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vorlen {

// The verb dispatcher: runs the verb named by the arguments (the process arguments less the program path).
// Verbs and options are compared exactly and case-sensitively. Everything the verbs print goes to standard
// output, usage and error lines included, in UTF-8, flushed line by line; `export` (ExportCommand) alone writes
// its progress, warnings and failures to standard error. Usage errors return 2, failures print
// "error: " and a message and return 1.
// Thread: main thread only; the verbs that work in the background block it until they are done.
class CommandLine {
public:
    CommandLine() = delete;

    // The exit status of the verb that ran, or nothing when the arguments name no verb: no arguments, a first
    // argument beginning with "-" (but "--help"), or a first word that is no verb.
    static std::optional<int> handle(const QStringList& arguments);
    // The help text, without a final line break.
    static QString helpText();

    // `make-icon [folder]`: the application icon's PNG files (IconMaker::iconSet) in the folder, "AppIcon.iconset"
    // in the current folder when none is given. Prints nothing unless it fails ("error: " naming the file, 1).
    static int makeIcon(const QStringList& arguments);
    // `make-sample [folder] [--secrets]`: builds the demo project into the folder (the temporary folder when
    // none is given) and prints the bundle's path. Blocks until it is written.
    static int makeSample(const QStringList& arguments);
    // `make-project <screen> <events.json> <out-folder> [--name N] [--camera F] [--auto-zoom]`. Blocks until
    // the bundle is written.
    static int makeProject(const QStringList& arguments);
    // `make-music <genre> [1-3] <out.m4a>`: a catalogue track as an M4A file, from the music cache (rendered into it
    // first when missing). Blocks while it works.
    static int makeMusic(const QStringList& arguments);

    // The arguments of make-project as read from left to right.
    struct MakeProjectArguments {
        QString name = QStringLiteral("Demo");
        std::optional<QString> camera;
        QStringList positional;
        bool autoZoom = false;
        bool operator==(const MakeProjectArguments&) const = default;
    };
    static MakeProjectArguments parseMakeProjectArguments(const QStringList& arguments);

    // The catalogue track (1 to 3) make-music renders for its arguments (genre first, output last): the second
    // argument as a decimal integer when there are three or more, 1 and below (or no integer) giving 1, 3 and
    // above giving 3; 1 with fewer arguments.
    static int musicTrackNumber(const QStringList& arguments);

private:
    static void printLine(const QString& line);
    // Runs `work` on a thread of its own and blocks the calling thread until it returns; its status is returned.
    static int runInBackground(const std::function<int()>& work);
};

} // namespace vorlen
