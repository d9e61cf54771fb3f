/*
 * Lays out and paints a button whose label is a row of glyph and text parts, and a plain rounded
 * panel to sit behind controls. The static helpers build the parts, setParts() and setLook() store
 * them and fix the widget's size from sizeHint(), and paintEvent() walks the same row from the
 * left. Measuring and painting share partWidth(), the padding and the spacing, so a change to one
 * must be made in the other or the row no longer fits its button.
 */
#include "Editor/Preview/PreviewChromeButton.h"

#include "Design/Painting.h"
#include "Design/Symbols.h"
#include "Design/Theme.h"

#include <QPainter>

#include <cmath>

namespace vorlen {

PreviewChromeButton::PreviewChromeButton(QWidget* parent, QAccessible::Role role) : DesignButton(parent), role_(role)
{
    look_.content = Theme::text();
}

void PreviewChromeButton::setParts(std::vector<Part> parts)
{
    parts_ = std::move(parts);
    setFixedSize(sizeHint());
    update();
}

void PreviewChromeButton::setLook(Look look)
{
    // Replaces the whole look, including the content colour set in the constructor; a Look whose
    // `content` is left unset holds an invalid QColor.
    look_ = std::move(look);
    setFixedSize(sizeHint());
    update();
}

QStringList PreviewChromeButton::texts() const
{
    QStringList result;
    for (const Part& part : parts_) {
        if (!part.isSymbol) {
            result << part.value;
        }
    }
    return result;
}

void PreviewChromeButton::setAccessibleValueText(QString value)
{
    if (value_ == value) {
        return;
    }
    value_ = std::move(value);
    notifyAccessibleValueChanged(this);
}

void PreviewChromeButton::setCheckedState(std::optional<bool> checked)
{
    // An unchanged state is dropped here so that accessibility clients are told of real changes
    // only. No repaint follows, as paintEvent() does not read the checked state.
    if (checked_ == checked) {
        return;
    }
    checked_ = checked;
    notifyAccessibleValueChanged(this);
}

PreviewChromeButton::Part PreviewChromeButton::symbolPart(const QString& name, double pixels, QFont::Weight weight,
                                                          std::optional<QColor> color)
{
    return Part{true, name, pixels, weight, std::move(color)};
}

PreviewChromeButton::Part PreviewChromeButton::textPart(const QString& text, double pixels, QFont::Weight weight,
                                                        std::optional<QColor> color)
{
    return Part{false, text, pixels, weight, std::move(color)};
}

std::vector<PreviewChromeButton::Part> PreviewChromeButton::compactLabel(const QString& symbol, const QString& title,
                                                                         bool compact, double pixels,
                                                                         QFont::Weight weight)
{
    std::vector<Part> parts{symbolPart(symbol, pixels, weight)};
    if (!compact) {
        parts.push_back(textPart(title, pixels, weight));
    }
    return parts;
}

double PreviewChromeButton::partWidth(const Part& part) const
{
    if (part.isSymbol) {
        return Symbols::size(part.value, part.pixels).width();
    }
    return Painting::textWidth(Theme::font(part.pixels, part.weight), part.value);
}

int PreviewChromeButton::widthFor(const std::vector<Part>& parts) const
{
    // Padding counts on both sides and spacing only between parts. With padding 10 and spacing 6,
    // a glyph 13 wide and a text 40.2 wide give 20 + 13 + 6 + 40.2 = 79.2, rounded up to 80 so the
    // row is never cut short. An empty row is just the padding.
    double width = 2 * look_.padding;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        width += partWidth(parts[i]) + (i > 0 ? look_.spacing : 0);
    }
    return int(std::ceil(width));
}

QSize PreviewChromeButton::sizeHint() const
{
    return {widthFor(parts_), int(std::lround(look_.height))};
}

void PreviewChromeButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    if (look_.fill) {
        Painting::fillRounded(painter, box, look_.radius, *look_.fill);
    }
    if (look_.outline) {
        Painting::strokeInside(painter, box, look_.radius, *look_.outline);
    }
    double x = look_.padding;
    for (const Part& part : parts_) {
        const double width = partWidth(part);
        // A disabled button ignores the parts' own colours as well as the look's, so the whole row
        // dims together.
        const QColor color = isEnabled() ? part.color.value_or(look_.content) : Theme::textTertiary();
        if (part.isSymbol) {
            Symbols::draw(painter, part.value, QRectF(x, 0, width, box.height()), part.pixels, part.weight, color);
        } else {
            // The text gets one unit more room than it measured, but the next part is still placed
            // by the measured width, which keeps the row in step with widthFor().
            Painting::text(painter, QRectF(x, 0, width + 1, box.height()), Theme::font(part.pixels, part.weight), color,
                           part.value);
        }
        x += width + look_.spacing;
    }
}

PreviewBackdrop::PreviewBackdrop(double radius, QColor fill, std::optional<QColor> outline, QWidget* parent)
    : QWidget(parent), radius_(radius), fill_(std::move(fill)), outline_(std::move(outline))
{
}

void PreviewBackdrop::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Painting::fillRounded(painter, QRectF(rect()), radius_, fill_);
    if (outline_) {
        Painting::strokeInside(painter, QRectF(rect()), radius_, *outline_);
    }
}

} // namespace vorlen
