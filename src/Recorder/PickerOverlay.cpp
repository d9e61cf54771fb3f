#include "Recorder/PickerOverlay.h"

#include "Platform/Desktop/DesktopSession.h"
#include "Platform/Process/SnapshotMode.h"
#include "Recorder/ChromeGeometry.h"
#include "Recorder/ChromeStyle.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

#include <algorithm>

namespace vorlen {

PickerOverlay::PickerOverlay(const DisplayInfo& display, Hooks hooks)
    : CapturePanel(Level::overlay, true), display_(display), hooks_(std::move(hooks))
{
    setAccessibleName(QStringLiteral("Picker on ") + display.name);
    setWindowTitle(accessibleName());
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
    const QRect geometry = ChromeGeometry::toScreen(display.frame).toAlignedRect();
    setGeometry(geometry);
    // A snapshot scene gives the overlay a stand-in desktop; the screen of the machine it runs on must not show.
    // On Wayland the grab would come back black, a picture posing as the screen.
    const bool canGrab = !SnapshotMode::isOn() && DesktopSession::current() == DesktopSession::Kind::x11;
    if (QScreen* screen = canGrab ? QGuiApplication::screenAt(geometry.center()) : nullptr) {
        const QRect screenGeometry = screen->geometry();
        background_ = screen
                          ->grabWindow(0, geometry.x() - screenGeometry.x(), geometry.y() - screenGeometry.y(),
                                       geometry.width(), geometry.height())
                          .toImage();
    }
}

QRectF PickerOverlay::toLocal(const QRectF& global) const
{
    return ChromeGeometry::toScreen(global).translated(-QPointF(geometry().topLeft()));
}

QPointF PickerOverlay::toLocal(const QPointF& global) const
{
    return ChromeGeometry::toScreen(global) - QPointF(geometry().topLeft());
}

QPointF PickerOverlay::toGlobal(const QPointF& local) const
{
    return ChromeGeometry::fromScreen(local + QPointF(geometry().topLeft()));
}

void PickerOverlay::setBackground(const QImage& background)
{
    background_ = background;
    update();
}

QString PickerOverlay::dimmedNote() const
{
    if (!testAttribute(Qt::WA_TranslucentBackground)) {
        return QStringLiteral("This desktop gives Vorlen no picture of the screen until recording starts.");
    }
    return QStringLiteral("The screen shows through, dimmed: this desktop gives Vorlen no picture of it until "
                          "recording starts.");
}

void PickerOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool isDimmed =
        background_.isNull() && DesktopSession::current() == DesktopSession::Kind::wayland && !SnapshotMode::isOn();
    if (!background_.isNull()) {
        painter.drawImage(rect(), background_);
    } else if (isDimmed) {
        // Without a compositor nothing shows through: a plain dark cover then, never a picture.
        const bool isTranslucent = testAttribute(Qt::WA_TranslucentBackground);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(rect(), isTranslucent ? QColor(0, 0, 0, 110) : QColor(0x2A, 0x2A, 0x2E));
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else {
        painter.fillRect(rect(), Qt::black);
    }
    if (hooks_.paint) {
        hooks_.paint(painter, *this);
    }
    if (isDimmed) {
        drawDimmedNote(painter);
    }
}

void PickerOverlay::drawDimmedNote(QPainter& painter)
{
    const QFont font = ChromeStyle::font(13, QFont::Medium);
    const QString note = dimmedNote();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(1);
    const double width = std::min(double(rect().width()) - 40, QFontMetricsF(font).horizontalAdvance(note) + 32);
    const QRectF pill(rect().center().x() - width / 2, rect().bottom() - 110, width, 34);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 190));
    painter.drawRoundedRect(pill, 17, 17);
    painter.setPen(QColor(Qt::white));
    painter.setFont(font);
    painter.drawText(pill.adjusted(16, 0, -16, 0), Qt::AlignCenter | Qt::TextSingleLine,
                     QFontMetricsF(font).elidedText(note, Qt::ElideRight, pill.width() - 32));
}

void PickerOverlay::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && hooks_.press) {
        hooks_.press(*this, toGlobal(event->position()));
    }
}

void PickerOverlay::mouseMoveEvent(QMouseEvent* event)
{
    if (hooks_.move) {
        hooks_.move(*this, toGlobal(event->position()), event->buttons().testFlag(Qt::LeftButton));
    }
}

void PickerOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && hooks_.release) {
        hooks_.release(*this, toGlobal(event->position()));
    }
}

void PickerOverlay::keyPressEvent(QKeyEvent* event)
{
    if (hooks_.key && hooks_.key(*this, *event)) {
        return;
    }
    CapturePanel::keyPressEvent(event);
}

} // namespace vorlen
