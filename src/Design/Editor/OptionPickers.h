#pragma once

#include "Design/DesignButton.h"
#include "Design/Option.h"

#include <QWidget>

class QMenu;

namespace vorlen {

// The shared frame of ChipPicker and IconPicker: a row of option buttons, 2 apart inside a 2-pixel padding, on a
// rounded panel with a hairline border. A click on an option writes its value (also when it is already chosen)
// and emits selectionEdited(); setSelection() changes it without a signal. An option carrying the selected value
// shows chosen; none does when no option carries it. Each option is an accessible radio button with a press
// action. Thread: main thread only.
class OptionRow : public QWidget {
    Q_OBJECT
public:
    const QVariant& selection() const { return selection_; }
    void setSelection(const QVariant& selection);
    const Options& options() const { return options_; }
    // The button of option `index`.
    DesignButton* optionButton(qsizetype index) const { return buttons_.value(index); }

signals:
    void selectionEdited(const QVariant& value);

protected:
    OptionRow(Options options, QVariant selection, double frameRadius, QWidget* parent);
    void addOptionButton(DesignButton* button);
    void paintEvent(QPaintEvent* event) override;

private:
    Options options_;
    QVariant selection_;
    double frameRadius_;
    QList<DesignButton*> buttons_;
};

// Text chips that share the row's width equally; the control is `height` high (chips `height` − 4).
class ChipPicker : public OptionRow {
    Q_OBJECT
public:
    ChipPicker(Options options, QVariant selection, double height = 28, QWidget* parent = nullptr);
};

// A compact row of 26 by 24 icon buttons (an option's text is its symbol name); n options make it n × 28 + 2 wide
// and 28 high.
class IconPicker : public OptionRow {
    Q_OBJECT
public:
    IconPicker(Options options, QVariant selection, QWidget* parent = nullptr);
};

// A dark 26-pixel pop-up button naming the current choice (the first option carrying the selected value, else
// nothing) beside an up-and-down chevron; a click opens a menu of all options below it, the current one checked.
// Picking one writes its value (also when it is already chosen) and emits selectionEdited(); dismissing the menu
// changes nothing. Accessibility: a menu button whose value is the current name and whose press action opens the
// menu. Thread: main thread only.
class DarkMenu : public DesignButton {
    Q_OBJECT
public:
    DarkMenu(Options options, QVariant selection, QWidget* parent = nullptr);

    const QVariant& selection() const { return selection_; }
    void setSelection(const QVariant& selection);
    // Fills `menu` with one action per option in order, the selected one checked; triggering an action picks it.
    void fillMenu(QMenu& menu);

    QSize sizeHint() const override;
    QAccessible::Role accessibleRole() const override { return QAccessible::ButtonMenu; }
    QString accessibleValue() const override { return selectedOptionText(options_, selection_); }

signals:
    void selectionEdited(const QVariant& value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void pick(qsizetype index);
    void openMenu();

    Options options_;
    QVariant selection_;
};

} // namespace vorlen
