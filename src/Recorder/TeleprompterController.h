#pragma once

#include "Services/Recorder/TeleprompterModel.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

namespace vorlen {

class TeleprompterPanel;

// The teleprompter: a floating script panel that scrolls the script past a reading line while the person reads
// during a take. The panel is a small window on top of the others, made on the first show and kept; it is entered
// in the capture exclusions while shown (the X server's picture still holds it: the toolbar says so).
//
//   never shown ──show()──▶ shown (panel visible, 30 Hz timer, excluded) ──close() / its close button──▶ closed
//                                 ▲──────────────────────────show()──────────────────────────────────────┘
//
// Thread: main thread only; needs a QApplication.
class TeleprompterController final : public QObject {
    Q_OBJECT
public:
    TeleprompterController();
    ~TeleprompterController() override;

    TeleprompterModel& model() { return model_; }
    // Null before the first show.
    TeleprompterPanel* panel() const { return panel_.get(); }
    bool isShown() const;
    bool isTimerRunning() const { return timer_.isActive(); }

    // Shows the panel in front without activating it (placing it on the first show) and starts the scroll timer
    // unless it runs. Again while shown: only brings it to the front.
    void show();
    // Stops playback and the timer, leaves the exclusions and hides the panel; script and offset stay.
    void close();
    // The global toggle: close() while shown, else show().
    void toggle();

    // After show() and close(), the window's close button included.
    std::function<void()> onShownChanged;

private:
    TeleprompterModel model_;
    std::unique_ptr<TeleprompterPanel> panel_;
    QTimer timer_;
};

} // namespace vorlen
