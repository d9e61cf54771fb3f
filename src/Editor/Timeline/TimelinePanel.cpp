#include "Editor/Timeline/TimelinePanel.h"

#include "Design/Theme.h"
#include "Editor/Model/EditorModel.h"
#include "Editor/Timeline/ItemLanes.h"
#include "Editor/Timeline/LaneHeaders.h"
#include "Editor/Timeline/MusicLane.h"
#include "Editor/Timeline/RecordLane.h"
#include "Editor/Timeline/RulerLane.h"
#include "Editor/Timeline/ShieldLane.h"
#include "Editor/Timeline/SourceSubLane.h"
#include "Editor/Timeline/SpanLanes.h"
#include "Editor/Timeline/TimelineOverlay.h"
#include "Editor/Timeline/TimelineRubberBand.h"
#include "Editor/Timeline/TimelineScale.h"
#include "Editor/Timeline/TimelineScrollArea.h"
#include "Editor/Timeline/TimelineToolbar.h"

#include <QDropEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QNativeGestureEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorlen {

TimelinePanel::TimelinePanel(EditorModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("timeline"));
    setAccessibleName(QStringLiteral("Timeline"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    toolbar_ = new TimelineToolbar(
        model_, [this] { fit(); }, [this](double factor) { zoomStep(factor); }, this);
    column->addWidget(toolbar_);
    auto* separator = new QWidget(this);
    separator->setFixedHeight(1);
    separator->setAutoFillBackground(true);
    QPalette palette = separator->palette();
    palette.setColor(QPalette::Window, Theme::border());
    separator->setPalette(palette);
    column->addWidget(separator);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The headers sit in a clipping column that moves them with the lanes' vertical scrolling.
    headerColumn_ = new QWidget(this);
    headerColumn_->setFixedWidth(TimelineRows::kHeaderWidth);
    headers_ = new LaneHeaders(model_, headerColumn_);
    // The ruler's empty header stays at the top with the ruler, over the headers scrolled under it.
    rulerHeader_ = new QWidget(headerColumn_);
    rulerHeader_->setAutoFillBackground(true);
    rulerHeader_->hide();
    row->addWidget(headerColumn_);
    scroll_ = new TimelineScrollArea(this);
    scroll_->setAccessibleName(QStringLiteral("Lanes"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("timelineContent"));
    content_->setAccessibleName(QStringLiteral("Timeline lanes"));
    scroll_->setContent(content_);
    scroll_->viewport()->installEventFilter(this);
    scroll_->viewport()->setAcceptDrops(true);
    row->addWidget(scroll_, 1);
    column->addLayout(row, 1);

    overlay_ = new TimelineOverlay(model_, content_);
    band_ = new TimelineRubberBand(model_, *content_);
    connect(scroll_->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        offsetX_ = value;
        showOrigin();
    });
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        headers_->move(0, -value);
        pinRuler();
    });

    shownScale_ = model_.pixelsPerSecond();
    QUuid fitToken = model_.fitTimelineToken();
    connect(&model_, &EditorModel::changed, this, [this, fitToken](EditorModel::Field field) mutable {
        switch (field) {
        case EditorModel::Field::pixelsPerSecond: {
            const double old = shownScale_;
            const double offset = offsetX_;
            shownScale_ = model_.pixelsPerSecond();
            relayoutContent();
            // A narrower content pulls the scroll bar in before the zoom is anchored; the anchor needs the offset
            // the old scale was shown at.
            offsetX_ = offset;
            keepInPlace(old, shownScale_);
            break;
        }
        case EditorModel::Field::currentTime:
            followPlayhead(model_.currentTime());
            break;
        case EditorModel::Field::fitTimelineToken:
            if (model_.fitTimelineToken() != fitToken) {
                fitToken = model_.fitTimelineToken();
                fit();
            }
            break;
        case EditorModel::Field::project:
        case EditorModel::Field::visibleLanes:
        case EditorModel::Field::recordLaneExpanded:
        case EditorModel::Field::showFilmstrip:
            rebuildRows();
            break;
        case EditorModel::Field::duration:
            relayoutContent();
            break;
        default:
            break;
        }
    });
    rebuildRows();
}

double TimelinePanel::contentWidth() const
{
    return TimelineScale::contentWidth(visibleWidth_, model_.duration(), model_.pixelsPerSecond());
}

TimelineLane* TimelinePanel::lane(TimelineRow::Kind kind) const
{
    for (const auto& [row, lane] : lanes_) {
        if (row.kind == kind) {
            return lane;
        }
    }
    return nullptr;
}

void TimelinePanel::rebuildRows()
{
    std::vector<TimelineRow> rows = TimelineRows::rows(model_);
    if (rows != rows_) {
        rows_ = std::move(rows);
        // A lane may be inside its own event handler (an edit it made changed the rows).
        for (auto& entry : lanes_) {
            entry.second->hide();
            entry.second->deleteLater();
        }
        lanes_.clear();
        for (const TimelineRow& row : rows_) {
            TimelineLane* made = nullptr;
            switch (row.kind) {
            case TimelineRow::Kind::ruler:
                made = new RulerLane(
                    model_, [this](bool on) { scrubbing_ = on; }, content_);
                break;
            case TimelineRow::Kind::captions:
                made = new CaptionLane(model_, content_);
                break;
            case TimelineRow::Kind::record:
                made = new RecordLane(model_, content_);
                break;
            case TimelineRow::Kind::sourceSubLane:
                made = new SourceSubLane(model_, row.channel, row.name, content_);
                break;
            case TimelineRow::Kind::zoom:
                made = new ZoomLane(model_, content_);
                break;
            case TimelineRow::Kind::camera:
                made = new CameraLane(model_, content_);
                break;
            case TimelineRow::Kind::audio:
                made = new MusicLane(model_, content_);
                break;
            case TimelineRow::Kind::overlays:
                made = new OverlayLane(model_, content_);
                break;
            case TimelineRow::Kind::shield:
                made = new ShieldLane(model_, content_);
                break;
            case TimelineRow::Kind::keys:
                made = new KeysLane(model_, content_);
                break;
            }
            made->installEventFilter(this);
            made->show();
            lanes_.emplace_back(row, made);
        }
        headers_->setRows(rows_);
        overlay_->raise();
    }
    relayoutContent();
}

void TimelinePanel::relayoutContent()
{
    const int width = scroll_->viewport()->width();
    scroll_->setContentSize(contentWidth(), TimelineRows::totalHeight(rows_));
    const int height = content_->height();
    int y = 0;
    for (const auto& [row, lane] : lanes_) {
        lane->setGeometry(0, y, width, row.height);
        y += row.height;
    }
    headers_->setFixedHeight(std::max(y, 1));
    headers_->move(0, -scroll_->verticalScrollBar()->value());
    overlay_->setGeometry(0, 0, width, height);
    overlay_->raise();
    pinRuler();
    showOrigin();
}

void TimelinePanel::pinRuler()
{
    const int top = scroll_->verticalScrollBar()->value();
    TimelineLane* ruler = lane(TimelineRow::Kind::ruler);
    if (ruler == nullptr) {
        rulerHeader_->hide();
        overlay_->setRulerTop(0);
        return;
    }
    // The lanes scroll under the ruler, so the time scale and scrubbing stay in reach; it hides what passes under it.
    ruler->setAutoFillBackground(true);
    ruler->move(0, top);
    ruler->raise();
    overlay_->raise();
    overlay_->setRulerTop(top);
    rulerHeader_->setGeometry(0, 0, headerColumn_->width(), ruler->height());
    rulerHeader_->setVisible(top > 0);
    rulerHeader_->raise();
}

void TimelinePanel::showOrigin()
{
    const double origin = scroll_->horizontalScrollBar()->value();
    for (const auto& entry : lanes_) {
        entry.second->setOrigin(origin);
    }
    overlay_->setOrigin(origin);
    band_->setOrigin(origin);
}

void TimelinePanel::scrollTo(double x)
{
    const double widest = std::numeric_limits<int>::max();
    scroll_->horizontalScrollBar()->setValue(static_cast<int>(std::lround(std::clamp(x, 0.0, widest))));
    offsetX_ = scroll_->horizontalScrollBar()->value();
}

void TimelinePanel::fit()
{
    const std::optional<double> target = TimelineScale::fitScale(visibleWidth_, model_.duration());
    if (!target) {
        return;
    }
    if (std::abs(*target - model_.pixelsPerSecond()) > TimelineScale::kScaleTolerance) {
        fitting_ = true;
        model_.setPixelsPerSecond(*target);
        return;
    }
    offsetX_ = 0;
    scrollTo(0);
}

void TimelinePanel::keepInPlace(double oldScale, double newScale)
{
    if (oldScale <= 0 || std::abs(newScale - oldScale) <= TimelineScale::kScaleTolerance) {
        return;
    }
    double offset = 0;
    if (fitting_) {
        fitting_ = false;
    } else {
        offset = TimelineScale::anchoredOffset(oldScale, newScale, zoomAnchor_, offsetX_, visibleWidth_,
                                               model_.currentTime());
    }
    zoomAnchor_.reset();
    // Scrolling now paints the new scale once, at its place. A content not yet shown takes its new width later,
    // and the scroll bar's range with it: then the offset is set again a turn later.
    scrollTo(offset);
    if (std::abs(offsetX_ - offset) >= 1) {
        offsetX_ = offset;
        QTimer::singleShot(0, this, [this, offset] { scrollTo(offset); });
    }
}

void TimelinePanel::followPlayhead(double seconds)
{
    if (!model_.isPlaying() || scrubbing_) {
        return;
    }
    if (const std::optional<double> offset =
            TimelineScale::followOffset(seconds, model_.pixelsPerSecond(), offsetX_, visibleWidth_)) {
        scrollTo(*offset);
    }
}

void TimelinePanel::zoomStep(double factor)
{
    model_.setPixelsPerSecond(TimelineScale::clamped(model_.pixelsPerSecond() * factor));
}

void TimelinePanel::wheelZoom(double factor, double anchor)
{
    zoomAnchor_ = anchor;
    const double before = model_.pixelsPerSecond();
    model_.setPixelsPerSecond(TimelineScale::clamped(before * factor));
    if (model_.pixelsPerSecond() == before) {
        // No scale change consumed the anchor.
        zoomAnchor_.reset();
    }
}

void TimelinePanel::pinch(const QNativeGestureEvent& gesture, QWidget& over)
{
    switch (gesture.gestureType()) {
    case Qt::BeginNativeGesture:
    case Qt::EndNativeGesture:
        pinchBase_.reset();
        break;
    case Qt::ZoomNativeGesture: {
        if (!pinchBase_) {
            pinchBase_ = model_.pixelsPerSecond();
            pinchMagnification_ = 1;
            pinchStartX_ = over.mapTo(scroll_->viewport(), gesture.position()).x();
        }
        // Each event carries the change since the last one.
        pinchMagnification_ += gesture.value();
        zoomAnchor_ = pinchStartX_;
        const double before = model_.pixelsPerSecond();
        model_.setPixelsPerSecond(TimelineScale::clamped(*pinchBase_ * pinchMagnification_));
        if (model_.pixelsPerSecond() == before) {
            zoomAnchor_.reset();
        }
        break;
    }
    default:
        break;
    }
}

bool TimelinePanel::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::NativeGesture && watched->isWidgetType()) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture || gesture->gestureType() == Qt::BeginNativeGesture ||
            gesture->gestureType() == Qt::EndNativeGesture) {
            pinch(*gesture, *static_cast<QWidget*>(watched));
            // Accepted, or it travels on to the parents, which are watched too.
            gesture->accept();
            return true;
        }
    }
    if (watched == scroll_->viewport()) {
        if (event->type() == QEvent::Resize) {
            visibleWidth_ = scroll_->viewport()->width();
            relayoutContent();
        } else if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            auto* drag = static_cast<QDropEvent*>(event);
            if (drag->mimeData()->hasUrls()) {
                drag->acceptProposedAction();
            }
            return true;
        } else if (event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            QStringList paths;
            for (const QUrl& url : drop->mimeData()->urls()) {
                if (url.isLocalFile()) {
                    paths << url.toLocalFile();
                }
            }
            drop->acceptProposedAction();
            insertDropped(paths, std::max(0.0, (drop->position().x() + offsetX_) / model_.pixelsPerSecond()));
            return true;
        } else if (event->type() == QEvent::Wheel) {
            auto* wheel = static_cast<QWheelEvent*>(event);
            const bool zoomKeys = wheel->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
            const bool precise = !wheel->pixelDelta().isNull();
            const QPoint raw = precise ? wheel->pixelDelta() : wheel->angleDelta();
            // Qt turns Alt+wheel into a horizontal delta; either axis counts.
            const double delta = (raw.y() != 0 ? raw.y() : raw.x()) / (precise ? 1.0 : 120.0);
            if (zoomKeys) {
                if (const std::optional<double> factor = TimelineScale::wheelFactor(delta, precise)) {
                    wheelZoom(*factor, wheel->position().x());
                }
                return true;
            }
            // Plain scrolling moves through the lanes; Shift or a sideways wheel moves along the timeline.
            const bool sideways = (wheel->modifiers() & Qt::ShiftModifier) || (raw.y() == 0 && raw.x() != 0);
            QScrollBar* bar = sideways ? scroll_->horizontalScrollBar() : scroll_->verticalScrollBar();
            const int step = precise ? -static_cast<int>(raw.y() != 0 ? raw.y() : raw.x())
                                     : -static_cast<int>(delta * bar->singleStep() * 3);
            bar->setValue(bar->value() + step);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TimelinePanel::insertDropped(QStringList paths, double seconds)
{
    if (paths.isEmpty()) {
        return;
    }
    const QString first = paths.takeFirst();
    QPointer<TimelinePanel> self(this);
    model_.media().insert(first, seconds, [self, paths, seconds] {
        if (self) {
            self->insertDropped(paths, seconds);
        }
    });
}

void TimelinePanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!fittedOnce_) {
        fittedOnce_ = true;
        QTimer::singleShot(0, this, [this] {
            visibleWidth_ = scroll_->viewport()->width();
            relayoutContent();
            fit();
        });
    }
}

} // namespace vorlen
