#include "Services/Recorder/AreaSelectionModel.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vorlen {

namespace {

QRectF areaIntegral(const QRectF& rect)
{
    const double left = std::floor(rect.left());
    const double bottom = std::floor(rect.top());
    const double right = std::ceil(rect.right());
    const double top = std::ceil(rect.bottom());
    return QRectF(left, bottom, right - left, top - bottom);
}

} // namespace

AreaSelectionModel::AreaSelectionModel(std::vector<DisplayInfo> displays, std::vector<WindowInfo> windows,
                                       QString aspect)
    : displays_(std::move(displays)), windows_(std::move(windows)), aspect_(std::move(aspect))
{
}

std::optional<double> AreaSelectionModel::ratio(const QString& aspect)
{
    QStringList pieces = aspect.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (pieces.size() != 2) {
        return std::nullopt;
    }
    bool isWidth = false;
    bool isHeight = false;
    const double width = pieces[0].toDouble(&isWidth);
    const double height = pieces[1].toDouble(&isHeight);
    if (!isWidth || !isHeight || !(height > 0)) {
        return std::nullopt;
    }
    return width / height;
}

std::vector<QRectF> AreaSelectionModel::handleRects(const QRectF& r)
{
    const double left = r.left();
    const double right = r.right();
    const double bottom = r.top();
    const double top = r.bottom();
    const double midX = r.center().x();
    const double midY = r.center().y();
    const std::vector<QPointF> centres = {{left, top},     {midX, top},    {right, top},   {right, midY},
                                          {right, bottom}, {midX, bottom}, {left, bottom}, {left, midY}};
    std::vector<QRectF> handles;
    for (const QPointF& centre : centres) {
        handles.push_back(QRectF(centre - QPointF(5, 5), QSizeF(10, 10)));
    }
    return handles;
}

QRectF AreaSelectionModel::resized(const QRectF& original, int handle, const QPointF& p, std::optional<double> ratio,
                                   const QRectF& bounds)
{
    double left = original.left();
    double right = original.right();
    double bottom = original.top();
    double top = original.bottom();
    const bool movesLeft = handle == 0 || handle == 6 || handle == 7;
    const bool movesRight = handle == 2 || handle == 3 || handle == 4;
    const bool movesTop = handle == 0 || handle == 1 || handle == 2;
    const bool movesBottom = handle == 4 || handle == 5 || handle == 6;
    if (movesLeft) {
        left = p.x();
    }
    if (movesRight) {
        right = p.x();
    }
    if (movesTop) {
        top = p.y();
    }
    if (movesBottom) {
        bottom = p.y();
    }
    QRectF rect = QRectF(QPointF(std::min(left, right), std::min(bottom, top)),
                         QPointF(std::max(left, right), std::max(bottom, top)));
    rect.setWidth(std::max(8.0, rect.width()));
    rect.setHeight(std::max(8.0, rect.height()));
    const bool isCorner = handle == 0 || handle == 2 || handle == 4 || handle == 6;
    if (isCorner && ratio && *ratio > 0) {
        const double height = std::max(8.0, rect.width() / *ratio);
        if (movesTop) {
            // Top corners keep the bottom edge.
            rect = QRectF(rect.left(), original.top(), rect.width(), height);
        } else {
            rect = QRectF(rect.left(), original.bottom() - height, rect.width(), height);
        }
    }
    return areaIntegral(rect.intersected(bounds));
}

const DisplayInfo* AreaSelectionModel::displayOf(std::uint32_t id) const
{
    for (const DisplayInfo& display : displays_) {
        if (display.id == id) {
            return &display;
        }
    }
    return nullptr;
}

const DisplayInfo* AreaSelectionModel::display() const
{
    return screenID_ ? displayOf(*screenID_) : nullptr;
}

bool AreaSelectionModel::isCommittable() const
{
    return rect_ && rect_->width() >= 6 && rect_->height() >= 6 && display() != nullptr;
}

void AreaSelectionModel::setAspect(const QString& aspect)
{
    aspect_ = aspect;
    const DisplayInfo* shown = display();
    if (const std::optional<double> value = ratio(aspect); value && rect_ && shown != nullptr) {
        rect_ = CaptureGeometry::fit(*rect_, *value, shown->frame);
    }
}

bool AreaSelectionModel::restore(const QRectF& remembered, bool showsControls)
{
    for (const DisplayInfo& shown : displays_) {
        if (shown.frame.contains(remembered)) {
            rect_ = remembered;
            screenID_ = shown.id;
            showsControls_ = showsControls;
            return true;
        }
    }
    return false;
}

void AreaSelectionModel::moveWindow(std::size_t index, const QRectF& frame)
{
    if (index < windows_.size()) {
        windows_[index].frame = frame;
    }
}

bool AreaSelectionModel::hover(const QPointF& point)
{
    const std::optional<WindowInfo> hovered = WindowInfo::topmost(point, windows_);
    if (hovered == hoveredWindow_) {
        return false;
    }
    hoveredWindow_ = hovered;
    return true;
}

bool AreaSelectionModel::press(const DisplayInfo& pressed, const QPointF& point)
{
    if (rect_ && screenID_ == pressed.id && showsControls_) {
        const std::vector<QRectF> handles = handleRects(*rect_);
        for (int index = 0; index < int(handles.size()); ++index) {
            if (handles[std::size_t(index)].adjusted(-6, -6, 6, 6).contains(point)) {
                dragKind_ = DragKind::resizing;
                dragHandle_ = index;
                dragOriginal_ = *rect_;
                return false;
            }
        }
        if (rect_->contains(point)) {
            dragKind_ = DragKind::moving;
            dragStart_ = point;
            dragOriginal_ = *rect_;
            return false;
        }
    }
    dragKind_ = DragKind::creating;
    dragStart_ = point;
    screenID_ = pressed.id;
    showsControls_ = false;
    rect_.reset();
    return true;
}

// Every display's edges, the panels' inner edges and every window's edges.
CaptureGeometry::Guides AreaSelectionModel::drawingGuides() const
{
    CaptureGeometry::Guides guides;
    for (const DisplayInfo& shown : displays_) {
        for (const QRectF& frame : {shown.frame, shown.visibleFrame}) {
            guides.xs.insert(guides.xs.end(), {frame.left(), frame.right()});
            guides.ys.insert(guides.ys.end(), {frame.top(), frame.bottom()});
        }
    }
    for (const WindowInfo& window : windows_) {
        guides.xs.insert(guides.xs.end(), {window.frame.left(), window.frame.right()});
        guides.ys.insert(guides.ys.end(), {window.frame.top(), window.frame.bottom()});
    }
    return guides;
}

bool AreaSelectionModel::drag(const QPointF& pointer)
{
    const DisplayInfo* shown = display();
    if (shown == nullptr || dragKind_ == DragKind::none) {
        return false;
    }
    const QRectF bounds = shown->frame;
    const QPointF p(std::clamp(pointer.x(), bounds.left(), bounds.right()),
                    std::clamp(pointer.y(), bounds.top(), bounds.bottom()));
    switch (dragKind_) {
    case DragKind::creating: {
        QRectF r = QRectF(dragStart_, p).normalized();
        if (const std::optional<double> aspect = ratio(aspect_); aspect && r.width() > 0) {
            const double height = r.width() / *aspect;
            r.setHeight(height);
            if (p.y() < dragStart_.y()) {
                r.moveTop(dragStart_.y() - height);
            } else {
                r.moveTop(dragStart_.y());
            }
        } else {
            r = CaptureGeometry::snap(r, drawingGuides(), kDrawingSnapDistance);
        }
        rect_ = areaIntegral(r.intersected(bounds));
        break;
    }
    case DragKind::moving: {
        QRectF r = dragOriginal_.translated(p - dragStart_);
        r.moveLeft(std::clamp(r.left(), bounds.left(), std::max(bounds.left(), bounds.right() - r.width())));
        r.moveTop(std::clamp(r.top(), bounds.top(), std::max(bounds.top(), bounds.bottom() - r.height())));
        rect_ = areaIntegral(r);
        break;
    }
    case DragKind::resizing:
        rect_ = resized(dragOriginal_, dragHandle_, p, ratio(aspect_), bounds);
        break;
    case DragKind::none:
        break;
    }
    return true;
}

AreaSelectionModel::DragEnd AreaSelectionModel::release()
{
    const DragKind kind = dragKind_;
    dragKind_ = DragKind::none;
    if (kind != DragKind::creating) {
        return DragEnd::other;
    }
    if (rect_ && rect_->width() >= 6 && rect_->height() >= 6) {
        return DragEnd::drawn;
    }
    rect_.reset();
    return DragEnd::tooSmall;
}

} // namespace vorlen
