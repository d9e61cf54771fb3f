#pragma once

#include "Editor/Model/EditorTypes.h"
#include "Editor/Timeline/TimelineLane.h"

#include <QUuid>

#include <optional>
#include <vector>

namespace vorlen {

// A lane of timed blocks on a track: a click on the empty track adds one there, a click on a block selects it, a
// drag on a block moves it and a drag on one of its 7-pixel edges moves that edge. The drag shows on the lane
// only; its release is one undo step through the model, placed from the block as the document holds it then.
// Thread: main thread only.
class SpanLane : public TimelineLane {
    Q_OBJECT
public:
    struct Block {
        QUuid id;
        double start = 0;
        double end = 0;
    };

    // The block of `id` as drawn now (a drag included), in content coordinates.
    std::optional<QRectF> blockRect(const QUuid& id) const;
    std::vector<AccessibleItem> accessibleItems() const override;

protected:
    SpanLane(EditorModel& model, const QString& accessibleName, double trackHeight, double blockHeight,
             QWidget* parent);

    virtual std::vector<Block> blocks() const = 0;
    // Where the block shows while `drag` of `delta` seconds is held on it.
    virtual TimeSpan shown(const Block& block, LaneDrag drag, double delta) const = 0;
    virtual bool isSelected(const QUuid& id) const = 0;
    virtual QString blockName(const QUuid& id) const = 0;
    virtual void paintTrack(QPainter& painter, const QRectF& track) const = 0;
    virtual void paintBlock(QPainter& painter, const QUuid& id, const QRectF& rect, bool selected) const = 0;
    virtual void clickTrack(double seconds) = 0;
    virtual void clickBlock(const QUuid& id) = 0;
    virtual void commit(const QUuid& id, LaneDrag drag, double delta) = 0;

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Drag {
        QUuid id;
        LaneDrag mode = LaneDrag::move;
        double delta = 0;
    };
    struct Press {
        QUuid id;
        LaneDrag mode = LaneDrag::move;
        QPointF at;
        bool dragging = false;
        bool onTrack = false;
    };

    QRectF rectOf(const Block& block) const;
    std::optional<Press> pressAt(QPointF point) const;

    double trackHeight_;
    double blockHeight_;
    std::optional<Drag> drag_;
    std::optional<Press> press_;
};

// The zoom lane: the project's zoom segments; an empty place adds a zoom, a drag is placed with the neighbours,
// a 0.3 s minimum and snapping on release.
class ZoomLane final : public SpanLane {
    Q_OBJECT
public:
    ZoomLane(EditorModel& model, QWidget* parent);

protected:
    std::vector<Block> blocks() const override;
    TimeSpan shown(const Block& block, LaneDrag drag, double delta) const override;
    bool isSelected(const QUuid& id) const override;
    QString blockName(const QUuid& id) const override;
    void paintTrack(QPainter& painter, const QRectF& track) const override;
    void paintBlock(QPainter& painter, const QUuid& id, const QRectF& rect, bool selected) const override;
    void clickTrack(double seconds) override;
    void clickBlock(const QUuid& id) override;
    void commit(const QUuid& id, LaneDrag drag, double delta) override;
};

// The camera lane: the project's camera scenes; an empty place adds a scene hiding the camera, a drag shows its
// held place live and snaps to the playhead on release.
class CameraLane final : public SpanLane {
    Q_OBJECT
public:
    CameraLane(EditorModel& model, QWidget* parent);

protected:
    std::vector<Block> blocks() const override;
    TimeSpan shown(const Block& block, LaneDrag drag, double delta) const override;
    bool isSelected(const QUuid& id) const override;
    QString blockName(const QUuid& id) const override;
    void paintTrack(QPainter& painter, const QRectF& track) const override;
    void paintBlock(QPainter& painter, const QUuid& id, const QRectF& rect, bool selected) const override;
    void clickTrack(double seconds) override;
    void clickBlock(const QUuid& id) override;
    void commit(const QUuid& id, LaneDrag drag, double delta) override;
};

} // namespace vorlen
