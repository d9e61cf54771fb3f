#include "Design/FormRow.h"
#include "DesignTestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorlen {
namespace {

// One entry of a row under test: a fixed width, an expanding widget with a stretch, or a bare stretch.
struct Piece {
    enum class Kind { fixed, expanding, space } kind;
    int width = 0;
    int stretch = 0;
};

struct RowCase {
    const char* name;
    int spacing;
    std::vector<Piece> pieces;
    std::vector<int> expectedX;
    std::vector<int> expectedWidths;
};

class FormBoxRowTest : public testing::TestWithParam<RowCase> {};

// A row 200 wide placed in a column 10 apart, as the forms nest them.
TEST_P(FormBoxRowTest, PlacesItsWidgetsWithoutMarginsAtItsSpacing)
{
    QWidget holder;
    auto* column = FormBox::column(10);
    holder.setLayout(column);
    auto* row = FormBox::row(GetParam().spacing);
    std::vector<QWidget*> widgets;
    for (const Piece& piece : GetParam().pieces) {
        if (piece.kind == Piece::Kind::space) {
            row->add({FormItem::space(piece.stretch)});
            continue;
        }
        auto* widget = new QWidget;
        if (piece.kind == Piece::Kind::fixed) {
            widget->setFixedSize(piece.width, 20);
        } else {
            widget->setFixedHeight(20);
            widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        }
        row->add({{widget, piece.stretch}});
        widgets.push_back(widget);
    }
    column->add({row});
    holder.resize(200, 20);
    holder.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(widgets.size(), GetParam().expectedX.size());
    for (std::size_t index = 0; index < widgets.size(); ++index) {
        EXPECT_EQ(widgets[index]->x(), GetParam().expectedX[index]) << "widget " << index;
        EXPECT_EQ(widgets[index]->y(), 0) << "widget " << index;
        EXPECT_EQ(widgets[index]->width(), GetParam().expectedWidths[index]) << "widget " << index;
    }
}

using Kind = Piece::Kind;
INSTANTIATE_TEST_SUITE_P(
    Rows, FormBoxRowTest,
    testing::Values(
        // The stretch takes 200 - 20 - 30 - 2 × 4 = 142, so the second starts at 200 - 30.
        RowCase{"spacePushesTheRestToTheEnd",
                4,
                {{Kind::fixed, 20}, {Kind::space, 0, 1}, {Kind::fixed, 30}},
                {0, 170},
                {20, 30}},
        RowCase{"trailingSpaceKeepsThemLeft",
                6,
                {{Kind::fixed, 20}, {Kind::fixed, 30}, {Kind::space, 0, 1}},
                {0, 26},
                {20, 30}},
        // The expanding widget takes what the fixed one and the spacing leave: 200 - 30 - 10.
        RowCase{"stretchedWidgetTakesTheRoom", 10, {{Kind::expanding, 0, 1}, {Kind::fixed, 30}}, {0, 170}, {160, 30}},
        // No spacing of its own: the enclosing column's 10.
        RowCase{"negativeSpacingTakesTheEnclosingOne",
                -1,
                {{Kind::fixed, 20}, {Kind::fixed, 30}, {Kind::space, 0, 1}},
                {0, 30},
                {20, 30}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(FormGrid, PlacesCellsRowByRowAndSharesTheWidthEquallyWhenAsked)
{
    QWidget holder;
    auto* grid = new FormGrid(5, 6);
    grid->shareWidth();
    holder.setLayout(grid);
    std::vector<QWidget*> cells;
    for (int index = 0; index < 7; ++index) {
        auto* cell = new QWidget;
        cell->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        cell->setFixedHeight(20);
        // Cells asking for different widths still get equal columns.
        cell->setMinimumWidth(index == 0 ? 40 : 10);
        grid->place(cell, index);
        cells.push_back(cell);
    }
    holder.resize(300, 46);
    holder.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(cells[0]->pos(), QPoint(0, 0));
    EXPECT_EQ(cells[5]->pos(), QPoint(0, 26)) << "the sixth starts the second row, 20 + 6 below";
    EXPECT_EQ(cells[6]->x(), cells[1]->x()) << "and the seventh sits under the second";
    for (QWidget* cell : cells) {
        // (300 - 4 × 6) / 5 = 55.2 per column.
        EXPECT_NEAR(cell->width(), 55, 1);
    }
    EXPECT_EQ(cells[1]->x() - cells[0]->x(), cells[0]->width() + 6);
}

TEST(FormPanel, ShowsAndHidesItsWholeContentAndNamesItsBox)
{
    QWidget holder;
    auto* outer = FormBox::column(0);
    holder.setLayout(outer);
    auto* first = new QWidget;
    first->setFixedSize(40, 20);
    auto* second = new QWidget;
    second->setFixedSize(40, 20);
    FormPanel* panel = FormPanel::row(8, {first, second, FormItem::space()});
    outer->add({panel});
    holder.resize(200, 40);
    holder.show();
    QCoreApplication::processEvents();
    ASSERT_NE(panel->box(), nullptr);
    EXPECT_EQ(second->x(), 48) << "40 wide, then 8 apart";
    EXPECT_TRUE(first->isVisible());
    panel->setVisible(false);
    EXPECT_FALSE(first->isVisible());
    EXPECT_FALSE(second->isVisible());

    FormPanel grid(new FormGrid(3, 4));
    EXPECT_EQ(grid.box(), nullptr) << "a panel of another layout has no box";
}

} // namespace
} // namespace vorlen
