#include "Design/RoundedCard.h"

#include "Design/Painting.h"
#include "Design/Symbols.h"

#include <QPainter>

namespace vorlen {

RoundedCard::RoundedCard(QColor fill, double radius, std::optional<QColor> border, QWidget* parent)
    : QWidget(parent), fill_(std::move(fill)), radius_(radius), border_(std::move(border))
{
}

void RoundedCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Painting::fillRounded(painter, QRectF(rect()), radius_, fill_);
    if (border_) {
        Painting::strokeInside(painter, QRectF(rect()), radius_, *border_, 1);
    }
}

SymbolTile::SymbolTile(QString symbol, double pixels, QColor color, QSize size, std::optional<QColor> tile,
                       double tileRadius, QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), pixels_(pixels), color_(std::move(color)), tile_(std::move(tile)),
      tileRadius_(tileRadius)
{
    setFixedSize(size);
    setAccessibleName(symbol_);
}

void SymbolTile::setSymbol(const QString& symbol)
{
    symbol_ = symbol;
    setAccessibleName(symbol_);
    update();
}

void SymbolTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (tile_) {
        Painting::fillRounded(painter, QRectF(rect()), tileRadius_, *tile_);
    }
    Symbols::draw(painter, symbol_, QRectF(rect()), pixels_, QFont::Medium, color_);
}

} // namespace vorlen
