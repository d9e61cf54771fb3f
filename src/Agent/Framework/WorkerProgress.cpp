/*
 * Carries a worker's fractions to the main thread through a shared gate that each reporter holds,
 * so a report queued before destruction still finds its state alive.
 */
#include "Agent/Framework/WorkerProgress.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace vorlen {

WorkerProgress::WorkerProgress(ToolCall::Progress progress, QString message) : gate_(std::make_shared<Gate>())
{
    gate_->progress = std::move(progress);
    gate_->message = std::move(message);
}

WorkerProgress::~WorkerProgress()
{
    gate_->open.store(false, std::memory_order_release);
    cancel_->store(true, std::memory_order_relaxed);
}

std::function<void(double)> WorkerProgress::reporter() const
{
    return [gate = gate_](double fraction) {
        QCoreApplication* application = QCoreApplication::instance();
        if (!application || !gate->open.load(std::memory_order_acquire) || !gate->throttle.shouldReport(fraction)) {
            return;
        }
        QMetaObject::invokeMethod(
            application,
            [gate, fraction] {
                // The gate is tested again on delivery, because the object may have been dropped
                // while the call sat in the event queue.
                if (gate->open.load(std::memory_order_acquire) && gate->progress) {
                    gate->progress(fraction, gate->message);
                }
            },
            Qt::QueuedConnection);
    };
}

} // namespace vorlen
