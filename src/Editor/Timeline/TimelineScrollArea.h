#pragma once

#include <QAbstractScrollArea>

namespace vorlen {

// The timeline's scrolling area. Vertically it scrolls the lane stack as a scroll area does; horizontally the stack
// is only as wide as the viewport and the scroll bar runs over the timeline's whole width, given as a number, so a
// timeline wider than any widget may be stays reachable to its end. The lanes draw the part at the bar's position
// themselves (the panel hands them the position). The horizontal range stops at 2^31 − 1 pixels (about 745 hours at
// the widest zoom). Thread: main thread only.
class TimelineScrollArea final : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TimelineScrollArea(QWidget* parent);

    // Places `content` (the lane stack) in the viewport; the area owns it afterwards.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }
    // The timeline's width and the lanes' height, in pixels. The stack takes the viewport's width and at least its
    // height, also when the viewport changes size; the scroll bars' ranges follow at once.
    void setContentSize(double width, int height);

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void layoutContent();

    QWidget* content_ = nullptr;
    double contentWidth_ = 0;
    int contentHeight_ = 0;
};

} // namespace vorlen
