#pragma once

#include <QWidget>

namespace vorlen {

class EditorModel;

// The layer over the lane stack that takes no pointer events: the tinted band and line of every mistake flag and
// the playhead (a white line with a disc at its top), so clicks fall through to the lanes and the ruler.
// Thread: main thread only.
class TimelineOverlay : public QWidget {
    Q_OBJECT
public:
    TimelineOverlay(EditorModel& model, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect playheadRect(double seconds) const;

    EditorModel& model_;
    double shownPlayhead_ = 0;
};

} // namespace vorlen
