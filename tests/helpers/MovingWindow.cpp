// A full-screen window whose picture keeps changing, for screen capture tests on compositors that send frames only
// when the screen changes: green (#108020) with a red top-left quarter and a white square crossing the bottom half,
// one step every N milliseconds (the first argument; 16 unless given), and a clock of the steps since it started
// along the bottom edge (MovingWindowClock.h). The step is the time's, not a count of paints: a paint that comes
// late skips steps, which a capture then sees as a gap of the window's own. Its first line on the standard output
// says when the clock started, in milliseconds of the host's monotonic clock: "clock started at MS".

#include "MovingWindowClock.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

class MovingWindow final : public QRasterWindow {
public:
    explicit MovingWindow(int stepMilliseconds) : stepMilliseconds_(stepMilliseconds)
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(stepMilliseconds);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            step_ = int(clock_.elapsed() / stepMilliseconds_);
            update();
        });
        clock_.start();
        timer_.start();
    }

    qint64 clockStartMilliseconds() const { return clock_.msecsSinceReference(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(0, 0, width(), height()), QColor(0x10, 0x80, 0x20));
        painter.fillRect(QRect(0, 0, width() / 2, height() / 2), QColor(0xff, 0, 0));
        const int side = std::max(8, height() / 10);
        const int x = (step_ * 8) % std::max(1, width() - side);
        painter.fillRect(QRect(x, height() * 3 / 4, side, side), Qt::white);
        vorlen::test::movingclock::paint(painter, size(), step_);
    }

private:
    int stepMilliseconds_;
    QElapsedTimer clock_;
    QTimer timer_;
    int step_ = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("vorlen-moving-window"));
    const int stepMilliseconds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 16;
    MovingWindow window(stepMilliseconds);
    window.setTitle(QStringLiteral("vorlen-moving-window"));
    std::printf("clock started at %lld\n", static_cast<long long>(window.clockStartMilliseconds()));
    std::fflush(stdout);
    window.showFullScreen();
    return QGuiApplication::exec();
}
