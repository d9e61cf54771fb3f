/*
 * Builds the canvas popover's column of labels, fitting tiles and position grid, and keeps it in
 * step with the project. Data runs in a circle: a click edits the model, the model's change signal
 * leads to refresh(), and the marks are redrawn from the project. The tiles hold no copy of the
 * fitting and read it while painting, whereas the grid keeps its own selection, which refresh()
 * has to write back.
 */
#include "Editor/Preview/CanvasPopover.h"

#include "Base/Coding.h"
#include "Design/DesignButton.h"
#include "Design/Painting.h"
#include "Design/Symbols.h"
#include "Design/Theme.h"
#include "Editor/Model/EditorModel.h"
#include "Editor/Preview/GridPositionPicker.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace vorlen {

namespace {

// The constructor fills tiles_ in this order while fittingTile() indexes it by the enumerator's
// value, so the list must follow the numeric order of the enumerators.
constexpr std::array<CanvasFitting, 3> kCanvasFittings{CanvasFitting::fit, CanvasFitting::fill, CanvasFitting::stretch};

QString canvasFittingSymbol(CanvasFitting fitting)
{
    switch (fitting) {
    case CanvasFitting::fit:
        return QStringLiteral("arrow.up.and.down.square");
    case CanvasFitting::fill:
        return QStringLiteral("square.fill");
    case CanvasFitting::stretch:
        return QStringLiteral("arrow.left.and.right.square");
    }
    // Reached only by a value outside the listed enumerators; leaving out a default label lets the
    // compiler warn when a new one has no case.
    return {};
}

// A tile compares its fixed fitting with the project's whenever it paints or is asked for its
// checked state, so update() is enough to move the mark.
class FittingTile final : public DesignButton {
public:
    FittingTile(EditorModel& model, CanvasFitting fitting, QWidget* parent)
        : DesignButton(parent), model_(model), fitting_(fitting)
    {
        setText(rawValue(fitting));
        setFixedSize(96, 50);
    }

    bool isCurrent() const { return model_.project().canvas.fitting == fitting_; }
    QAccessible::Role accessibleRole() const override { return QAccessible::RadioButton; }
    std::optional<bool> accessibleChecked() const override { return isCurrent(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        const bool current = isCurrent();
        Painting::fillRounded(painter, box, 8, current ? Theme::controlBGHover() : Theme::panelBG2());
        Painting::strokeInside(painter, box, 8, current ? Theme::borderStrong() : Theme::border());
        // Glyph and title stacked 4 apart, centred: 15 + 4 + the title's line.
        const QFont titleFont = Theme::font(11.5, QFont::Medium);
        const double titleHeight = QFontMetricsF(titleFont).height();
        // With a title line of 14 in the 50-high tile, top is (50 - 33) / 2 = 8.5: the glyph spans
        // 8.5 to 23.5 and the title 27.5 to 41.5.
        const double top = (box.height() - (15 + 4 + titleHeight)) / 2;
        Symbols::draw(painter, canvasFittingSymbol(fitting_), QRectF(0, top, box.width(), 15), 15, QFont::Normal,
                      Theme::text());
        Painting::text(painter, QRectF(0, top + 19, box.width(), titleHeight), titleFont, Theme::text(), text(),
                       Qt::AlignHCenter | Qt::AlignVCenter);
    }

private:
    EditorModel& model_;
    CanvasFitting fitting_;
};

// The label is created without a parent; adding it to the popover's layout gives it one, and with
// that an owner.
QLabel* canvasPopoverLabel(const QString& text, double pixels, QFont::Weight weight, const QColor& color)
{
    auto* label = new QLabel(text);
    label->setFont(Theme::font(pixels, weight));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

} // namespace

CanvasPopover::CanvasPopover(EditorModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    setAccessibleName(QStringLiteral("Canvas"));
    setFixedWidth(340);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(12);
    stack->addWidget(canvasPopoverLabel(QStringLiteral("Canvas"), 14, QFont::DemiBold, Theme::text()));
    stack->addWidget(canvasPopoverLabel(QStringLiteral("Fitting"), 12.5, QFont::Medium, Theme::textSecondary()));
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(8);
    for (std::size_t i = 0; i < kCanvasFittings.size(); ++i) {
        const CanvasFitting fitting = kCanvasFittings[i];
        auto* tile = new FittingTile(model_, fitting, this);
        // The fitting is captured by value because the loop variable is gone by the time of a
        // click.
        connect(tile, &QAbstractButton::clicked, this, [this, fitting] {
            model_.edit(std::nullopt, [fitting](Project& project) { project.canvas.fitting = fitting; });
        });
        tiles_[i] = tile;
        tiles->addWidget(tile);
    }
    // The tiles and their gaps take 3 * 96 + 2 * 8 = 304 of the 308 inside the margins; the
    // stretch takes the other 4, keeping the row at the left.
    tiles->addStretch();
    stack->addLayout(tiles);
    stack->addWidget(canvasPopoverLabel(QStringLiteral("Position"), 12.5, QFont::Medium, Theme::textSecondary()));
    picker_ = new GridPositionPicker(model_.project().canvas.position, QSizeF(30, 20), false, this);
    picker_->setAccessibleName(QStringLiteral("Position"));
    auto position = model_.binding<GridPosition>(
        QStringLiteral("canvas.position"), [](auto& project) -> auto& { return project.canvas.position; }, false);
    // Just the setter is copied into the connection, as the local binding ends with the
    // constructor. The grid does not mark the picked cell itself; that waits for refresh().
    connect(picker_, &GridPositionPicker::positionPicked, this,
            [set = position.set](GridPosition picked) { set(picked); });
    stack->addWidget(picker_);
    connect(&model_, &EditorModel::changed, this, [this](EditorModel::Field field) {
        if (field == EditorModel::Field::project) {
            refresh();
        }
    });
}

// The array access is unchecked, so the enumerator's value must lie in 0 to 2.
DesignButton* CanvasPopover::fittingTile(CanvasFitting fitting) const
{
    return tiles_[static_cast<std::size_t>(fitting)];
}

// The previously marked tile is not remembered, so all three are repainted and announced; the grid
// compares for itself and skips an unchanged position.
void CanvasPopover::refresh()
{
    for (DesignButton* tile : tiles_) {
        tile->update();
        notifyAccessibleValueChanged(tile);
    }
    picker_->setSelection(model_.project().canvas.position);
}

} // namespace vorlen
