#include "Services/Recorder/RecorderClock.h"

#include "Platform/Process/HostClock.h"

#include <QCoreApplication>
#include <QTimer>

#include <cmath>

namespace vorlen {
namespace {

class QtRecorderTimer final : public RecorderTimer {
public:
    QtRecorderTimer(double intervalSeconds, std::function<void()> tick) : timer_(new QTimer)
    {
        timer_->setTimerType(Qt::PreciseTimer);
        timer_->setInterval(int(std::lround(intervalSeconds * 1000.0)));
        QObject::connect(timer_, &QTimer::timeout, std::move(tick));
        timer_->start();
    }
    // The tick may drop its own timer: the QTimer goes once its signal has returned.
    ~QtRecorderTimer() override
    {
        timer_->stop();
        timer_->deleteLater();
    }
    QtRecorderTimer(const QtRecorderTimer&) = delete;
    QtRecorderTimer& operator=(const QtRecorderTimer&) = delete;

private:
    QTimer* timer_;
};

} // namespace

double SystemRecorderClock::now() const
{
    return hostTimeNow();
}

std::unique_ptr<RecorderTimer> SystemRecorderClock::startRepeating(double intervalSeconds, std::function<void()> tick)
{
    return std::make_unique<QtRecorderTimer>(intervalSeconds, std::move(tick));
}

void SystemRecorderClock::post(std::function<void()> work)
{
    QTimer::singleShot(0, QCoreApplication::instance(), std::move(work));
}

} // namespace vorlen
