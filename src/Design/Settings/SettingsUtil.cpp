#include "Design/Settings/SettingsUtil.h"

#include "Platform/Files/FolderSize.h"
#include "Platform/Text/LanguageNames.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QUrl>

namespace vorlen {

QString SettingsUtil::languageName(const QString& identifier, bool isShort)
{
    if (isShort) {
        const QString code = LanguageNames::languageCode(identifier);
        return LanguageNames::languageName(code.isEmpty() ? identifier : code).value_or(identifier);
    }
    return LanguageNames::localeName(identifier).value_or(identifier);
}

void SettingsUtil::open(const QString& link)
{
    const QUrl url(link, QUrl::StrictMode);
    if (link.trimmed().isEmpty() || !url.isValid()) {
        return;
    }
    QDesktopServices::openUrl(url);
}

std::optional<QString> SettingsUtil::chooseFolder(const QString& startingAt, const QString& prompt)
{
    QFileDialog dialog(nullptr);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::Accept, prompt);
    dialog.setDirectory(expandTilde(startingAt));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return abbreviateTilde(dialog.selectedFiles().first());
}

QString SettingsUtil::versionText(const QString& shortVersion, const QString& build)
{
    if (shortVersion.isEmpty()) {
        return QStringLiteral("1.0 (dev)");
    }
    return build.isEmpty() ? shortVersion : QStringLiteral("%1 (%2)").arg(shortVersion, build);
}

QString SettingsUtil::appVersion()
{
    return versionText(QStringLiteral(VORLEN_VERSION), QStringLiteral(VORLEN_BUILD_NUMBER));
}

std::int64_t SettingsUtil::folderSize(const QString& folder)
{
    return allocatedFolderBytes(expandTilde(folder));
}

QString SettingsUtil::abbreviateTilde(const QString& path)
{
    const QString home = QDir::cleanPath(QDir::homePath());
    const QString cleaned = QDir::cleanPath(path);
    if (cleaned == home) {
        return QStringLiteral("~");
    }
    if (cleaned.startsWith(home + QLatin1Char('/'))) {
        return QLatin1Char('~') + cleaned.mid(home.size());
    }
    return path;
}

QString SettingsUtil::expandTilde(const QString& path)
{
    if (path == QLatin1String("~")) {
        return QDir::homePath();
    }
    if (path.startsWith(QLatin1String("~/"))) {
        return QDir::homePath() + path.mid(1);
    }
    return path;
}

} // namespace vorlen
