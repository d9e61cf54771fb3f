#pragma once

// Source files for the import tests, written on the spot with the media fixtures.

#include "Base/Error.h"
#include "Platform/MediaFixtures.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <string>

namespace vorlen {

// The error as a failure message shows it: "message [detail]".
inline std::string text(const Error& error)
{
    return (error.message + QStringLiteral(" [") + error.detail + QLatin1Char(']')).toStdString();
}

// Writes the movie under `fileName` in `folder`; the fixture picks the container by the extension of `writtenAs`
// (default: the file's own), and the file is then renamed, for names whose extension says nothing.
inline QString writeMovie(const QString& folder, const QString& fileName, const fixtures::MovieSpec& spec,
                          const QString& writtenAs = QString())
{
    const QString path = QDir(folder).filePath(fileName);
    const QString first = writtenAs.isEmpty() ? path : QDir(folder).filePath(writtenAs);
    const Result<void> written = fixtures::writeTestMovie(first, spec);
    EXPECT_TRUE(written.has_value()) << (written ? std::string() : text(written.error()));
    if (first != path) {
        EXPECT_TRUE(QFile::rename(first, path));
    }
    return path;
}

} // namespace vorlen
