#include "BuiltFile.h"
#include "Platform/Capture/PulseServerFixture.h"
#include "Platform/Capture/XServer.h"
#include "Shell/Launch/PersonDesktop.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <optional>

namespace vorlen {
namespace {

using test::PulseServer;
using test::XServer;

// A person scroll-capturing a long page in the real program: the hot key, an area dragged over a window that
// scrolls, the wheel turned slowly, Done; the saved screenshot must be the page as far as it was scrolled. On a
// private X server with a window manager; pointer, wheel and keys from xdotool.
class ScrollCaptureAsAPersonTest : public testing::Test {
protected:
    void SetUp() override
    {
        QString why;
        server_ = XServer::start({.windowManager = true}, &why);
        if (!server_)
            GTEST_SKIP() << why.toStdString();
        pulse_ = PulseServer::start(&why);
        if (!pulse_)
            GTEST_SKIP() << why.toStdString();
        ASSERT_TRUE(home_.isValid());
        environment_ = test::personEnvironment(*server_, home_);
        environment_.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        environment_.insert(QStringLiteral("PULSE_SERVER"), pulse_->address());
        QDir().mkpath(home_.filePath(QStringLiteral("config/vorlen")));
        QFile preferences(home_.filePath(QStringLiteral("config/vorlen/preferences.json")));
        ASSERT_TRUE(preferences.open(QIODevice::WriteOnly));
        preferences.write(QStringLiteral(R"({"shortcut.global.scrollCapture": "opt+cmd+9",
            "screenshots.copy": false, "screenshots.folder": "%1"})")
                              .arg(shotsFolder())
                              .toUtf8());
    }
    void TearDown() override
    {
        for (QProcess* process : {&app_, &page_}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished();
            }
        }
    }

    QString shotsFolder() const { return home_.filePath(QStringLiteral("shots")); }
    QString xdotool(const QStringList& arguments) const { return test::xdotool(*server_, arguments); }
    std::optional<QRect> windowNamed(const QString& title) const
    {
        const QString found = xdotool({"search", "--onlyvisible", "--name", "^" + title + "$"});
        if (found.isEmpty())
            return std::nullopt;
        const QString geometry = xdotool({"getwindowgeometry", "--shell", found.split(QLatin1Char('\n')).first()});
        const auto field = [&](const QString& name) {
            const QRegularExpressionMatch match =
                QRegularExpression(QStringLiteral("^%1=(-?\\d+)$").arg(name), QRegularExpression::MultilineOption)
                    .match(geometry);
            return match.hasMatch() ? match.captured(1).toInt() : 0;
        };
        return QRect(field(QStringLiteral("X")), field(QStringLiteral("Y")), field(QStringLiteral("WIDTH")),
                     field(QStringLiteral("HEIGHT")));
    }
    std::optional<QRect> waitForWindow(const QString& title, int seconds = 30) const
    {
        std::optional<QRect> found;
        test::waitUntil([&] { return (found = windowNamed(title)).has_value(); }, std::chrono::seconds(seconds));
        return found;
    }
    void moveTo(const QPoint& point) const
    {
        xdotool({"mousemove", QString::number(point.x()), QString::number(point.y())});
        QThread::msleep(100);
    }

    std::unique_ptr<XServer> server_;
    std::unique_ptr<PulseServer> pulse_;
    QTemporaryDir home_;
    QProcessEnvironment environment_;
    QProcess app_;
    QProcess page_;
};

TEST_F(ScrollCaptureAsAPersonTest, WheelScrolledPageIsJoinedIntoOneTallShot)
{
    const QString pagePath = home_.filePath(QStringLiteral("page.png"));
    page_.setProcessEnvironment(environment_);
    page_.start(builtFile(VORLEN_SCROLL_PAGE_WINDOW), {pagePath});
    const std::optional<QRect> window = waitForWindow(QStringLiteral("Long page"));
    ASSERT_TRUE(window) << "the page window did not show";
    const QImage page(pagePath);
    ASSERT_EQ(page.size(), QSize(600, 4000));

    app_.setProcessEnvironment(environment_);
    app_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app_.start(builtFile(VORLEN_BINARY), {});
    ASSERT_TRUE(app_.waitForStarted());
    ASSERT_TRUE(waitForWindow(QStringLiteral("Recording toolbar"), 60)) << "no toolbar";

    // An area of 400 × 300 well inside the page, away from every edge it could snap to.
    const QPoint from = window->topLeft() + QPoint(60, 60);
    const QPoint to = from + QPoint(400, 300);
    xdotool({"key", "ctrl+alt+9"});
    ASSERT_TRUE(waitForWindow(QStringLiteral("Picker on .*"), 15)) << "the hot key opened no picker";
    QThread::msleep(300);
    moveTo(from);
    xdotool({"mousedown", "1"});
    for (int step = 1; step <= 4; ++step)
        moveTo(from + (to - from) * step / 4);
    xdotool({"mouseup", "1"});
    QThread::msleep(300);
    xdotool({"key", "Return"});
    const std::optional<QRect> bar = waitForWindow(QStringLiteral("Scroll capture"), 15);
    ASSERT_TRUE(bar) << "no scroll capture bar";
    EXPECT_GT(bar->top(), to.y()) << "the bar sits below the area, outside what is captured";

    // Ten slow wheel steps of 60 rows each.
    moveTo((from + to) / 2);
    for (int step = 0; step < 10; ++step) {
        xdotool({"click", "5"});
        QThread::msleep(700);
    }
    const QString folder = qEnvironmentVariable("VORLEN_SHOTS_SHOTS");
    if (!folder.isEmpty()) {
        QProcess::execute(QStringLiteral("ffmpeg"),
                          {"-loglevel", "error", "-y", "-f", "x11grab", "-i", server_->display(), "-frames:v", "1",
                           QDir(folder).filePath("scroll-session.png")});
    }
    moveTo(bar->topLeft() + QPoint(24 + 360 - 14 - 25, 50));
    xdotool({"click", "1"});

    ASSERT_TRUE(test::waitUntil([&] { return !QDir(shotsFolder()).entryList(QDir::Files).isEmpty(); },
                                std::chrono::seconds(20)))
        << "no screenshot was saved";
    const QString name = QDir(shotsFolder()).entryList(QDir::Files).first();
    const QImage shot = QImage(QDir(shotsFolder()).filePath(name)).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shot.width(), 400);
    EXPECT_EQ(shot.height(), 300 + 600);
    // Where the area's first row lies on the page: the window manager's frame and the picker's snapping may have
    // moved it by a few points.
    std::optional<QPoint> origin;
    for (int dy = -40; dy <= 40 && !origin; ++dy)
        for (int dx = -40; dx <= 40 && !origin; ++dx) {
            const QPoint at(60 + dx, 60 + dy);
            // The page's bands are 6 rows high: a match of 24 rows pins the row.
            if (page.copy(QRect(at, QSize(400, 24))) == shot.copy(0, 0, 400, 24))
                origin = at;
        }
    if (!qEnvironmentVariableIsEmpty("VORLEN_SHOTS_SHOTS"))
        shot.save(QDir(qEnvironmentVariable("VORLEN_SHOTS_SHOTS")).filePath(QStringLiteral("scroll-shot.png")));
    ASSERT_TRUE(origin) << "the shot's first row is not on the page";
    int differing = 0;
    for (int y = 0; y < shot.height(); ++y)
        differing += page.copy(QRect(*origin + QPoint(0, y), QSize(400, 1))) != shot.copy(0, y, 400, 1);
    EXPECT_EQ(differing, 0) << "rows of the shot that are not the page's rows in order";
}

} // namespace
} // namespace vorlen
