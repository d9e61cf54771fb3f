#pragma once

#include "Recorder/CapturePanel.h"

#include <QPointF>
#include <QString>

namespace vorlen {

class CountdownController;

// The countdown before a take: a dark square with the number and a caption, centred on a point; Escape cancels
// the countdown. It takes the keyboard while shown so that Escape reaches it.
// Thread: main thread only. The countdown outlives the panel's use of it (until detach()).
class CountdownPanel final : public CapturePanel {
    Q_OBJECT
public:
    explicit CountdownPanel(QWidget* parent = nullptr);

    // Shows `countdown` centred on `center` (global points) with the caption.
    void showCountdown(CountdownController& countdown, const QPointF& center, const QString& caption);
    // Stops observing the countdown and hides.
    void detach();

    int shownNumber() const { return number_; }
    const QString& caption() const { return caption_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CountdownController* countdown_ = nullptr;
    int number_ = 0;
    QString caption_;
};

} // namespace vorlen
