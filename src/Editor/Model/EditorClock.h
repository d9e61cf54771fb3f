#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <map>

class QTimer;

namespace vorlen {

// Time and one-shot timers for the editor model: the status message's clearing, autosave, the reload delay and
// edit coalescing all read it, so tests can put two edits exactly 0.9 s or 1.0 s apart.
// Thread: main thread only; actions run on the main thread.
class EditorClock {
public:
    using TimerID = std::uint64_t;

    virtual ~EditorClock() = default;

    // Seconds on a monotonic clock; only differences mean anything.
    virtual double now() const = 0;
    // Runs `action` once, `seconds` from now (0 or less: on the next turn of the event loop, never inside this
    // call). Returns an id for cancel(); ids are never reused.
    virtual TimerID after(double seconds, std::function<void()> action) = 0;
    // The action of `id` will not run; an id that ran or was cancelled is ignored.
    virtual void cancel(TimerID id) = 0;
};

// The clock of the running application: CLOCK_MONOTONIC and Qt's precise timers. Destroying it drops every
// pending action.
class SystemEditorClock final : public QObject, public EditorClock {
    Q_OBJECT

public:
    SystemEditorClock();
    ~SystemEditorClock() override;

    double now() const override;
    TimerID after(double seconds, std::function<void()> action) override;
    void cancel(TimerID id) override;

private:
    TimerID nextID_ = 1;
    std::map<TimerID, QTimer*> timers_;
};

} // namespace vorlen
