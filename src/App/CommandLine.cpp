/*
 * Builds the usage text and answers the help request with it. The dispatcher looks at the first
 * argument alone and reports through an optional: a value means the verb ran and is the exit
 * status, an empty one leaves the decision to the caller. No state is kept between calls.
 */
#include "App/CommandLine.h"

#include <QTextStream>

#include <cstdio>

namespace vorlen {

QString CommandLine::helpText()
{
    // Each comma ends one printed line; neighbouring literals without a comma are joined by the
    // compiler into the same line. A comma lost between two entries would therefore merge them
    // silently.
    const QStringList lines{
        QStringLiteral("Vorlen command line"),
        QStringLiteral("  vorlen workspace info [--json]"),
        QStringLiteral("  vorlen project list [--json]"),
        QStringLiteral("  vorlen project info <path.vorlen>"),
        QStringLiteral("  vorlen tool list [--json]"),
        QStringLiteral("  vorlen export <path.vorlen> <out.mp4> [--preset "
                       "youtube|social|web|draft|udemy|coursera|skillshare|<your profile>] [--resolution "
                       "720|1080|1440|2160]"),
        QStringLiteral("  vorlen export <path.vorlen> <folder> --nle [--formats fcpxml,otio,xml] [--fps 30] "
                       "[--no-cursor] [--no-camera] [--in-out]"),
        QStringLiteral("                                              (Final Cut / Resolve / Premiere hand-off: "
                       "timelines + layers + stems)"),
        QStringLiteral("  vorlen mcp                                  (MCP server on stdio — see `vorlen agent help`)"),
        QStringLiteral("  vorlen agent <tool> ['{json arguments}']     (run one editing tool; `vorlen agent help` "
                       "lists them)"),
        QStringLiteral("  vorlen ask <project> \"<request>\"           (on-device AI agent, offline)"),
        QStringLiteral("  vorlen selftest capture|screenshot|matrix   (real-capture self tests, prints JSON)"),
        QStringLiteral("  vorlen make-sample <folder> [--secrets]     (synthetic demo project; --secrets shows fake "
                       "keys)"),
        QStringLiteral("  vorlen make-project <screen.mov> <events.json> <folder> [--name N] [--camera camera.mov] "
                       "[--auto-zoom]"),
        QStringLiteral("                                              (a project from a screen video + its cursor / "
                       "click / key events)"),
        QStringLiteral("  vorlen --snapshot <name|all|list> <out-folder> [project]"),
    };
    return lines.join(QLatin1Char('\n'));
}

// Words after the verb are ignored, so "help export" prints the same full text as "help". Any
// other first word, even one the help text lists, yields nullopt and prints nothing.
std::optional<int> CommandLine::handle(const QStringList& arguments)
{
    // Must precede first(), which requires a non-empty list.
    if (arguments.isEmpty()) {
        return std::nullopt;
    }
    const QString& verb = arguments.first();
    if (verb == QLatin1String("help") || verb == QLatin1String("--help")) {
        // The temporary stream flushes into stdout as it is destroyed at the end of this
        // statement.
        QTextStream(stdout) << helpText() << '\n';
        return 0;
    }
    return std::nullopt;
}

} // namespace vorlen
