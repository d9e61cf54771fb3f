#pragma once

#include "Editor/Timeline/TimelineLane.h"

#include <QUuid>

#include <optional>

namespace vorlen {

struct ExtraAudioTrack;
struct Project;

// The music lane: one block per extra audio track from its start, as long as its sound (a looping track to the end
// of the timeline). A drag moves a track, shown unheld and stored held to the timeline on release; the context
// menu sets loop and volume, starts the track at the playhead or removes it. Without tracks the lane offers
// "Add music or sound", which imports media.
// Thread: main thread only.
class MusicLane final : public TimelineLane {
    Q_OBJECT
public:
    MusicLane(EditorModel& model, QWidget* parent);

    // Shown start and length of `track` in seconds, with `dragDelta` added to its start.
    static std::pair<double, double> shownSpan(const ExtraAudioTrack& track, const Project& project, double duration,
                                               double dragDelta);
    std::optional<QRectF> blockRect(const QUuid& trackID) const;
    // The empty lane's button.
    QRectF addButtonRect() const;
    std::vector<AccessibleItem> accessibleItems() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    std::optional<QUuid> trackAt(QPointF point) const;

    struct Press {
        QUuid id;
        QPointF at;
        bool dragging = false;
    };
    std::optional<Press> press_;
    std::optional<std::pair<QUuid, double>> drag_;
    bool pressedAdd_ = false;
};

} // namespace vorlen
