#include "Agent/Framework/CallProgress.h"

#include "Agent/Framework/ProgressThrottle.h"

#include <QCoreApplication>

#include <atomic>
#include <limits>

namespace vorlen {

struct CallProgress::Gate {
    ToolCall::Progress progress;
    QString message;
    ProgressThrottle throttle;
    std::atomic<bool> open{true};
    // Main thread only. Reports from several threads may be queued out of order; a late lower one is dropped.
    double delivered = -std::numeric_limits<double>::infinity();
};

CallProgress::CallProgress(ToolCall::Progress progress, QString message) : gate_(std::make_shared<Gate>())
{
    gate_->progress = std::move(progress);
    gate_->message = std::move(message);
}

CallProgress::~CallProgress()
{
    gate_->open.store(false, std::memory_order_release);
}

std::function<void(double fraction)> CallProgress::reporter() const
{
    return [gate = gate_](double fraction) {
        QCoreApplication* application = QCoreApplication::instance();
        if (!application || !gate->open.load(std::memory_order_acquire) || !gate->throttle.shouldReport(fraction)) {
            return;
        }
        QMetaObject::invokeMethod(
            application,
            [gate, fraction] {
                if (!gate->open.load(std::memory_order_acquire) || !(fraction > gate->delivered)) {
                    return;
                }
                gate->delivered = fraction;
                if (gate->progress) {
                    gate->progress(fraction, gate->message);
                }
            },
            Qt::QueuedConnection);
    };
}

} // namespace vorlen
