#pragma once

#include <QWidget>

namespace vorlen {

class EditorModel;

// The layer over the lane stack that takes no pointer events: the tinted band and line of every mistake flag and
// the playhead (a white line with a disc at its top), so clicks fall through to the lanes and the ruler. Like a lane
// it is as wide as the visible area and shows content x from its origin on.
// Thread: main thread only.
class TimelineOverlay : public QWidget {
    Q_OBJECT
public:
    TimelineOverlay(EditorModel& model, QWidget* parent);

    // The content x at the layer's left edge, in whole pixels. Repaints when it changes.
    double origin() const { return origin_; }
    void setOrigin(double x);
    // The layer's y where the ruler shows now (it stays in view while the lanes scroll); the playhead's disc sits
    // on it. Repaints when it changes.
    void setRulerTop(int y);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect playheadRect(double seconds) const;

    EditorModel& model_;
    double shownPlayhead_ = 0;
    double origin_ = 0;
    int rulerTop_ = 0;
};

} // namespace vorlen
