#pragma once

#include "Core/Input/EditorCommand.h"

#include <QWidget>

#include <optional>
#include <vector>

class QLineEdit;
class QListWidget;

namespace vorlen {

class EditorModel;

// The floating search box over the editor that lists the editor's commands (every one but itself) with their
// descriptions and shortcuts, keeps those whose title or description contains the typed text (best matches
// first), and runs the chosen one after closing. Up and Down move the highlight, Return runs it (the first result when
// none is highlighted), Escape closes; a click runs the clicked row. Thread: main thread only.
class CommandPalette final : public QWidget {
    Q_OBJECT
public:
    CommandPalette(EditorModel& model, QWidget* parent);

    // The commands shown for `query`: those whose title or description contains it, best first (the query as a
    // whole word of the title, then as a word's start, then anywhere in the title, then in the description only),
    // in the command table's order within each.
    static std::vector<EditorCommand> results(const QString& query);
    // The highlighted row; may lie outside the results (no row highlighted).
    int index() const { return index_; }
    const std::vector<EditorCommand>& shown() const { return shown_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refill();
    void setIndex(int index);
    void run(std::optional<EditorCommand> command);

    EditorModel& model_;
    QLineEdit* field_ = nullptr;
    QListWidget* list_ = nullptr;
    std::vector<EditorCommand> shown_;
    int index_ = 0;
};

} // namespace vorlen
