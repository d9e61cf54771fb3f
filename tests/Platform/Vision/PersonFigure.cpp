/*
 * Draws a synthetic camera frame with QPainter, the matching figure mask, and measures how far two
 * masks agree. personFrame paints the wall first and the person over it, while personFigureMask
 * fills the same silhouette in white, so both take their geometry from one function. Sizes are
 * fractions of the picture's height and the random generator has a fixed seed, so a frame depends
 * on its arguments alone. maskOverlap turns a found mask and the drawn one into a single score.
 */
#include "PersonFigure.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>

namespace vorlen::test {

namespace {

// The figure's outline: shoulders and chest reaching the bottom edge, a neck and an oval head.
QPainterPath silhouette(QSizeF size, double centreX, QPainterPath* headOut = nullptr)
{
    // The figure is measured in heights, and the width only places its centre, so it keeps its
    // proportions in frames of any shape. At 1280 x 720 with centreX 0.25 the centre is at x = 320
    // and the head is 187.2 wide and 244.8 high.
    const double h = size.height();
    const double cx = size.width() * centreX;
    const double headWidth = h * 0.26;
    const double headHeight = h * 0.34;
    const double headTop = h * 0.14;
    QPainterPath head;
    head.addEllipse(QRectF(cx - headWidth / 2, headTop, headWidth, headHeight));
    QPainterPath neck;
    neck.addRect(QRectF(cx - headWidth * 0.28, headTop + headHeight * 0.8, headWidth * 0.56, h * 0.14));
    QPainterPath body;
    const double shoulderY = h * 0.66;
    const double halfShoulders = h * 0.36;
    body.moveTo(cx - headWidth * 0.3, h * 0.6);
    body.cubicTo(cx - halfShoulders * 0.6, shoulderY - h * 0.01, cx - halfShoulders, shoulderY,
                 cx - halfShoulders * 1.08, h * 0.82);
    // Ends one pixel below the picture, so the antialiased lower edge is cut off and the bottom
    // row stays fully covered.
    body.lineTo(cx - halfShoulders * 1.12, h + 1);
    body.lineTo(cx + halfShoulders * 1.12, h + 1);
    body.lineTo(cx + halfShoulders * 1.08, h * 0.82);
    body.cubicTo(cx + halfShoulders, shoulderY, cx + halfShoulders * 0.6, shoulderY - h * 0.01, cx + headWidth * 0.3,
                 h * 0.6);
    body.closeSubpath();
    if (headOut) {
        *headOut = head;
    }
    // Uniting the parts gives one outline without inner edges, which drawPerson can subtract the
    // head from and the mask can fill in one go.
    return head.united(neck).united(body);
}

void drawWall(QPainter& painter, QSize size)
{
    const QRect all(QPoint(), size);
    QLinearGradient light(0, 0, size.width(), size.height());
    light.setColorAt(0, QColor(196, 188, 170));
    light.setColorAt(1, QColor(150, 146, 134));
    painter.fillRect(all, light);
    // Wallpaper stripes, a shelf with books and a window frame: texture with edges, as a room has.
    for (int x = 0; x < size.width(); x += size.width() / 40 + 1) {
        painter.fillRect(QRect(x, 0, size.width() / 160 + 1, size.height()), QColor(170, 160, 140, 90));
    }
    const int shelfY = size.height() / 4;
    painter.fillRect(QRect(size.width() / 20, shelfY, size.width() / 4, size.height() / 40), QColor(110, 80, 50));
    // One generator feeds the books and then the noise. Adding or removing a draw in the book loop
    // changes the noise of the whole picture too.
    QRandomGenerator random(11);
    for (int x = size.width() / 20; x < size.width() * 3 / 10; x += size.width() / 60) {
        // At a height of 720 a book is 72 to 108 pixels high. It is drawn upwards from shelfY, so
        // books of different heights stand on the same line.
        const int bookHeight = size.height() / 10 + int(random.bounded(size.height() / 20 + 1));
        painter.fillRect(QRect(x, shelfY - bookHeight, size.width() / 70, bookHeight),
                         QColor::fromHsv(int(random.bounded(360)), 140, 150));
    }
    const QRect window(size.width() * 7 / 10, size.height() / 10, size.width() / 4, size.height() / 3);
    painter.fillRect(window, QColor(190, 215, 235));
    painter.setPen(QPen(QColor(240, 240, 235), size.height() / 80.0));
    painter.drawRect(window);
    painter.drawLine(window.center().x(), window.top(), window.center().x(), window.bottom());
    // Fine noise, as a camera sensor adds.
    QImage noise(size.width() / 4 + 1, size.height() / 4 + 1, QImage::Format_ARGB32);
    for (int y = 0; y < noise.height(); ++y) {
        for (int x = 0; x < noise.width(); ++x) {
            const int level = int(random.bounded(40));
            // Grey levels run from 0 to 156 at an alpha of 22 out of 255, so the noise shifts the
            // wall's colours slightly without hiding its edges.
            noise.setPixel(x, y, qRgba(level * 4, level * 4, level * 4, 22));
        }
    }
    painter.drawImage(all, noise);
}

// Paints from back to front: shirt, neck and face, collar, hair, then the features. The order
// matters, as each layer covers parts of those before it.
void drawPerson(QPainter& painter, QSize size, double centreX)
{
    const double h = size.height();
    const double cx = size.width() * centreX;
    QPainterPath head;
    const QPainterPath outline = silhouette(QSizeF(size), centreX, &head);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    // The shirt, lit from the upper left.
    QLinearGradient shirt(cx - h * 0.4, h * 0.6, cx + h * 0.4, h);
    shirt.setColorAt(0, QColor(60, 90, 150));
    shirt.setColorAt(1, QColor(28, 44, 86));
    painter.setBrush(shirt);
    // Leaves out the head but not the neck, which is shirt-coloured until the skin rectangle below
    // covers it.
    painter.drawPath(outline.subtracted(head));
    // Skin: neck and face with a soft highlight.
    const QRectF face = head.boundingRect();
    // The highlight's centre is moved up and to the left to agree with the light on the shirt.
    // Beyond the radius the darker colour simply continues.
    QRadialGradient skin(face.center() - QPointF(face.width() * 0.15, face.height() * 0.1), face.width() * 0.75);
    skin.setColorAt(0, QColor(236, 196, 164));
    skin.setColorAt(1, QColor(184, 132, 100));
    painter.setBrush(skin);
    // Starts a fifth of the face's height above the chin, so the neck runs under the head without
    // a gap, and ends at 0.6 of the height, where the shirt begins. At 720 that is from about 297
    // to 432.
    painter.drawRect(QRectF(cx - face.width() * 0.28, face.bottom() - face.height() * 0.2, face.width() * 0.56,
                            h * 0.6 - face.bottom() + face.height() * 0.2));
    painter.drawPath(head);
    // The collar's opening.
    QPainterPath collar;
    collar.moveTo(cx - face.width() * 0.3, h * 0.6);
    collar.lineTo(cx, h * 0.7);
    collar.lineTo(cx + face.width() * 0.3, h * 0.6);
    collar.closeSubpath();
    // Still uses the skin brush, so the triangle reads as bare skin between the shirt's edges.
    painter.drawPath(collar);
    // Hair over the top of the head.
    QPainterPath hair;
    hair.addEllipse(QRectF(face.left() - face.width() * 0.04, face.top() - face.height() * 0.05, face.width() * 1.08,
                           face.height() * 0.55));
    painter.setBrush(QColor(58, 40, 28));
    // Takes away everything from 30% of the face's height downwards. The whole ellipse would reach
    // 50%, past the eye line at 48%, and leave no forehead.
    painter.drawPath(hair.intersected(outline.united(hair)).subtracted(QPainterPath(QPointF()).united([&] {
        QPainterPath lower;
        lower.addRect(
            QRectF(face.left() - face.width(), face.top() + face.height() * 0.3, face.width() * 3, face.height()));
        return lower;
    }())));
    // Eyes, brows, nose shadow and mouth.
    const double eyeY = face.top() + face.height() * 0.48;
    const double eyeDX = face.width() * 0.2;
    const double eye = face.width() * 0.07;
    // Mirrors one eye and brow about the centre line. The white has to be painted before the iris,
    // which lies inside it.
    for (double side : {-1.0, 1.0}) {
        painter.setBrush(Qt::white);
        painter.drawEllipse(QPointF(cx + side * eyeDX, eyeY), eye * 1.4, eye * 0.8);
        painter.setBrush(QColor(60, 40, 30));
        painter.drawEllipse(QPointF(cx + side * eyeDX, eyeY), eye * 0.6, eye * 0.6);
        painter.setBrush(QColor(70, 50, 36));
        painter.drawRect(QRectF(cx + side * eyeDX - eye * 1.5, eyeY - eye * 2.2, eye * 3, eye * 0.5));
    }
    painter.setBrush(QColor(170, 118, 90));
    painter.drawEllipse(QPointF(cx, face.top() + face.height() * 0.64), eye * 0.8, eye * 0.5);
    painter.setBrush(QColor(150, 70, 70));
    painter.drawEllipse(QPointF(cx, face.top() + face.height() * 0.78), face.width() * 0.14, eye * 0.55);
}

} // namespace

QImage personFrame(QSize size, double centreX, bool withPerson)
{
    // The pixels are undefined until drawWall fills the whole area, so the wall has to come first
    // even when there is no person.
    QImage frame(size, QImage::Format_RGB32);
    QPainter painter(&frame);
    drawWall(painter, size);
    if (withPerson) {
        drawPerson(painter, size, centreX);
    }
    return frame;
}

QImage personFigureMask(QSize size, double centreX)
{
    QImage mask(size, QImage::Format_Grayscale8);
    // A new QImage holds undefined memory and the path covers only part of it, so the background
    // must be cleared before painting.
    mask.fill(0);
    QPainter painter(&mask);
    // Smoothing gives the outline grey values between 0 and 255; maskOverlap settles them with its
    // threshold at 128.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawPath(silhouette(QSizeF(size), centreX));
    return mask;
}

// Two masks of 100 pixels that share 90 score 90 / 110, about 0.82, so a limit of 0.9 is stricter
// than it sounds. Different sizes score 0, and two masks with nothing inside score 1, since they
// agree.
double maskOverlap(const QImage& a, const QImage& b)
{
    // After the conversion a pixel is one byte, so the scan lines below can be indexed by x
    // whatever format the caller passed.
    const QImage left = a.convertToFormat(QImage::Format_Grayscale8);
    const QImage right = b.convertToFormat(QImage::Format_Grayscale8);
    if (left.size() != right.size()) {
        return 0;
    }
    qint64 both = 0;
    qint64 either = 0;
    for (int y = 0; y < left.height(); ++y) {
        const uchar* l = left.constScanLine(y);
        const uchar* r = right.constScanLine(y);
        for (int x = 0; x < left.width(); ++x) {
            const bool inLeft = l[x] >= 128;
            const bool inRight = r[x] >= 128;
            both += inLeft && inRight;
            either += inLeft || inRight;
        }
    }
    return either == 0 ? 1.0 : double(both) / double(either);
}

} // namespace vorlen::test
