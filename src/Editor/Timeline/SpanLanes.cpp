#include "Editor/Timeline/SpanLanes.h"

#include "Base/ItemByID.h"
#include "Core/Document/TimeText.h"
#include "Design/ColorText.h"
#include "Design/Painting.h"
#include "Design/Symbols.h"
#include "Design/Theme.h"
#include "Editor/Model/EditorModel.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vorlen {

namespace {

constexpr double kSpanHandleWidth = 7;
constexpr double kSpanMoveStart = 3;
constexpr double kSpanResizeStart = 10;
constexpr double kSpanTrackTop = 5;
constexpr double kSpanMinimumWidth = 6;

void paintSpanHint(QPainter& painter, const QRectF& track, const QString& symbol, const QString& text)
{
    const QFont font = Theme::font(11.5, QFont::Normal);
    const double textWidth = Painting::textWidth(font, text);
    const double total = 14 + 5 + textWidth;
    const double left = track.center().x() - total / 2;
    Symbols::draw(painter, symbol, QRectF(left, track.top(), 14, track.height()), 11.5, QFont::Normal,
                  Theme::textTertiary());
    Painting::text(painter, QRectF(left + 19, track.top(), textWidth + 2, track.height()), font, Theme::textTertiary(),
                   text);
}

} // namespace

SpanLane::SpanLane(EditorModel& model, const QString& accessibleName, double trackHeight, double blockHeight,
                   QWidget* parent)
    : TimelineLane(model, accessibleName, parent), trackHeight_(trackHeight), blockHeight_(blockHeight)
{
}

QRectF SpanLane::rectOf(const Block& block) const
{
    TimeSpan span{block.start, block.end};
    if (drag_ && drag_->id == block.id) {
        span = shown(block, drag_->mode, drag_->delta);
    } else {
        span = shown(block, LaneDrag::move, 0);
    }
    const double pps = pixelsPerSecond();
    return {pps * span.start, kSpanTrackTop + 2, std::max(kSpanMinimumWidth, pps * (span.end - span.start)),
            blockHeight_};
}

std::optional<QRectF> SpanLane::blockRect(const QUuid& id) const
{
    for (const Block& block : blocks()) {
        if (block.id == id) {
            return rectOf(block);
        }
    }
    return std::nullopt;
}

std::vector<TimelineLane::AccessibleItem> SpanLane::accessibleItems() const
{
    std::vector<AccessibleItem> items;
    for (const Block& block : blocks()) {
        items.push_back({blockName(block.id), rectOf(block)});
    }
    return items;
}

void SpanLane::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect exposed = paintInContent(painter, event->rect());
    const QRectF track(0, kSpanTrackTop, std::max(0.0, pixelsPerSecond() * model().duration()), trackHeight_);
    painter.save();
    paintTrack(painter, track);
    painter.restore();
    for (const Block& block : blocks()) {
        const QRectF rect = rectOf(block);
        if (rect.right() < exposed.left() || rect.left() > exposed.right() + 1) {
            continue;
        }
        // On whole pixels: fractional edges make each antialiased row several spans, and a fill of that many spans
        // is split over Qt 6.4's thread pool, which costs more than the fill on a busy machine.
        const QRectF aligned(QPointF(std::round(rect.left()), rect.top()),
                             QPointF(std::round(rect.right()), rect.bottom()));
        painter.save();
        paintBlock(painter, block.id, aligned, isSelected(block.id));
        painter.restore();
    }
}

std::optional<SpanLane::Press> SpanLane::pressAt(QPointF point) const
{
    const std::vector<Block> all = blocks();
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        const QRectF rect = rectOf(*it);
        if (!rect.contains(point)) {
            continue;
        }
        LaneDrag mode = LaneDrag::move;
        if (point.x() < rect.left() + kSpanHandleWidth) {
            mode = LaneDrag::resizeStart;
        } else if (point.x() >= rect.right() - kSpanHandleWidth) {
            mode = LaneDrag::resizeEnd;
        }
        return Press{it->id, mode, point, false, false};
    }
    const QRectF track(0, kSpanTrackTop, std::max(0.0, pixelsPerSecond() * model().duration()), trackHeight_);
    if (track.contains(point)) {
        return Press{{}, LaneDrag::move, point, false, true};
    }
    return std::nullopt;
}

void SpanLane::mousePressEvent(QMouseEvent* event)
{
    press_.reset();
    if (event->button() == Qt::LeftButton) {
        press_ = pressAt(toContent(event->position()));
    }
}

void SpanLane::mouseMoveEvent(QMouseEvent* event)
{
    if (!press_) {
        const std::optional<Press> hover = pressAt(toContent(event->position()));
        setCursor(hover && !hover->onTrack && hover->mode != LaneDrag::move ? Qt::SizeHorCursor : Qt::ArrowCursor);
        return;
    }
    if (press_->onTrack) {
        return;
    }
    const double travel = toContent(event->position()).x() - press_->at.x();
    const double threshold = press_->mode == LaneDrag::move ? kSpanMoveStart : kSpanResizeStart;
    if (!press_->dragging && std::abs(travel) < threshold) {
        return;
    }
    press_->dragging = true;
    drag_ = Drag{press_->id, press_->mode, travel / pixelsPerSecond()};
    update();
}

void SpanLane::mouseReleaseEvent(QMouseEvent* event)
{
    if (!press_ || event->button() != Qt::LeftButton) {
        return;
    }
    const Press press = *press_;
    press_.reset();
    if (press.onTrack) {
        clickTrack(press.at.x() / pixelsPerSecond());
        return;
    }
    if (press.dragging) {
        drag_.reset();
        update();
        commit(press.id, press.mode, (toContent(event->position()).x() - press.at.x()) / pixelsPerSecond());
        return;
    }
    clickBlock(press.id);
}

ZoomLane::ZoomLane(EditorModel& model, QWidget* parent) : SpanLane(model, QStringLiteral("Zoom lane"), 34, 30, parent)
{
}

std::vector<SpanLane::Block> ZoomLane::blocks() const
{
    std::vector<Block> result;
    for (const ZoomSegment& zoom : model().project().zooms) {
        result.push_back({zoom.id, zoom.start, zoom.end});
    }
    return result;
}

TimeSpan ZoomLane::shown(const Block& block, LaneDrag drag, double delta) const
{
    // The raw travel: placing happens on release.
    TimeSpan span{block.start, block.end};
    if (drag != LaneDrag::resizeEnd) {
        span.start += delta;
    }
    if (drag != LaneDrag::resizeStart) {
        span.end += delta;
    }
    return span;
}

QString ZoomLane::blockName(const QUuid& id) const
{
    const ZoomSegment* zoom = itemByID(model().project().zooms, id);
    return zoom ? QStringLiteral("Zoom %1x at %2").arg(zoom->scale, 0, 'f', 1).arg(formatTime(zoom->start, false))
                : QString();
}

bool ZoomLane::isSelected(const QUuid& id) const
{
    return model().selection() == EditorSelection(ZoomSelection{id});
}

void ZoomLane::paintTrack(QPainter& painter, const QRectF& track) const
{
    Painting::fillRounded(painter, track, 6, Theme::zoomTrack());
    if (model().project().zooms.empty()) {
        paintSpanHint(painter, track, QStringLiteral("magnifyingglass"), QStringLiteral("Click to add zoom"));
    }
}

void ZoomLane::paintBlock(QPainter& painter, const QUuid& id, const QRectF& rect, bool selected) const
{
    const ZoomSegment* zoom = itemByID(model().project().zooms, id);
    if (!zoom) {
        return;
    }
    Painting::fillRounded(painter, rect, 6, withOpacity(Theme::zoomClip(), selected ? 0.95 : 0.7));
    painter.setClipRect(rect);
    double x = rect.left() + 8;
    Symbols::draw(painter, QStringLiteral("plus.magnifyingglass"), QRectF(x, rect.top(), 12, rect.height()), 10,
                  QFont::Bold, Qt::white);
    x += 16;
    const QFont font = Theme::font(10.5, QFont::Bold);
    const QString scale = QString::number(zoom->scale, 'f', 1) + QLatin1Char('x');
    Painting::text(painter, QRectF(x, rect.top(), Painting::textWidth(font, scale) + 2, rect.height()), font, Qt::white,
                   scale);
    x += Painting::textWidth(font, scale) + 4;
    if (std::holds_alternative<FixedFocus>(zoom->focus)) {
        Symbols::draw(painter, QStringLiteral("scope"), QRectF(x, rect.top(), 11, rect.height()), 9, QFont::Normal,
                      Qt::white);
    }
    painter.setClipping(false);
    if (selected) {
        Painting::strokeInside(painter, rect, 6, Qt::white, 1.5);
    } else {
        Painting::strokeInside(painter, rect, 6, withOpacity(Qt::white, 0.2), 1);
    }
}

void ZoomLane::clickTrack(double seconds)
{
    model().zooms().addZoom(seconds, std::nullopt);
}

void ZoomLane::clickBlock(const QUuid& id)
{
    model().setSelection(ZoomSelection{id});
    model().setInspectorTab(InspectorTab::zoom);
}

void ZoomLane::commit(const QUuid& id, LaneDrag drag, double delta)
{
    model().zooms().commitDrag(id, drag, delta);
}

CameraLane::CameraLane(EditorModel& model, QWidget* parent)
    : SpanLane(model, QStringLiteral("Camera lane"), 30, 26, parent)
{
}

std::vector<SpanLane::Block> CameraLane::blocks() const
{
    std::vector<Block> result;
    for (const CameraScene& scene : model().project().scenes) {
        result.push_back({scene.id, scene.start, scene.end});
    }
    return result;
}

TimeSpan CameraLane::shown(const Block& block, LaneDrag drag, double delta) const
{
    const CameraScene* scene = itemByID(model().project().scenes, block.id);
    if (!scene) {
        return {block.start, block.end};
    }
    return CameraOperations::moved(*scene, model().project(), model().duration(), drag, delta);
}

QString CameraLane::blockName(const QUuid& id) const
{
    const CameraScene* scene = itemByID(model().project().scenes, id);
    if (!scene) {
        return {};
    }
    const QString layout = scene->layout == CameraScene::Layout::screenOnly   ? QStringLiteral("Camera hidden")
                           : scene->layout == CameraScene::Layout::cameraOnly ? QStringLiteral("Camera only")
                           : scene->layout == CameraScene::Layout::sideBySide ? QStringLiteral("Side by side")
                                                                              : QStringLiteral("Camera");
    return layout + QStringLiteral(" at ") + formatTime(scene->start, false);
}

bool CameraLane::isSelected(const QUuid& id) const
{
    return model().selection() == EditorSelection(SceneSelection{id});
}

void CameraLane::paintTrack(QPainter& painter, const QRectF& track) const
{
    Painting::fillRounded(painter, track, 6, Theme::panelBG2());
    if (model().project().scenes.empty()) {
        paintSpanHint(painter, track, QStringLiteral("eye.slash"), QStringLiteral("Click to hide the camera here"));
    }
}

void CameraLane::paintBlock(QPainter& painter, const QUuid& id, const QRectF& rect, bool selected) const
{
    const CameraScene* scene = itemByID(model().project().scenes, id);
    if (!scene) {
        return;
    }
    static const QColor hiddenColor = colorFromHex(QStringLiteral("#8E3448"));
    const QColor fill = scene->layout == CameraScene::Layout::screenOnly ? hiddenColor : Theme::clipBlueBorder();
    Painting::fillRounded(painter, rect, 6, withOpacity(fill, selected ? 0.95 : 0.7));
    QString symbol;
    QString text;
    switch (scene->layout) {
    case CameraScene::Layout::pictureInPicture:
        symbol = QStringLiteral("pip");
        text = QStringLiteral("Camera");
        break;
    case CameraScene::Layout::cameraOnly:
        symbol = QStringLiteral("person.crop.rectangle");
        text = QStringLiteral("Camera only");
        break;
    case CameraScene::Layout::screenOnly:
        symbol = QStringLiteral("eye.slash");
        text = QStringLiteral("Camera hidden");
        break;
    case CameraScene::Layout::sideBySide:
        symbol = QStringLiteral("rectangle.split.2x1");
        text = QStringLiteral("Side by side");
        break;
    }
    painter.setClipRect(rect);
    Symbols::draw(painter, symbol, QRectF(rect.left() + 8, rect.top(), 12, rect.height()), 10, QFont::Bold, Qt::white);
    Painting::text(painter, QRectF(rect.left() + 25, rect.top(), std::max(0.0, rect.width() - 25), rect.height()),
                   Theme::font(10.5, QFont::DemiBold), Qt::white, text);
    painter.setClipping(false);
    if (selected) {
        Painting::strokeInside(painter, rect, 6, Qt::white, 1.5);
    } else {
        Painting::strokeInside(painter, rect, 6, withOpacity(Qt::white, 0.2), 1);
    }
}

void CameraLane::clickTrack(double seconds)
{
    model().camera().addScene(seconds, CameraScene::Layout::screenOnly);
}

void CameraLane::clickBlock(const QUuid& id)
{
    model().setSelection(SceneSelection{id});
    model().setInspectorTab(InspectorTab::camera);
}

void CameraLane::commit(const QUuid& id, LaneDrag drag, double delta)
{
    model().camera().commitDrag(id, drag, delta);
}

} // namespace vorlen
