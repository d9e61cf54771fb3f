#include "VorlenProcess.h"

#include "BuiltFile.h"
#include "Platform/Capture/X11DesktopInfo.h"
#include "Platform/Capture/X11DisplayModes.h"
#include "Platform/Capture/XServer.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vorlen {
namespace {

// Where the X server shows the window named exactly `name`; absent while there is none.
std::optional<QRect> windowNamed(const test::XServer& server, const QString& name)
{
    QString found;
    if (!server.run(QStringLiteral("xdotool"),
                    {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                     QStringLiteral("^%1$").arg(name)},
                    &found) ||
        found.trimmed().isEmpty()) {
        return std::nullopt;
    }
    QString shell;
    const QString window = found.trimmed().split(QLatin1Char('\n')).front();
    if (!server.run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window},
                    &shell)) {
        return std::nullopt;
    }
    QRect rect;
    for (const QString& line : shell.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString value = line.section(QLatin1Char('='), 1);
        if (line.startsWith(QLatin1String("X="))) {
            rect.moveLeft(value.toInt());
        } else if (line.startsWith(QLatin1String("Y="))) {
            rect.moveTop(value.toInt());
        } else if (line.startsWith(QLatin1String("WIDTH="))) {
            rect.setWidth(value.toInt());
        } else if (line.startsWith(QLatin1String("HEIGHT="))) {
            rect.setHeight(value.toInt());
        }
    }
    return rect;
}

// The application on an X server whose display switches to a smaller mode: the recording toolbar, placed at the
// bottom of the large screen, is placed again on the smaller one instead of staying where the old layout had it,
// below the new bottom edge.
TEST(RecorderChromeAppTest, TheToolbarIsPlacedAgainWhenTheScreenShrinks)
{
    QString why;
    test::XServer::Options options;
    options.width = 1600;
    options.height = 1200;
    options.nested = true;
    const auto server = test::XServer::start(options, &why);
    if (!server) {
        GTEST_SKIP() << why.toStdString();
    }
    Result<std::unique_ptr<X11DesktopInfo>> desktop = X11DesktopInfo::open(server->display());
    ASSERT_TRUE(desktop);
    const std::uint32_t displayID = (*desktop)->screens().front().displayID;
    Result<std::unique_ptr<X11DisplayModes>> modes = X11DisplayModes::open(server->display());
    ASSERT_TRUE(modes);
    const std::vector<DisplayMode> all = (*modes)->modes(displayID);
    const auto smaller = std::find_if(all.begin(), all.end(),
                                      [](const DisplayMode& mode) { return mode.width == 1280 && mode.height == 960; });
    ASSERT_NE(smaller, all.end()) << "Xephyr offers 1280 x 960";

    VorlenProcess sealed;
    QProcess application;
    sealed.configure(application);
    QProcessEnvironment environment = application.processEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), server->display());
    application.setProcessEnvironment(environment);
    application.start(builtFile(VORLEN_BINARY), {});
    ASSERT_TRUE(application.waitForStarted(30000));

    const QString toolbar = QStringLiteral("Recording toolbar");
    std::optional<QRect> placed;
    EXPECT_TRUE(test::waitUntil(
        [&] {
            placed = windowNamed(*server, toolbar);
            return placed.has_value();
        },
        std::chrono::milliseconds(60000)))
        << application.readAllStandardError().toStdString();
    if (placed) {
        EXPECT_GT(placed->bottom(), 960) << "the toolbar sits at the bottom of the 1200-pixel screen";
        ASSERT_TRUE((*modes)->apply(displayID, smaller->id));
        EXPECT_TRUE(test::waitUntil([&] {
            placed = windowNamed(*server, toolbar);
            return placed && placed->bottom() < 960 && placed->top() >= 0;
        })) << (placed ? placed->bottom() : -1);
    }
    application.kill();
    application.waitForFinished(30000);
}

} // namespace
} // namespace vorlen
