#pragma once

#include "Editor/Timeline/TimelineLane.h"

#include <QUuid>

#include <functional>
#include <optional>

namespace vorlen {

struct Marker;

// The time ruler, the top row of the timeline: ticks and labels at the zoom's step, the In/Out band and the range
// markers' bars, with the marker pins along its lower edge and the mistake flags near its top. A press or drag on
// it scrubs the playhead (paused); a click on a pin selects and seeks to its marker, a click on a flag plays the
// flagged stretch, and both have a context menu that removes their marker.
// Thread: main thread only.
class RulerLane : public TimelineLane {
    Q_OBJECT
public:
    // `setScrubbing` tells the panel when a press on the ruler starts and ends.
    RulerLane(EditorModel& model, std::function<void(bool)> setScrubbing, QWidget* parent);

    // The marker whose pin or flag lies under the content point `point`, and which of the two it is.
    struct MarkerHit {
        QUuid id;
        bool isFlag = false;
    };
    std::optional<MarkerHit> markerAt(QPointF point) const;
    // "tag · note · m:ss" of a pin, the parts that are present.
    static QString pinToolTip(const Marker& marker);
    std::vector<AccessibleItem> accessibleItems() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;

private:
    void clickMarker(const MarkerHit& hit);

    std::function<void(bool)> setScrubbing_;
    bool scrubbing_ = false;
};

} // namespace vorlen
