#include "Design/FormRow.h"

namespace vorlen {

FormBox::FormBox(Direction direction, int spacing, std::initializer_list<FormItem> items) : QBoxLayout(direction)
{
    setContentsMargins(0, 0, 0, 0);
    setSpacing(spacing);
    add(items);
}

FormBox* FormBox::row(int spacing, std::initializer_list<FormItem> items)
{
    return new FormBox(LeftToRight, spacing, items);
}

FormBox* FormBox::column(int spacing, std::initializer_list<FormItem> items)
{
    return new FormBox(TopToBottom, spacing, items);
}

void FormBox::add(std::initializer_list<FormItem> items)
{
    for (const FormItem& item : items) {
        if (item.widget != nullptr) {
            addWidget(item.widget, item.stretch, item.alignment);
        } else if (item.layout != nullptr) {
            addLayout(item.layout, item.stretch);
        } else {
            addStretch(item.stretch);
        }
    }
}

FormGrid::FormGrid(int columns, int spacing) : columns_(columns)
{
    setContentsMargins(0, 0, 0, 0);
    setHorizontalSpacing(spacing);
    setVerticalSpacing(spacing);
}

void FormGrid::place(QWidget* cell, int index)
{
    addWidget(cell, index / columns_, index % columns_);
}

void FormGrid::shareWidth()
{
    for (int column = 0; column < columns_; ++column) {
        setColumnStretch(column, 1);
        setColumnMinimumWidth(column, 10);
    }
}

FormPanel::FormPanel(QLayout* layout, QWidget* parent) : QWidget(parent)
{
    setLayout(layout);
}

FormPanel* FormPanel::row(int spacing, std::initializer_list<FormItem> items)
{
    return new FormPanel(FormBox::row(spacing, items));
}

FormPanel* FormPanel::column(int spacing, std::initializer_list<FormItem> items)
{
    return new FormPanel(FormBox::column(spacing, items));
}

FormBox* FormPanel::box() const
{
    return qobject_cast<FormBox*>(layout());
}

} // namespace vorlen
