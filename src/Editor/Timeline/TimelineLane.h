#pragma once

#include <QString>
#include <QWidget>

#include <utility>
#include <vector>

namespace vorlen {

class EditorModel;

// One row of the timeline's scrolled content, drawn by hand: time t lies at x = t × the model's pixelsPerSecond
// from the row's left edge. A lane repaints when the model changes and draws only what lies in the exposed
// rectangle, so the cost of a paint follows the visible width, not the project's length.
// Thread: main thread only.
class TimelineLane : public QWidget {
    Q_OBJECT
public:
    TimelineLane(EditorModel& model, const QString& accessibleName, QWidget* parent);

    EditorModel& model() const { return model_; }

    // An item the lane draws, as assistive technologies see it: its name and its rectangle in the lane.
    struct AccessibleItem {
        QString name;
        QRectF rect;
    };
    virtual std::vector<AccessibleItem> accessibleItems() const { return {}; }

protected:
    double pixelsPerSecond() const;
    double xOf(double seconds) const { return seconds * pixelsPerSecond(); }
    double timeAt(double x) const { return x / pixelsPerSecond(); }
    // The timeline seconds of the exposed rectangle, widened by `slack` pixels on each side.
    std::pair<double, double> exposedSeconds(const QRect& exposed, double slack) const;

private:
    EditorModel& model_;
};

} // namespace vorlen
