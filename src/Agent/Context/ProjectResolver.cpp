#include "Agent/Context/ProjectResolver.h"

#include "Agent/Context/AgentEnvironment.h"
#include "Agent/Context/AgentHost.h"
#include "Core/Bundle/ProjectBundle.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <set>
#include <vector>

namespace vorlen {

namespace {

// Documents read while searching by title; the open projects come first among them.
constexpr std::size_t kMaxDocumentReads = 300;
constexpr int kMaxListedProjects = 12;
constexpr int kMaxListedMatches = 8;

bool isCurrentAlias(const QString& lowered)
{
    static const std::set<QString> aliases{
        QStringLiteral("current"),      QStringLiteral("this"),
        QStringLiteral("this project"), QStringLiteral("the project"),
        QStringLiteral("frontmost"),    QStringLiteral("active"),
        QStringLiteral("open"),         QStringLiteral("current project"),
    };
    return aliases.count(lowered) > 0;
}

bool looksLikePath(const QString& text)
{
    return text.contains(QLatin1Char('/')) || text.startsWith(QLatin1Char('~')) ||
           text.toLower().endsWith(QLatin1String(".vorlen")) || text.endsWith(QLatin1String("project.json"));
}

QString withoutTrailingSlashes(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    return path;
}

QString lastComponent(const QString& path)
{
    const QString trimmed = withoutTrailingSlashes(path);
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

// The last path component without its extension ("Demo" for ".../Demo.vorlen").
QString folderName(const QString& bundle)
{
    return QFileInfo(lastComponent(bundle)).completeBaseName();
}

bool holdsProjectFile(const QString& folder)
{
    return QFileInfo::exists(ProjectBundle::projectFilePath(folder));
}

// Open projects first, then the projects folder's bundles (newest first); canonical, each project once.
std::vector<QString> candidates(const AgentHost& host)
{
    std::vector<QString> result;
    std::set<QString> seen;
    const auto add = [&](const QString& bundle) {
        QString canonical = ProjectResolver::canonical(bundle);
        if (seen.insert(canonical).second) {
            result.push_back(std::move(canonical));
        }
    };
    for (const QString& bundle : host.openProjects()) {
        add(bundle);
    }
    for (const QString& bundle : ProjectBundle::list(AgentEnvironment::projectsFolder())) {
        add(bundle);
    }
    return result;
}

QString joinedFolderNames(const std::vector<QString>& bundles, int limit)
{
    QStringList names;
    for (const QString& bundle : bundles) {
        if (names.size() == limit) {
            break;
        }
        names.append(folderName(bundle));
    }
    return names.join(QStringLiteral(", "));
}

} // namespace

AgentResult<QString> ProjectResolver::resolve(const std::optional<QString>& argument, const AgentHost& host)
{
    const QString text = argument.value_or(QString()).trimmed();
    if (text.isEmpty() || isCurrentAlias(text.toLower())) {
        if (const std::optional<QString> frontmost = host.frontmostProject()) {
            return *frontmost;
        }
        const std::vector<QString> open = host.openProjects();
        if (!open.empty()) {
            return open.front();
        }
        const QString folder = AgentEnvironment::projectsFolder();
        const std::vector<QString> bundles = ProjectBundle::list(folder);
        if (!bundles.empty()) {
            return canonical(bundles.front());
        }
        return AgentError::notFound(QStringLiteral("No Vorlen projects found in %1. Pass project: "
                                                   "\"/path/to/Name.vorlen\" or create one with "
                                                   "create_project_from_video.")
                                        .arg(folder));
    }
    if (looksLikePath(text)) {
        return resolvePath(text);
    }
    return resolveName(text, host);
}

AgentResult<QString> ProjectResolver::resolvePath(const QString& text)
{
    QString path = absolute(text);
    if (lastComponent(path) == QLatin1String(ProjectBundle::projectFile)) {
        path = withoutTrailingSlashes(path);
        path.chop(QLatin1String(ProjectBundle::projectFile).size());
    }
    const QString bundle = canonical(path);
    const QFileInfo info(bundle);
    if (info.exists()) {
        if (info.isDir() && holdsProjectFile(bundle)) {
            return bundle;
        }
        return AgentError::notFound(
            QStringLiteral("%1 is not a Vorlen project (a .vorlen folder containing project.json).").arg(bundle));
    }
    const QString withExtension = bundle + QLatin1Char('.') + QLatin1String(ProjectBundle::fileExtension);
    if (holdsProjectFile(withExtension)) {
        return withExtension;
    }
    return AgentError::notFound(
        QStringLiteral("No Vorlen project at %1. Use list_projects to see available projects.").arg(bundle));
}

AgentResult<QString> ProjectResolver::resolveName(const QString& name, const AgentHost& host)
{
    const QString wanted = name.toLower();
    const std::vector<QString> bundles = candidates(host);

    for (const QString& bundle : bundles) {
        if (folderName(bundle).toLower() == wanted) {
            return bundle;
        }
    }
    for (std::size_t index = 0; index < bundles.size() && index < kMaxDocumentReads; ++index) {
        const Result<Project> document = ProjectBundle::load(bundles[index]);
        if (document && document->name.toLower() == wanted) {
            return bundles[index];
        }
    }
    std::vector<QString> matches;
    for (const QString& bundle : bundles) {
        if (folderName(bundle).toLower().contains(wanted)) {
            matches.push_back(bundle);
        }
    }
    if (matches.size() == 1) {
        return matches.front();
    }
    if (matches.empty()) {
        const QString available =
            bundles.empty() ? QStringLiteral("(none)") : joinedFolderNames(bundles, kMaxListedProjects);
        return AgentError::notFound(
            QStringLiteral("No project named \"%1\". Available: %2. Pass a .vorlen path to use a project elsewhere.")
                .arg(name, available));
    }
    return AgentError::notFound(QStringLiteral("\"%1\" matches several projects: %2. Pass the full path.")
                                    .arg(name, joinedFolderNames(matches, kMaxListedMatches)));
}

QString ProjectResolver::absolute(const QString& text)
{
    QString path = text;
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/"))) {
        path = QDir::homePath() + path.mid(1);
    }
    if (path.startsWith(QLatin1Char('/'))) {
        return path;
    }
    return QDir::currentPath() + QLatin1Char('/') + path;
}

QString ProjectResolver::canonical(const QString& path)
{
    const QString cleaned = QDir::cleanPath(absolute(path));
    // Links are resolved in the longest leading part that exists; the rest is kept as written.
    QString existing = cleaned;
    QStringList rest;
    while (true) {
        const QString resolved = QFileInfo(existing).canonicalFilePath();
        if (!resolved.isEmpty()) {
            return rest.isEmpty() ? resolved
                                  : QDir::cleanPath(resolved + QLatin1Char('/') + rest.join(QLatin1Char('/')));
        }
        if (existing == QLatin1String("/")) {
            return cleaned;
        }
        const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
        rest.prepend(existing.mid(slash + 1));
        existing = slash <= 0 ? QStringLiteral("/") : existing.left(slash);
    }
}

} // namespace vorlen
