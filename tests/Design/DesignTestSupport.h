#pragma once

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QColor>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QImage>
#include <QWidget>

#include <cstdlib>

namespace vorlen {

// The widget's picture at scale 1.
inline QImage designPicture(QWidget& widget)
{
    return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// True when two colours differ by at most `tolerance` in each channel (antialiasing and blending round).
inline bool designNear(const QColor& actual, const QColor& expected, int tolerance = 3)
{
    return std::abs(actual.red() - expected.red()) <= tolerance &&
           std::abs(actual.green() - expected.green()) <= tolerance &&
           std::abs(actual.blue() - expected.blue()) <= tolerance &&
           std::abs(actual.alpha() - expected.alpha()) <= tolerance;
}

// `colour` drawn at its opacity over an opaque `backdrop`.
inline QColor designOver(const QColor& colour, const QColor& backdrop)
{
    const double a = colour.alphaF();
    return QColor::fromRgbF(float(colour.redF() * a + backdrop.redF() * (1 - a)),
                            float(colour.greenF() * a + backdrop.greenF() * (1 - a)),
                            float(colour.blueF() * a + backdrop.blueF() * (1 - a)));
}

inline QColor designPixel(const QImage& image, int x, int y)
{
    return QColor::fromRgba(image.pixel(x, y));
}

inline QAccessibleInterface* designAccessible(QWidget& widget)
{
    return QAccessible::queryAccessibleInterface(&widget);
}

inline void designHover(QWidget& widget, bool isOver)
{
    if (isOver) {
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QCoreApplication::sendEvent(&widget, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&widget, &leave);
    }
}

// A plain parent with an opaque background, so drawn colours can be read back exactly.
class DesignBackdrop : public QWidget {
public:
    explicit DesignBackdrop(const QColor& colour = Qt::black)
    {
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, colour);
        setPalette(palette);
    }
};

} // namespace vorlen
