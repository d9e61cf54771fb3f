#pragma once

#include "Export/ExportSheetState.h"

#include <QWidget>

class QVBoxLayout;

namespace vorlen {

// One section of the export sheet's form: its rows, their controls wired to the sheet's state, and refresh() to
// bring them in line with it. The sheet stacks the sections and refreshes them in order whenever the state changes.
// Thread: main thread only. The state outlives the section.
class ExportFormSection : public QWidget {
    Q_OBJECT
public:
    explicit ExportFormSection(ExportSheetState& state, QWidget* parent = nullptr);

    // Shows the rows that apply to the state's tab and sets every control to the state's values. Emits no signal.
    virtual void refresh() = 0;

signals:
    // A control changed something the state does not hold (a preference, what is unfolded): the whole sheet must
    // be refreshed.
    void refreshRequested();

protected:
    // The column the rows stack in, made on first use (no margins, no spacing).
    QVBoxLayout& column();
    // Appends a row titled `title` at the left with `content` beside it and a hairline under both; the row (named
    // `title` for assistive technology) takes `content` and is returned.
    QWidget* addRow(const QString& title, QWidget* content);

    ExportSheetState& state_;

private:
    QVBoxLayout* column_ = nullptr;
};

} // namespace vorlen
