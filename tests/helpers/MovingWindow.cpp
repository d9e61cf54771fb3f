// A full-screen window whose picture keeps changing, for screen capture tests on compositors that send frames only
// when the screen changes: green (#108020) with a red top-left quarter and a white square crossing the bottom half,
// one step every N milliseconds (the first argument, fractions allowed: 16.667 paints 60 steps a second; 16 unless
// given), and a clock of the steps since it started along the bottom edge (MovingWindowClock.h). Each step is
// painted once, as its time comes; the step is the time's, not a count of paints: a paint that comes late skips
// steps, which a capture then sees as a gap of the window's own. Its first line on the standard output says when
// the clock started, in milliseconds of the host's monotonic clock: "clock started at MS". With a second argument,
// a file, it appends to it a line for each step it paints: the step and when, in seconds of that clock ("STEP
// SECONDS"). A step the window kept on screen two steps long or more repeats in any capture at its rate: the
// window's own repeat, not the capture's.

#include "MovingWindowClock.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace {

class MovingWindow final : public QRasterWindow {
public:
    MovingWindow(double stepMilliseconds, std::FILE* paints) : stepNanoseconds_(stepMilliseconds * 1e6), paints_(paints)
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            // A timer that fires early paints nothing: each picture is a new step.
            if (const int step = int(double(clock_.nsecsElapsed()) / stepNanoseconds_); step != step_) {
                step_ = step;
                // Only the bottom quarter changes (the square and the clock): a paint small enough to keep its pace
                // on a busy machine.
                update(QRect(0, height() * 3 / 4, width(), height() - height() * 3 / 4));
            }
            scheduleNextStep();
        });
        clock_.start();
        scheduleNextStep();
    }

    qint64 clockStartMilliseconds() const { return clock_.msecsSinceReference(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (paints_ != nullptr) {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            std::fprintf(paints_, "%d %.6f\n", step_, double(now.tv_sec) + double(now.tv_nsec) / 1e9);
            std::fflush(paints_);
        }
        QPainter painter(this);
        painter.fillRect(QRect(0, 0, width(), height()), QColor(0x10, 0x80, 0x20));
        painter.fillRect(QRect(0, 0, width() / 2, height() / 2), QColor(0xff, 0, 0));
        const int side = std::max(8, height() / 10);
        const int x = (step_ * 8) % std::max(1, width() - side);
        painter.fillRect(QRect(x, height() * 3 / 4, side, side), Qt::white);
        vorlen::test::movingclock::paint(painter, size(), step_);
    }

private:
    // The timer counts whole milliseconds: it is set for the next step's time each time, rounded up.
    void scheduleNextStep()
    {
        const double next = (std::floor(double(clock_.nsecsElapsed()) / stepNanoseconds_) + 1) * stepNanoseconds_;
        timer_.start(int(std::ceil((next - double(clock_.nsecsElapsed())) / 1e6)));
    }

    double stepNanoseconds_;
    QElapsedTimer clock_;
    QTimer timer_;
    int step_ = 0;
    std::FILE* paints_;
};

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("vorlen-moving-window"));
    const double stepMilliseconds = argc > 1 ? std::max(1.0, QString::fromLocal8Bit(argv[1]).toDouble()) : 16.0;
    std::FILE* paints = argc > 2 ? std::fopen(argv[2], "a") : nullptr;
    MovingWindow window(stepMilliseconds, paints);
    window.setTitle(QStringLiteral("vorlen-moving-window"));
    std::printf("clock started at %lld\n", static_cast<long long>(window.clockStartMilliseconds()));
    std::fflush(stdout);
    window.showFullScreen();
    return QGuiApplication::exec();
}
