#include "Design/Editor/KeyCap.h"

#include "Design/Painting.h"
#include "Design/Theme.h"

#include <QPainter>

#include <cmath>

namespace vorlen {

namespace {

QFont keyCapFont()
{
    return Theme::font(11, QFont::DemiBold, Theme::FontDesign::rounded);
}

} // namespace

KeyCap::KeyCap(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text))
{
    installDesignAccessibility();
    setFixedSize(sizeHint());
}

void KeyCap::setText(QString text)
{
    text_ = std::move(text);
    setFixedSize(sizeHint());
    update();
}

QSize KeyCap::sizeHint() const
{
    return QSize(int(std::ceil(Painting::textWidth(keyCapFont(), text_) + 12)), 20);
}

void KeyCap::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF box(rect());
    Painting::fillRounded(painter, box, 5, Theme::controlBG());
    Painting::strokeInside(painter, box, 5, Theme::borderStrong());
    Painting::text(painter, box.adjusted(6, 0, -6, 0), keyCapFont(), Theme::textSecondary(), text_, Qt::AlignCenter);
}

} // namespace vorlen
