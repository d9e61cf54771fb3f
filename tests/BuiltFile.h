#pragma once

#include <QDir>
#include <QFileInfo>
#include <QString>

namespace vorlen {

// A program or folder of the tree this test was built in, given relative to the test program's own folder (the
// build passes such paths as VORLEN_BINARY and the like). Relative paths keep each unit's compile command the same
// in every clone, so the compiler cache serves them all.
inline QString builtFile(const char* relativeToTestProgram)
{
    static const QString folder = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).path();
    return QDir::cleanPath(folder + QLatin1Char('/') + QString::fromUtf8(relativeToTestProgram));
}

} // namespace vorlen
