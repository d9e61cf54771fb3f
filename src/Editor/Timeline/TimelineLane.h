#pragma once

#include <QRectF>
#include <QString>
#include <QWidget>

#include <utility>
#include <vector>

class QPainter;

namespace vorlen {

class EditorModel;

// One row of the timeline's scrolled content, drawn by hand: time t lies at content x = t × the model's
// pixelsPerSecond. The lane is only as wide as the visible area and shows content x from origin() on, so a project
// of any length stays within the widget size limit; positions the lane hands out or takes (blocks, hits,
// accessible items) are content coordinates, and toContent() turns a point on the widget into one. A lane repaints
// when the model changes or its origin moves, and draws only what lies in the exposed rectangle, so the cost of a
// paint follows the visible width, not the project's length.
// Thread: main thread only.
class TimelineLane : public QWidget {
    Q_OBJECT
public:
    TimelineLane(EditorModel& model, const QString& accessibleName, QWidget* parent);

    EditorModel& model() const { return model_; }

    // An item the lane draws, as assistive technologies see it: its name and its rectangle in content coordinates.
    struct AccessibleItem {
        QString name;
        QRectF rect;
    };
    virtual std::vector<AccessibleItem> accessibleItems() const { return {}; }

    // The content x at the lane's left edge, in whole pixels; 0 until the panel scrolls. Repaints when it changes.
    double origin() const { return origin_; }
    void setOrigin(double x);
    QPointF toContent(QPointF local) const { return {local.x() + origin_, local.y()}; }
    QRectF toLocal(const QRectF& content) const { return content.translated(-origin_, 0); }
    // The part of the content the lane shows now.
    QRectF shownContent() const { return {origin_, 0, double(width()), double(height())}; }

protected:
    // Makes `painter` draw in content coordinates and returns the exposed rectangle `local` in them.
    QRect paintInContent(QPainter& painter, const QRect& local) const;
    double pixelsPerSecond() const;
    double xOf(double seconds) const { return seconds * pixelsPerSecond(); }
    double timeAt(double x) const { return x / pixelsPerSecond(); }
    // The timeline seconds of the exposed rectangle, widened by `slack` pixels on each side.
    std::pair<double, double> exposedSeconds(const QRect& exposed, double slack) const;

private:
    EditorModel& model_;
    double origin_ = 0;
};

} // namespace vorlen
