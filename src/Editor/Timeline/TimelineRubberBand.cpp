#include "Editor/Timeline/TimelineRubberBand.h"

#include "Design/Theme.h"
#include "Editor/Model/EditorModel.h"
#include "Editor/Timeline/RecordLane.h"

#include <QChildEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace vorlen {

TimelineRubberBand::TimelineRubberBand(EditorModel& model, QWidget& content)
    : QWidget(&content), model_(model), content_(content)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
    content_.installEventFilter(this);
    for (QObject* child : content_.children()) {
        if (dynamic_cast<RecordLane*>(child) != nullptr) {
            child->installEventFilter(this);
        }
    }
}

std::optional<QRect> TimelineRubberBand::band() const
{
    if (!origin_ || !dragging_) {
        return std::nullopt;
    }
    return QRect(*origin_, current_).normalized();
}

void TimelineRubberBand::setOrigin(double x)
{
    const int origin = static_cast<int>(x);
    if (origin != originX_) {
        originX_ = origin;
        if (isVisible()) {
            update();
        }
    }
}

QPoint TimelineRubberBand::contentPoint(QObject* watched, QPointF at) const
{
    return static_cast<QWidget*>(watched)->mapTo(&content_, at.toPoint()) + QPoint(originX_, 0);
}

bool TimelineRubberBand::startsBand(QObject* watched, QPointF at) const
{
    if (watched == &content_) {
        return true;
    }
    const auto* lane = dynamic_cast<const RecordLane*>(watched);
    if (lane == nullptr) {
        return false;
    }
    // Anywhere over a block (its handles too, which may stand out of it) belongs to the clip.
    at = lane->toContent(at);
    for (const PlacedClip& placed : model_.project().placedClips()) {
        if (const std::optional<QRectF> block = lane->blockRect(placed.clip.id)) {
            if (at.x() >= block->left() - 1 && at.x() <= block->right() + 1) {
                return false;
            }
        }
    }
    return true;
}

bool TimelineRubberBand::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        if (watched == &content_) {
            QObject* child = static_cast<QChildEvent*>(event)->child();
            // Lanes are made by the time they are shown; a new child is not yet a RecordLane while constructed.
            QMetaObject::invokeMethod(
                this,
                [this, child = QPointer<QObject>(child)] {
                    if (child && dynamic_cast<RecordLane*>(child.data()) != nullptr) {
                        child->installEventFilter(this);
                    }
                },
                Qt::QueuedConnection);
        }
        break;
    case QEvent::Resize:
        if (watched == &content_) {
            setGeometry(content_.rect());
        }
        break;
    case QEvent::MouseButtonPress: {
        auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() != Qt::LeftButton || model_.tool() != TimelineTool::select ||
            !startsBand(watched, press->position())) {
            break;
        }
        origin_ = contentPoint(watched, press->position());
        current_ = *origin_;
        dragging_ = false;
        return true;
    }
    case QEvent::MouseMove: {
        if (!origin_) {
            break;
        }
        auto* move = static_cast<QMouseEvent*>(event);
        current_ = contentPoint(watched, move->position());
        if (!dragging_ && (current_ - *origin_).manhattanLength() < kDragStart) {
            return true;
        }
        dragging_ = true;
        setGeometry(content_.rect());
        raise();
        show();
        update();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (!origin_) {
            break;
        }
        auto* release = static_cast<QMouseEvent*>(event);
        if (release->button() != Qt::LeftButton) {
            return true;
        }
        current_ = contentPoint(watched, release->position());
        const std::optional<QRect> drawn = band();
        origin_.reset();
        dragging_ = false;
        hide();
        if (drawn) {
            select(*drawn, release->modifiers().testFlag(Qt::ControlModifier));
        }
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void TimelineRubberBand::select(const QRect& band, bool adding)
{
    QSet<QUuid> ids;
    if (adding) {
        if (const auto* clips = std::get_if<ClipsSelection>(&model_.selection())) {
            ids = clips->ids;
        }
    }
    for (QObject* child : content_.children()) {
        const auto* lane = dynamic_cast<const RecordLane*>(child);
        if (lane == nullptr || lane->isHidden()) {
            continue;
        }
        for (const PlacedClip& placed : model_.project().placedClips()) {
            if (const std::optional<QRectF> block = lane->blockRect(placed.clip.id)) {
                // The whole height of the lane counts, so a band along the lane's empty top edge still picks.
                const QRectF column(block->left(), 0, block->width(), lane->height());
                if (column.translated(lane->pos()).intersects(QRectF(band))) {
                    ids.insert(placed.clip.id);
                }
            }
        }
    }
    if (ids.isEmpty()) {
        model_.setSelection(std::monostate{});
    } else {
        model_.setSelection(ClipsSelection{ids});
    }
}

void TimelineRubberBand::paintEvent(QPaintEvent*)
{
    const std::optional<QRect> drawn = band();
    if (!drawn) {
        return;
    }
    QPainter painter(this);
    painter.translate(-originX_, 0);
    painter.fillRect(*drawn, withOpacity(Theme::accent(), 0.15));
    painter.setPen(QPen(withOpacity(Theme::accent(), 0.8), 1));
    painter.drawRect(QRectF(*drawn).adjusted(0.5, 0.5, -0.5, -0.5));
}

} // namespace vorlen
