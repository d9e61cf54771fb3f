#include "Editor/Timeline/TimelineScrollArea.h"

#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorlen {

namespace {

constexpr int kScrollStep = 20;

} // namespace

TimelineScrollArea::TimelineScrollArea(QWidget* parent) : QAbstractScrollArea(parent)
{
    viewport()->setBackgroundRole(QPalette::NoRole);
    horizontalScrollBar()->setSingleStep(kScrollStep);
    verticalScrollBar()->setSingleStep(kScrollStep);
}

void TimelineScrollArea::setContent(QWidget* content)
{
    content_ = content;
    content_->setParent(viewport());
    content_->setAutoFillBackground(true);
    layoutContent();
    content_->show();
}

void TimelineScrollArea::setContentSize(double width, int height)
{
    contentWidth_ = width;
    contentHeight_ = height;
    layoutContent();
}

QSize TimelineScrollArea::sizeHint() const
{
    const int line = fontMetrics().height();
    QSize size = content_ != nullptr ? QSize(static_cast<int>(std::min(contentWidth_, 1e6)), content_->height())
                                     : QSize(12 * line, 8 * line);
    size += QSize(2 * frameWidth(), 2 * frameWidth());
    if (verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn) {
        size.rwidth() += verticalScrollBar()->sizeHint().width();
    }
    if (horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn) {
        size.rheight() += horizontalScrollBar()->sizeHint().height();
    }
    return size.boundedTo(QSize(36 * line, 24 * line));
}

void TimelineScrollArea::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    layoutContent();
}

void TimelineScrollArea::scrollContentsBy(int, int dy)
{
    if (content_ != nullptr && dy != 0) {
        content_->move(0, -verticalScrollBar()->value());
    }
}

void TimelineScrollArea::layoutContent()
{
    const QSize visible = viewport()->size();
    const double widest = std::numeric_limits<int>::max();
    const double width = std::min(std::ceil(contentWidth_), widest);
    horizontalScrollBar()->setRange(0, static_cast<int>(std::max(0.0, width - visible.width())));
    horizontalScrollBar()->setPageStep(visible.width());
    const int height = std::max(contentHeight_, visible.height());
    verticalScrollBar()->setRange(0, height - visible.height());
    verticalScrollBar()->setPageStep(visible.height());
    if (content_ != nullptr) {
        content_->setGeometry(0, -verticalScrollBar()->value(), visible.width(), height);
    }
}

} // namespace vorlen
