#pragma once

#include "Core/Document/CaptionTrack.h"

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>
#include <vector>

class QScrollArea;

namespace vorlen {

class CaptionRow;
class EditorModel;

// The caption lines of the Captions tab, one CaptionRow each in the stored order, inside the form's scroll area.
// A transcript may hold thousands of lines, so rows exist only for the lines in and near the visible part of the
// scroll area (and for a row being typed in); the others are counted by their estimated height. Rows are kept per
// line id, so a row keeps its draft while lines before it come and go; a row scrolled far away writes its draft
// back as it goes. The model must outlive the list. Thread: main thread only.
class CaptionList : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSpacing = 6;
    // Narrower than this the list is not laid out yet: rows wait, heights are rough.
    static constexpr int kNarrowest = 40;

    explicit CaptionList(EditorModel& model, QWidget* parent = nullptr);

    // The lines as the project holds them now, and the selected line.
    void setLines(const CaptionSegmentList& lines, const std::optional<QUuid>& selected);
    int lineCount() const { return int(lines_.size()); }
    // The row of line `id` while it exists (its line is in or near view, or being typed in); null otherwise.
    CaptionRow* row(const QUuid& id) const { return rows_.value(id); }
    int liveRowCount() const { return int(rows_.size()); }

    QSize sizeHint() const override { return {width(), height()}; }
    QSize minimumSizeHint() const override { return {0, height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void measure(std::size_t from);
    void place();
    void showVisibleRows();
    int estimate(const CaptionSegment& line) const;

    EditorModel& model_;
    CaptionSegmentList lines_;
    std::vector<int> heights_;
    std::vector<int> tops_;
    QHash<QUuid, CaptionRow*> rows_;
    std::optional<QUuid> selected_;
    QPointer<QScrollArea> scroll_;
    int measuredWidth_ = -1;
};

} // namespace vorlen
