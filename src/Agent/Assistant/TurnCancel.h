#pragma once

#include <QObject>

namespace vorlen {

// The cancellation of one assistant turn, shared by the turn and whoever may stop it. Requests in flight listen to
// `cancelled` and abort; loops look at isCancelled() before each step. Cancelling twice is harmless.
// Thread: main thread only.
class TurnCancel : public QObject {
    Q_OBJECT

public:
    bool isCancelled() const { return isCancelled_; }
    // Marks the turn cancelled and emits `cancelled` once, synchronously.
    void cancel()
    {
        if (!isCancelled_) {
            isCancelled_ = true;
            emit cancelled();
        }
    }

signals:
    void cancelled();

private:
    bool isCancelled_ = false;
};

} // namespace vorlen
