#include "Base/Error.h"

#include <QDir>

namespace vorlen {

QString quotedForMessage(const QString& name)
{
    return QStringLiteral("\u201C%1\u201D").arg(QDir::toNativeSeparators(name));
}

} // namespace vorlen
