#pragma once

#include "Core/Settings/Prefs.h"
#include "Core/Settings/PrefsStore.h"
#include "Platform/Capture/PulseServerFixture.h"
#include "Platform/Capture/XServer.h"

#include <QApplication>
#include <QTemporaryDir>

#include <memory>

namespace vorlen {

// The recorder benchmarks' private desktop: an X server with a window manager, a PulseAudio daemon, the application
// on them, and preferences of their own (takes saved in a temporary folder, no countdown).
struct RecorderBenchDesktop {
    std::unique_ptr<test::XServer> server;
    std::unique_ptr<test::PulseServer> pulse;
    std::unique_ptr<QApplication> application;
    QTemporaryDir folder;

    // Empty when everything started; else why not.
    QString start(const test::XServer::Options& options)
    {
        QString why;
        server = test::XServer::start(options, &why);
        if (!server) {
            return why;
        }
        pulse = test::PulseServer::start(&why);
        if (!pulse) {
            return why;
        }
        qputenv("DISPLAY", server->display().toUtf8());
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("PULSE_SERVER", pulse->address().toUtf8());
        static int argc = 1;
        static char name[] = "vorlen_recorder_bench";
        static char* argv[] = {name, nullptr};
        application = std::make_unique<QApplication>(argc, argv);
        PrefsStore::standard().setFilePathForTesting(folder.filePath(QStringLiteral("preferences.json")));
        (void)Prefs::set(Prefs::outputFolder, folder.filePath(QStringLiteral("projects")));
        (void)Prefs::set(Prefs::startCountdown, std::int64_t(0));
        return {};
    }
};

} // namespace vorlen
