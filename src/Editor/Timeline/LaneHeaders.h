#pragma once

#include "Editor/Timeline/TimelineRows.h"

#include <QWidget>

#include <vector>

class QAbstractButton;

namespace vorlen {

class EditorModel;

// The fixed column left of the lanes: one header per row of the lane stack, each exactly as tall as its lane. The
// record row's header is a button that shows or hides the recording's source sub-lanes.
// Thread: main thread only.
class LaneHeaders final : public QWidget {
    Q_OBJECT
public:
    LaneHeaders(EditorModel& model, QWidget* parent);

    // Lays the headers out for `rows` (the same list the lane stack uses).
    void setRows(std::vector<TimelineRow> rows);
    QAbstractButton* recordButton() const { return record_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    EditorModel& model_;
    std::vector<TimelineRow> rows_;
    QAbstractButton* record_ = nullptr;
};

} // namespace vorlen
