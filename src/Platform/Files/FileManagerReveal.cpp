#include "Platform/Files/FileManagerReveal.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace vorlen {

namespace {

// True when a file manager answered FileManager1's `method` for `path`.
bool askFileManager(const QString& method, const QString& path)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"), method);
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    return bus.call(call, QDBus::Block, 1000).type() == QDBusMessage::ReplyMessage;
}

void openWithXdgOpen(const QString& folder, QObject* context, std::function<void(const QString& reason)> failed)
{
    // xdg-open reports whether it found a program for folders only through its exit status.
    auto* opener = new QProcess(context);
    QObject::connect(opener, &QProcess::errorOccurred, opener, [opener, failed](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) {
            return;
        }
        opener->deleteLater();
        failed(QStringLiteral("No file manager answered, and xdg-open could not be started (%1).")
                   .arg(opener->errorString()));
    });
    QObject::connect(opener, &QProcess::finished, opener, [opener, failed](int exitCode, QProcess::ExitStatus status) {
        opener->deleteLater();
        if (status == QProcess::NormalExit && exitCode == 0) {
            return;
        }
        failed(QStringLiteral("No file manager answered, and xdg-open could not open the folder "
                              "(it exited with status %1).")
                   .arg(exitCode));
    });
    opener->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->start(QStringLiteral("xdg-open"), {folder});
}

} // namespace

void revealInFileManager(const QString& path, QObject* context, std::function<void(const QString& reason)> failed)
{
    const QFileInfo info(path);
    if (askFileManager(QStringLiteral("ShowItems"), info.absoluteFilePath())) {
        return;
    }
    openWithXdgOpen(info.absolutePath(), context, std::move(failed));
}

bool fileManagerAnswers()
{
    static const bool answers = [] {
        const QString name = QStringLiteral("org.freedesktop.FileManager1");
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (bus.isConnected() && bus.interface() != nullptr) {
            if (bus.interface()->isServiceRegistered(name).value()) {
                return true;
            }
            const QDBusReply<QStringList> activatable = bus.interface()->call(QStringLiteral("ListActivatableNames"));
            if (activatable.isValid() && activatable.value().contains(name)) {
                return true;
            }
        }
        QProcess query;
        query.setStandardErrorFile(QProcess::nullDevice());
        query.start(QStringLiteral("xdg-mime"),
                    {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("inode/directory")});
        if (!query.waitForFinished(3000)) {
            query.kill();
            query.waitForFinished();
            return false;
        }
        return query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0 &&
               !query.readAllStandardOutput().trimmed().isEmpty();
    }();
    return answers;
}

void openFolderInFileManager(const QString& folder, QObject* context, std::function<void(const QString& reason)> failed)
{
    const QString path = QFileInfo(folder).absoluteFilePath();
    if (askFileManager(QStringLiteral("ShowFolders"), path)) {
        return;
    }
    openWithXdgOpen(path, context, std::move(failed));
}

} // namespace vorlen
