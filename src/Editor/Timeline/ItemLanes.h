#pragma once

#include "Editor/Timeline/TimelineLane.h"

#include <QUuid>

#include <vector>

namespace vorlen {

// The read-only item rows of the timeline: captions, overlays and keystrokes. Each draws its items at the
// timeline's scale and turns a click on one into a selection or a jump of the playhead; none of them edits.
// Thread: main thread only.
class ItemLane : public TimelineLane {
    Q_OBJECT
public:
    struct Item {
        QUuid id;         // the caption or overlay; none for a keystroke
        double start = 0; // timeline seconds where the item is drawn
        QRectF rect;      // content coordinates
        QString text;
    };
    // The items as drawn now, in drawing order.
    virtual std::vector<Item> items() const = 0;
    std::vector<AccessibleItem> accessibleItems() const override;

protected:
    ItemLane(EditorModel& model, const QString& accessibleName, QWidget* parent);

    virtual void paintItem(QPainter& painter, const Item& item) const = 0;
    virtual void clickItem(const Item& item) = 0;

    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// Caption segments, placed where the recording clips show their source span (one block per showing).
class CaptionLane final : public ItemLane {
    Q_OBJECT
public:
    CaptionLane(EditorModel& model, QWidget* parent);
    std::vector<Item> items() const override;

protected:
    void paintItem(QPainter& painter, const Item& item) const override;
    void clickItem(const Item& item) override;
};

// Text, blur, highlight and image overlays (masks never show here).
class OverlayLane final : public ItemLane {
    Q_OBJECT
public:
    OverlayLane(EditorModel& model, QWidget* parent);
    std::vector<Item> items() const override;

protected:
    void paintItem(QPainter& painter, const Item& item) const override;
    void clickItem(const Item& item) override;
};

// The keystrokes typed while recording, as caps at every timeline time that shows them.
class KeysLane final : public ItemLane {
    Q_OBJECT
public:
    KeysLane(EditorModel& model, QWidget* parent);
    std::vector<Item> items() const override;

protected:
    void paintItem(QPainter& painter, const Item& item) const override;
    void clickItem(const Item& item) override;
};

} // namespace vorlen
