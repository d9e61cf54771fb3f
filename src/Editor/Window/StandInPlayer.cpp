#include "Editor/Window/StandInPlayer.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace vorlen {

StandInPlayer::StandInPlayer()
{
    ticker_.setInterval(33);
    ticker_.setTimerType(Qt::PreciseTimer);
    connect(&ticker_, &QTimer::timeout, this, &StandInPlayer::tick);
}

double StandInPlayer::end() const
{
    return item_.composition ? item_.composition->durationSeconds() : 0.0;
}

double StandInPlayer::now() const
{
    if (status_ != Status::playing) {
        return anchorSeconds_;
    }
    return std::min(anchorSeconds_ + sinceAnchor_.nsecsElapsed() / 1e9 * rate_, end());
}

void StandInPlayer::replaceCurrentItem(Item item)
{
    pause();
    item_ = std::move(item);
    anchorSeconds_ = std::min(anchorSeconds_, end());
}

void StandInPlayer::playImmediately(float rate)
{
    if (!item_.composition || rate <= 0) {
        return;
    }
    anchorSeconds_ = now();
    sinceAnchor_.start();
    rate_ = rate;
    setStatus(Status::playing);
    ticker_.start();
    reportTimeLater(anchorSeconds_);
}

void StandInPlayer::pause()
{
    if (status_ == Status::paused) {
        return;
    }
    anchorSeconds_ = now();
    ticker_.stop();
    setStatus(Status::paused);
    reportTimeLater(anchorSeconds_);
}

void StandInPlayer::setRate(float rate)
{
    if (rate <= 0) {
        pause();
        return;
    }
    anchorSeconds_ = now();
    sinceAnchor_.start();
    rate_ = rate;
}

void StandInPlayer::seek(double seconds, double, std::function<void(bool finished)> completion)
{
    if (!item_.composition) {
        return;
    }
    // Whole 1/600 s, as the real player seeks.
    anchorSeconds_ = std::clamp(std::round(seconds * 600.0) / 600.0, 0.0, end());
    sinceAnchor_.start();
    reportTimeLater(anchorSeconds_);
    if (completion) {
        QTimer::singleShot(0, this, [completion = std::move(completion)] { completion(true); });
    }
}

void StandInPlayer::setObservers(std::function<void(double seconds)> periodic, std::function<void(Status)> status)
{
    periodic_ = std::move(periodic);
    statusObserver_ = std::move(status);
    if (statusObserver_) {
        statusObserver_(status_);
    }
}

void StandInPlayer::tick()
{
    const double seconds = now();
    if (periodic_) {
        periodic_(seconds);
    }
    if (seconds >= end()) {
        pause();
    }
}

void StandInPlayer::reportTimeLater(double seconds)
{
    QPointer<StandInPlayer> self(this);
    QTimer::singleShot(0, this, [self, seconds] {
        if (self && self->periodic_) {
            self->periodic_(seconds);
        }
    });
}

void StandInPlayer::setStatus(Status status)
{
    if (status_ == status) {
        return;
    }
    status_ = status;
    if (statusObserver_) {
        // Never inside the call that caused it.
        QPointer<StandInPlayer> self(this);
        QTimer::singleShot(0, this, [self, status] {
            if (self && self->statusObserver_ && self->status_ == status) {
                self->statusObserver_(status);
            }
        });
    }
}

} // namespace vorlen
