#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace vorlen {

// The small indeterminate spinner of status lines: twelve spokes of `color` in 16 × 16 points, the bright one
// turning while the spinner is shown.
// Thread: main thread only.
class ActivitySpinner final : public QWidget {
public:
    // The faintest spoke is 0.15 opaque, the brightest `brightest`; spokes are `width` points wide.
    ActivitySpinner(QColor color, double brightest, double width, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
    double brightest_;
    double width_;
    QTimer timer_;
    int step_ = 0;
};

} // namespace vorlen
