#pragma once

#include <QRect>
#include <QWidget>

#include <optional>

namespace vorlen {

class EditorModel;

// Selecting clips by dragging a band over them. A left drag that starts on the record lane outside every clip, or
// on the empty stack below the lanes, draws a band; on release the clips whose blocks it touches become the
// selection (Ctrl adds them to the selected clips), and a band that touches none clears it. A press without a
// drag changes nothing. The band lies over the lane stack it is made on and takes no pointer events itself.
// Thread: main thread only.
class TimelineRubberBand final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDragStart = 3;

    // `content` is the scrolled lane stack; the band watches it and the lanes added to it.
    TimelineRubberBand(EditorModel& model, QWidget& content);

    // The band being drawn, in content coordinates; none outside a drag.
    std::optional<QRect> band() const;
    // The content x at the stack's left edge, in whole pixels (the panel's scroll offset).
    void setOrigin(double x);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool startsBand(QObject* watched, QPointF at) const;
    void select(const QRect& band, bool adding);

    EditorModel& model_;
    QWidget& content_;
    QPoint contentPoint(QObject* watched, QPointF at) const;

    int originX_ = 0;
    std::optional<QPoint> origin_;
    QPoint current_;
    bool dragging_ = false;
};

} // namespace vorlen
