#include "Editor/Timeline/TimelineLane.h"

#include "Editor/Model/EditorModel.h"
#include "Editor/Timeline/LaneAccessibility.h"

#include <QPainter>

#include <algorithm>

namespace vorlen {

TimelineLane::TimelineLane(EditorModel& model, const QString& accessibleName, QWidget* parent)
    : QWidget(parent), model_(model)
{
    installLaneAccessibility();
    setAccessibleName(accessibleName);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setMouseTracking(true);
    connect(&model_, &EditorModel::changed, this, [this](EditorModel::Field field) {
        switch (field) {
        case EditorModel::Field::currentTime:
        case EditorModel::Field::isPlaying:
        case EditorModel::Field::statusMessage:
        case EditorModel::Field::posterFrame:
        case EditorModel::Field::previewZoom:
        case EditorModel::Field::previewFitScale:
        case EditorModel::Field::shieldProgress:
            // Nothing a lane draws; the playhead is the panel's own layer.
            return;
        default:
            update();
        }
    });
}

void TimelineLane::setOrigin(double x)
{
    if (x != origin_) {
        origin_ = x;
        update();
    }
}

QRect TimelineLane::paintInContent(QPainter& painter, const QRect& local) const
{
    painter.translate(-origin_, 0);
    return local.translated(static_cast<int>(origin_), 0);
}

double TimelineLane::pixelsPerSecond() const
{
    return std::max(model_.pixelsPerSecond(), 1e-6);
}

std::pair<double, double> TimelineLane::exposedSeconds(const QRect& exposed, double slack) const
{
    return {timeAt(exposed.left() - slack), timeAt(exposed.right() + 1 + slack)};
}

} // namespace vorlen
