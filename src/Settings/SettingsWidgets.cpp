/*
 * Small building blocks for the settings window: a glyph widget that repaints when its name or
 * colour is set, a bold heading, a label factory and fixed colours.
 */
#include "Settings/SettingsWidgets.h"

#include "Design/ColorText.h"
#include "Design/Symbols.h"
#include "Design/Theme.h"

#include <QPainter>

namespace vorlen {

SymbolView::SymbolView(QString name, double pixels, QColor color, int width, QWidget* parent)
    : QWidget(parent), name_(std::move(name)), pixels_(pixels), color_(std::move(color))
{
    // The height is truncated to whole pixels: a symbol of 13 gets a box 19 high, 3 to spare above
    // and below.
    setFixedSize(width, static_cast<int>(pixels + 6));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SymbolView::setColor(QColor color)
{
    color_ = std::move(color);
    update();
}

void SymbolView::setName(QString name)
{
    name_ = std::move(name);
    update();
}

void SymbolView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Symbols::draw(painter, name_, QRectF(rect()), pixels_, QFont::Normal, color_);
}

BoldHeader::BoldHeader(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setFont(Theme::font(13, QFont::Bold));
    setStyleSheet(QStringLiteral("color: #DDDDDD;"));
}

QLabel* settingsLabel(const QString& text, double pixels, QColor color, bool wraps, QFont::Weight weight)
{
    auto* label = new QLabel(text);
    label->setFont(Theme::font(pixels, weight));
    // The alpha has to survive, hence HexArgb: white at alpha 115 becomes "#73ffffff".
    label->setStyleSheet(QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb)));
    label->setWordWrap(wraps);
    // Keeps Qt from reading text with markup in it as rich text. The label is returned without a
    // parent, so the caller has to place or delete it.
    label->setTextFormat(Qt::PlainText);
    return label;
}

namespace SettingsColors {

QColor windowBG()
{
    return colorFromHex(QStringLiteral("#1E1E1E"));
}

QColor sidebarBG()
{
    return colorFromHex(QStringLiteral("#303031"));
}

QColor darkCardBG()
{
    return colorFromHex(QStringLiteral("#252525"));
}

QColor warning()
{
    return colorFromHex(QStringLiteral("#F2A462"));
}

} // namespace SettingsColors

} // namespace vorlen
