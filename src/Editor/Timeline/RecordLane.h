#pragma once

#include "Core/Document/Project.h"
#include "Editor/Timeline/TimelineLane.h"
#include "Services/ThumbnailStrip.h"

#include <QPixmap>
#include <QPointF>
#include <QUuid>

#include <optional>

namespace vorlen {

// The record lane: the project's clips end to end, one block each (its colour, filmstrip, waveform, dead-air marks,
// title and length), with an invisible trim handle over each end. Dragging a handle previews the trim on the block
// alone and trims the clip as one undo step on release; a click selects the clip (Ctrl toggles it in the
// selection) or, with the blade, cuts it there. A block's context menu splits at the playhead, sets the speed,
// mutes and deletes.
// Thread: main thread only.
class RecordLane : public TimelineLane {
    Q_OBJECT
public:
    RecordLane(EditorModel& model, QWidget* parent);

    // The block's first label line: the media item's name ("Media" when gone), "Freeze", or "Clip " and the
    // recorded window's name ("Screen" without recording information).
    static QString clipTitle(const Project& project, const Clip& clip);
    // "m:ss" of the clip's timeline length, then " · 2x" for a speed other than 1 and " · muted".
    static QString clipLabel(const PlacedClip& placed);
    // Width of each trim handle of a block `width` wide: 8, or a fifth-ish of a narrow block; 0 below 12.
    static double handleWidth(double width);

    // The block of the clip `id` as it is drawn now (trim preview included), in content coordinates.
    std::optional<QRectF> blockRect(const QUuid& id) const;
    std::vector<AccessibleItem> accessibleItems() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;

private:
    enum class Part { body, leadingHandle, trailingHandle };
    struct Hit {
        PlacedClip placed;
        Part part = Part::body;
        QRectF block;
    };
    struct Trim {
        QUuid id;
        bool leading = true;
        double delta = 0;
    };
    struct Press {
        Hit hit;
        QPointF at;
        bool dragging = false;
    };

    QRectF shownBlock(const PlacedClip& placed) const;
    std::optional<Hit> hitAt(QPointF point) const;
    void paintBlock(QPainter& painter, const PlacedClip& placed, const QRectF& block) const;
    // The filmstrip's frames scaled to one tile each, made again when the strip or the tile size changes.
    const std::vector<QPixmap>& scaledTiles(const std::vector<ThumbnailStrip::Frame>& frames, QSize size) const;

    mutable std::vector<QPixmap> tiles_;
    mutable const void* tileSource_ = nullptr;
    mutable std::size_t tileCount_ = 0;
    mutable QSize tileSize_;
    std::optional<Trim> trim_;
    std::optional<Press> press_;
};

} // namespace vorlen
