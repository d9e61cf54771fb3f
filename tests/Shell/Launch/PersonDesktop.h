#pragma once

#include "Platform/Capture/PulseServerFixture.h"
#include "Platform/Capture/XServer.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>

#include <sys/stat.h>

namespace vorlen::test {

// The environment the real program runs in for a person on `server`: its display over XCB, `home` made private
// and standing for the home, runtime and XDG folders, no agent socket from the outer session, and no leak report
// from the sanitizer of a program that is killed at the end.
inline QProcessEnvironment personEnvironment(const XServer& server, const QTemporaryDir& home)
{
    ::chmod(QFile::encodeName(home.path()).constData(), 0700);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), server.display());
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    environment.remove(QStringLiteral("VORLEN_AGENT_SOCKET"));
    return environment;
}

// xdotool on `server`, its output trimmed.
inline QString xdotool(const XServer& server, const QStringList& arguments)
{
    QString output;
    server.run(QStringLiteral("xdotool"), arguments, &output);
    return output.trimmed();
}

// A suite of a person's tests in the real program on one private X server with a window manager and one sound
// server, started for the suite; each test gets its own home (`home_`), the program's environment there
// (`environment_`) and the program's process (`app_`, killed after the test). The suite skips when xdotool, the X
// server or the sound server is missing. A test's SetUp() calls this one first and stops when it skipped.
template <class Suite> class PersonDesktopSuite : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
            skipReason_ = new QString(QStringLiteral("xdotool is missing (scripts/setup)"));
            return;
        }
        QString why;
        server_ = XServer::start({.windowManager = true}, &why).release();
        if (server_ == nullptr) {
            skipReason_ = new QString(why);
            return;
        }
        pulse_ = PulseServer::start(&why).release();
        if (pulse_ == nullptr) {
            skipReason_ = new QString(why);
        }
    }
    static void TearDownTestSuite()
    {
        delete pulse_;
        pulse_ = nullptr;
        delete server_;
        server_ = nullptr;
        delete skipReason_;
        skipReason_ = nullptr;
    }

    void SetUp() override
    {
        if (skipReason_ != nullptr) {
            GTEST_SKIP() << skipReason_->toStdString();
        }
        ASSERT_TRUE(home_.isValid());
        environment_ = personEnvironment(*server_, home_);
        environment_.insert(QStringLiteral("PULSE_SERVER"), pulse_->address());
        environment_.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    }

    void TearDown() override
    {
        if (app_.state() != QProcess::NotRunning) {
            app_.kill();
            app_.waitForFinished();
        }
    }

    QString xdotool(const QStringList& arguments) const { return vorlen::test::xdotool(*server_, arguments); }

    // What the screen shows now, as a person sees it.
    QImage screen() const
    {
        const QByteArray name = server_->display().toLocal8Bit();
        xcb_connection_t* connection = xcb_connect(name.constData(), nullptr);
        const xcb_screen_t* root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        xcb_get_image_reply_t* reply =
            xcb_get_image_reply(connection,
                                xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root->root, 0, 0,
                                              root->width_in_pixels, root->height_in_pixels, ~0u),
                                nullptr);
        QImage image;
        if (reply != nullptr) {
            image = QImage(xcb_get_image_data(reply), root->width_in_pixels, root->height_in_pixels,
                           root->width_in_pixels * 4, QImage::Format_RGB32)
                        .copy();
            std::free(reply);
        }
        xcb_disconnect(connection);
        return image;
    }

    static inline XServer* server_ = nullptr;
    static inline PulseServer* pulse_ = nullptr;
    static inline QString* skipReason_ = nullptr;
    QTemporaryDir home_;
    QProcessEnvironment environment_;
    QProcess app_;
};

} // namespace vorlen::test
