/*
 * Plants leftover export files, starts the real application on an X server of its own and polls
 * until the files are gone. The files must exist before the start, since the removal is part of
 * starting up. The application is not expected to end by itself, so the test kills it.
 */
#include "VorlenProcess.h"

#include "BuiltFile.h"
#include "Platform/Capture/XServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

namespace vorlen {
namespace {

// Exports an earlier run wrote for the clipboard or to share (in the cache, or in the runtime folder where earlier
// versions put them) are removed when the application starts; files beside them stay.
TEST(EngineStartTest, TheApplicationRemovesLeftoverPrivateExportsAtStart)
{
    VorlenProcess sealed;
    const auto write = [](const QString& path) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("movie");
        return path;
    };
    const QString cached = write(QDir(sealed.home()).filePath(QStringLiteral(".cache/vorlen/exports/Demo.mp4")));
    const QString old = write(sealed.path(QStringLiteral("runtime/vorlen/exports/Old.mp4")));
    // This file lies in the folder that holds exports, one level above the movies, so it shows
    // that the removal does not reach beyond exports.
    const QString beside = write(QDir(sealed.home()).filePath(QStringLiteral(".cache/vorlen/waveform.json")));

    QString why;
    const auto server = test::XServer::start({}, &why);
    if (!server) {
        GTEST_SKIP() << why.toStdString();
    }
    QProcess application;
    sealed.configure(application);
    // Read back after configure() so that the two display settings are added to the sealed
    // environment rather than replacing it.
    QProcessEnvironment environment = application.processEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), server->display());
    application.setProcessEnvironment(environment);
    application.start(builtFile(VORLEN_BINARY), {});
    ASSERT_TRUE(application.waitForStarted(30000));
    QElapsedTimer timer;
    timer.start();
    // Waiting ends when both files are gone, after 60 seconds, or as soon as the application
    // stops, so a crash at start does not cost the full minute.
    while ((QFileInfo::exists(cached) || QFileInfo::exists(old)) && timer.elapsed() < 60000 &&
           application.state() == QProcess::Running) {
        QThread::msleep(100);
    }
    EXPECT_FALSE(QFileInfo::exists(cached)) << application.readAllStandardError().toStdString();
    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_TRUE(QFileInfo::exists(beside));
    application.kill();
    application.waitForFinished(30000);
}

} // namespace
} // namespace vorlen
