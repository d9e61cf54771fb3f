#include "Agent/Framework/CallProgress.h"

#include "Agent/Framework/ProgressThrottle.h"

#include <QCoreApplication>

#include <atomic>
#include <limits>
#include <optional>

namespace vorlen {

struct CallProgress::Gate {
    ToolCall::Progress progress;
    QString message;
    std::atomic<bool> open{true};
    // The highest percent sent so far; each percent is sent by the one thread that raises it here.
    std::atomic<int> sent{std::numeric_limits<int>::min()};
    // Main thread only. Reports of several threads may be queued out of order; a late lower one is dropped.
    int delivered = std::numeric_limits<int>::min();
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
        const std::optional<int> percent = ProgressThrottle::percentOf(fraction);
        if (!application || !percent || !gate->open.load(std::memory_order_acquire)) {
            return;
        }
        int highest = gate->sent.load(std::memory_order_relaxed);
        do {
            if (*percent <= highest) {
                return;
            }
        } while (!gate->sent.compare_exchange_weak(highest, *percent, std::memory_order_relaxed));
        QMetaObject::invokeMethod(
            application,
            [gate, fraction, percent = *percent] {
                if (!gate->open.load(std::memory_order_acquire) || percent <= gate->delivered) {
                    return;
                }
                gate->delivered = percent;
                if (gate->progress) {
                    gate->progress(fraction, gate->message);
                }
            },
            Qt::QueuedConnection);
    };
}

} // namespace vorlen
