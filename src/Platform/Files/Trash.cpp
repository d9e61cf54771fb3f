#include "Platform/Files/Trash.h"

#include <QFile>
#include <QFileInfo>

namespace vorlen {

Result<QString> moveToTrash(const QString& path)
{
    if (!QFileInfo::exists(path)) {
        return Error::make(Error::Code::notFound, QStringLiteral("%1 does not exist.").arg(quotedForMessage(path)));
    }
    QString trashed;
    if (!QFile::moveToTrash(path, &trashed)) {
        return Error::make(Error::Code::io,
                           QStringLiteral("%1 could not be moved to the Trash.").arg(quotedForMessage(path)));
    }
    return trashed;
}

} // namespace vorlen
