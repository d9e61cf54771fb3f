/*
 * Turns the arguments of make-project into a project bundle: options and positional words are
 * separated first, the count of positionals is checked, and the import itself then runs in the
 * lambda handed to runInBackground(). Misuse returns 2, a failed import 1.
 */
#include "App/Verbs/CommandLine.h"

#include "App/Verbs/ProjectImport.h"

namespace vorlen {

CommandLine::MakeProjectArguments CommandLine::parseMakeProjectArguments(const QStringList& arguments)
{
    MakeProjectArguments result;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // A trailing "--name" or "--camera" has no value to take; it then falls through to the
        // last branch, which skips it like an unknown option because it starts with "--".
        const bool hasValue = i + 1 < arguments.size();
        if (argument == QLatin1String("--name") && hasValue) {
            result.name = arguments.at(++i);
        } else if (argument == QLatin1String("--camera") && hasValue) {
            result.camera = arguments.at(++i);
        } else if (!argument.startsWith(QLatin1String("--"))) {
            result.positional.append(argument);
        }
    }
    result.autoZoom = arguments.contains(QStringLiteral("--auto-zoom"));
    return result;
}

int CommandLine::makeProject(const QStringList& arguments)
{
    const MakeProjectArguments parsed = parseMakeProjectArguments(arguments);
    // The order is fixed: screen movie, events file, output folder.
    if (parsed.positional.size() != 3) {
        printLine(QStringLiteral("usage: vorlen make-project <screen.mov> <events.json> <out-folder> [--name <name>] "
                                 "[--camera <camera.mov>] [--auto-zoom]"));
        return 2;
    }
    return runInBackground([&] {
        const Result<QString> bundle =
            ProjectImport::create(parsed.positional.at(0), parsed.positional.at(1), parsed.camera,
                                  parsed.positional.at(2), parsed.name, parsed.autoZoom);
        if (!bundle) {
            printLine(QStringLiteral("error: ") + bundle.error().message);
            return 1;
        }
        printLine(*bundle);
        return 0;
    });
}

} // namespace vorlen
