#include "Editor/Model/EditorClock.h"

#include "Platform/Process/HostClock.h"

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vorlen {

SystemEditorClock::SystemEditorClock() = default;

SystemEditorClock::~SystemEditorClock() = default;

double SystemEditorClock::now() const
{
    return hostTimeNow();
}

EditorClock::TimerID SystemEditorClock::after(double seconds, std::function<void()> action)
{
    const TimerID id = nextID_++;
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    const double milliseconds = std::isfinite(seconds) ? std::clamp(seconds * 1000.0, 0.0, 2.0e9) : 0.0;
    timer->setInterval(static_cast<int>(std::lround(milliseconds)));
    connect(timer, &QTimer::timeout, this, [this, id, action = std::move(action)] {
        cancel(id);
        action();
    });
    timers_.emplace(id, timer);
    timer->start();
    return id;
}

void SystemEditorClock::cancel(TimerID id)
{
    const auto found = timers_.find(id);
    if (found == timers_.end()) {
        return;
    }
    found->second->stop();
    found->second->deleteLater();
    timers_.erase(found);
}

} // namespace vorlen
