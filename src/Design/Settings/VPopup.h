#pragma once

#include "Design/DesignButton.h"
#include "Design/Option.h"

#include <functional>
#include <optional>

class QMenu;

namespace vorlen {

// Fills `menu` with one action per title, in order, each enabled; the action at `selected` is checked.
void fillPopUpMenu(QMenu& menu, const QStringList& titles, std::optional<qsizetype> selected);
// Opens a menu of `titles` the way a native pop-up button does: the selected item lies over the point (−9, 1) of
// `anchor`; without one, the menu's top-left corner is there. Returns at once, with the menu shown: no event loop
// of its own runs, so nothing done while it is open (a screen reader's press elsewhere, a pane made again) can
// delete `anchor` under a caller still waiting for the menu. The menu is a child of `anchor`, goes with it and
// deletes itself once closed. `picked` gets the index chosen, only while `anchor` exists; a dismissed menu calls
// nothing. Main thread only.
QMenu* popUpMenu(QWidget& anchor, const QStringList& titles, std::optional<qsizetype> selected,
                 std::function<void(qsizetype)> picked);

// The settings window's choice control: a 24-pixel rounded button with the current choice's title (the first
// option carrying the selected value, else nothing) and an up-and-down chevron; as wide as its widest title, so it
// keeps its width when the choice changes. A click (while enabled) opens popUpMenu(); picking item i writes the
// value of option i of the list as it was at that click and emits selectionEdited(); dismissing changes nothing.
// Accessibility: a combo box whose value is the current title; its press action opens the menu.
// Thread: main thread only.
class VPopup : public DesignButton {
    Q_OBJECT
public:
    VPopup(Options options, QVariant selection, double fontSize = 13, QWidget* parent = nullptr);

    const QVariant& selection() const { return selection_; }
    void setSelection(const QVariant& selection);
    const Options& options() const { return options_; }
    void setOptions(Options options);
    QString currentTitle() const { return selectedOptionText(options_, selection_); }

    QSize sizeHint() const override;
    QAccessible::Role accessibleRole() const override { return QAccessible::ComboBox; }
    QString accessibleValue() const override { return currentTitle(); }

signals:
    void selectionEdited(const QVariant& value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void openMenu();

    Options options_;
    QVariant selection_;
    double fontSize_;
};

} // namespace vorlen
