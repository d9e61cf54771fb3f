/*
 * Decides whether the arguments ask for the application itself and, if so, gathers what it should
 * open. Arguments are taken in order, and a single one that fits no accepted form rejects the
 * whole launch with nullopt. Local paths are made absolute against the given working folder, while
 * sign-in links stay untouched.
 */
#include "App/LaunchRequest.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace vorlen {

namespace {

bool endsWithSuffix(QString path, const QString& suffix, bool allowsFolderSlash)
{
    if (allowsFolderSlash) {
        while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) {
            path.chop(1);
        }
    } else if (path.endsWith(QLatin1Char('/'))) {
        return false;
    }
    return path.size() > suffix.size() && path.endsWith(suffix);
}

} // namespace

std::optional<LaunchRequest> LaunchRequest::parse(const QStringList& arguments, const QString& workingFolder)
{
    LaunchRequest request;
    const QDir working(workingFolder);
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("--background")) {
            request.isBackground = true;
            continue;
        }
        // The desktop hands sign-in links over as they are; their scheme is exactly this word.
        if (argument.startsWith(QLatin1String("vorlen:"))) {
            request.open.append(argument);
            continue;
        }
        // Comes after the "--background" test, which this dash check would otherwise reject.
        if (argument.isEmpty() || argument.startsWith(QLatin1Char('-'))) {
            return std::nullopt;
        }
        QString path = argument;
        const bool isURL = argument.startsWith(QLatin1String("file:"));
        if (isURL) {
            path = QUrl(argument).toLocalFile();
            if (path.isEmpty()) {
                return std::nullopt;
            }
        }
        const QString absolute = QDir::cleanPath(working.absoluteFilePath(path));
        // Judged on the cleaned path, so "x.vorlen/." is the bundle it names.
        const bool isBundle = endsWithSuffix(absolute, QStringLiteral(".vorlen"), true);
        // The raw path is checked for a slash because cleanPath has already removed it from the
        // absolute one.
        const bool isLook =
            !path.endsWith(QLatin1Char('/')) && endsWithSuffix(absolute, QStringLiteral(".vorlenpreset"), false);
        // A bare word such as "export" is not taken as a file, even if one of that name exists;
        // "./export" is.
        const bool namesFile = path.contains(QLatin1Char('/')) || path.contains(QLatin1Char('.'));
        if (!isURL && !isBundle && !isLook && !(namesFile && QFileInfo(absolute).isFile())) {
            return std::nullopt;
        }
        request.open.append(absolute);
    }
    // No arguments at all also arrive here, giving an empty request rather than nullopt.
    return request;
}

} // namespace vorlen
