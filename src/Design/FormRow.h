#pragma once

#include <QBoxLayout>
#include <QGridLayout>
#include <QWidget>

#include <initializer_list>

namespace vorlen {

// One entry of a form's row or column: a widget or a nested layout with its stretch factor (a widget also with
// its alignment), or, with neither, a stretch that takes the room left over. Placing an entry hands its widget or
// layout to the box.
struct FormItem {
    FormItem(QWidget* widget, int stretch = 0, Qt::Alignment alignment = {})
        : widget(widget), stretch(stretch), alignment(alignment)
    {
    }
    FormItem(QLayout* layout, int stretch = 0) : layout(layout), stretch(stretch) {}
    static FormItem space(int stretch = 1) { return FormItem(static_cast<QWidget*>(nullptr), stretch); }

    QWidget* widget = nullptr;
    QLayout* layout = nullptr;
    int stretch = 0;
    Qt::Alignment alignment;
};

// A row or column of a form without margins of its own, `spacing` apart; a negative spacing takes the spacing of
// the layout it is put in. Thread: main thread only.
class FormBox : public QBoxLayout {
    Q_OBJECT
public:
    FormBox(Direction direction, int spacing, std::initializer_list<FormItem> items = {});

    static FormBox* row(int spacing, std::initializer_list<FormItem> items = {});
    static FormBox* column(int spacing, std::initializer_list<FormItem> items = {});

    // Appends `items` in order.
    void add(std::initializer_list<FormItem> items);
};

// A grid of cells `columns` to a row, `spacing` apart both ways, without margins. Thread: main thread only.
class FormGrid : public QGridLayout {
    Q_OBJECT
public:
    FormGrid(int columns, int spacing);

    // Puts `cell` at position `index`, counted row by row.
    void place(QWidget* cell, int index);
    // Shares the width equally among the columns, each at least 10 wide, whatever the cells ask for.
    void shareWidth();

private:
    int columns_;
};

// A part of a form shown and hidden as a whole: a widget holding one layout. Thread: main thread only.
class FormPanel : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of `layout` as it is (margins included).
    explicit FormPanel(QLayout* layout, QWidget* parent = nullptr);

    static FormPanel* row(int spacing, std::initializer_list<FormItem> items = {});
    static FormPanel* column(int spacing, std::initializer_list<FormItem> items = {});

    // The panel's box; null when it holds another kind of layout.
    FormBox* box() const;
};

} // namespace vorlen
