#include "Design/Editor/SymbolPicture.h"

#include "Design/Symbols.h"

#include <QPainter>
#include <QPixmap>

namespace vorlen {

SymbolPicture::SymbolPicture(int side, double pixels, QColor color, QWidget* parent)
    : QLabel(parent), side_(side), pixels_(pixels), color_(std::move(color))
{
    setFixedSize(side_, side_);
}

void SymbolPicture::setSymbol(const QString& symbol)
{
    QPixmap glyph(side_ * 2, side_ * 2);
    glyph.setDevicePixelRatio(2);
    glyph.fill(Qt::transparent);
    {
        QPainter painter(&glyph);
        Symbols::draw(painter, symbol, QRectF(0, 0, side_, side_), pixels_, QFont::Normal, color_);
    }
    setPixmap(glyph);
}

} // namespace vorlen
