#pragma once

#include "Editor/Timeline/TimelineRows.h"
#include "Editor/Timeline/TimelineScrollArea.h"

#include <QStringList>
#include <QWidget>

#include <optional>
#include <vector>

class QNativeGestureEvent;

namespace vorlen {

class EditorModel;
class LaneHeaders;
class TimelineLane;
class TimelineOverlay;
class TimelineRubberBand;
class TimelineToolbar;

// The editor's timeline: the toolbar, the fixed lane headers and the horizontally scrolled lane stack with the
// marker flags and the playhead over it. It owns the scrolling rules: fitting the project into view, keeping the
// playhead (or the point under the pointer, or the middle) still while the scale changes, and following the
// playhead while playing. Files dropped on the lanes (text/uri-list) are inserted where they fall. The scale itself is
// the model's pixelsPerSecond, which every lane reads. Ctrl- or Alt-scrolling over the lanes zooms around the pointer
// and so does a touchpad pinch where the desktop delivers one; plain scrolling moves through the lanes (the headers
// move with them, the ruler stays at the top), Shift-scrolling or a sideways wheel along the timeline. The lanes are as
// wide as the visible area and draw the stretch at the scroll offset, so a timeline of any length and scale scrolls to
// its end. Thread: main thread only.
class TimelinePanel final : public QWidget {
    Q_OBJECT
public:
    TimelinePanel(EditorModel& model, QWidget* parent);

    double contentWidth() const;
    void fit();
    void keepInPlace(double oldScale, double newScale);
    void followPlayhead(double seconds);
    void zoomStep(double factor);
    // A wheel zoom by `factor` keeping the visible-area x `anchor` still.
    void wheelZoom(double factor, double anchor);
    // Inserts the local files `paths` one after another at timeline `seconds`, as files dropped from a file
    // manager are (a movie spliced in as a clip, a sound as a track, a picture as an image overlay).
    void insertDropped(QStringList paths, double seconds);

    double offsetX() const { return offsetX_; }
    double visibleWidth() const { return visibleWidth_; }
    bool isScrubbing() const { return scrubbing_; }
    TimelineScrollArea* scrollArea() const { return scroll_; }
    // The lane of `kind` shown now, if any (the first sub-lane for sourceSubLane).
    TimelineLane* lane(TimelineRow::Kind kind) const;
    // The lane stack: as wide as the visible area, its lanes showing content x from offsetX() on.
    QWidget* content() const { return content_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuildRows();
    void relayoutContent();
    void scrollTo(double x);
    // Hands the horizontal scroll position to the lanes and the layers over them.
    void showOrigin();
    // Keeps the ruler (and its header) at the top of the visible area, over the lanes scrolled under it.
    void pinRuler();
    // A touchpad pinch over the lanes (`over` is the widget it arrived at): scales from the value it started with,
    // around the point where it started.
    void pinch(const QNativeGestureEvent& gesture, QWidget& over);

    EditorModel& model_;
    TimelineToolbar* toolbar_ = nullptr;
    QWidget* headerColumn_ = nullptr;
    LaneHeaders* headers_ = nullptr;
    QWidget* rulerHeader_ = nullptr;
    TimelineScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    TimelineOverlay* overlay_ = nullptr;
    TimelineRubberBand* band_ = nullptr;
    std::vector<TimelineRow> rows_;
    std::vector<std::pair<TimelineRow, TimelineLane*>> lanes_;

    double visibleWidth_ = 1000;
    bool scrubbing_ = false;
    double offsetX_ = 0;
    std::optional<double> zoomAnchor_;
    std::optional<double> pinchBase_;
    double pinchMagnification_ = 1;
    double pinchStartX_ = 0;
    bool fitting_ = false;
    double shownScale_ = 0;
    bool fittedOnce_ = false;
};

} // namespace vorlen
