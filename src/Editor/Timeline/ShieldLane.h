#pragma once

#include "Core/Document/Overlay.h"
#include "Core/Document/PlacedClip.h"
#include "Editor/Timeline/TimelineLane.h"

#include <optional>
#include <vector>

namespace vorlen {

struct Project;

// The Secret Shield row of the timeline: one small bar per place where a mask's stretch of the recording is shown,
// coloured by its review state, with overlapping bars stacked in up to five rows (the surplus shares the fifth).
// A click on a bar selects the mask and opens the Secret Shield tab; the bars are not dragged. Nothing is cached:
// every paint lays the bars out again from the project. Thread: main thread only.
class ShieldLane final : public TimelineLane {
    Q_OBJECT
public:
    ShieldLane(EditorModel& model, QWidget* parent);

    static constexpr int kMaxRows = 5;
    static constexpr double kRowPitch = 13;
    static constexpr double kTopInset = 4;
    static constexpr double kBarHeight = 11;
    static constexpr double kShortestBar = 6;
    static constexpr double kFollowTolerance = 0.000001;

    struct Item {
        Overlay overlay; // a copy; its redaction is present
        TimeRange range; // timeline seconds
        int row = 0;     // 0 to 4

        bool operator==(const Item&) const = default;
    };

    // The bars of `project` in drawing order: every showing of every mask, sorted stably by start, each in the
    // first row whose last bar ends by its start (within a microsecond), else a new row, else row 4. Pure.
    static std::vector<Item> layout(const Project& project);
    // Rows used × 13 + 8 pixels; 21 when there is nothing to lay out.
    static int height(const Project& project);
    // The bar's rectangle at `pixelsPerSecond`, in content coordinates.
    static QRectF barRect(const Item& item, double pixelsPerSecond);
    // "API key / token — pending".
    static QString tooltip(const Redaction& redaction);

    std::vector<AccessibleItem> accessibleItems() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // The topmost bar under `point`: the last drawn.
    std::optional<Item> itemAt(const QPointF& point) const;
};

} // namespace vorlen
