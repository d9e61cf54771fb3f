#include "Recorder/RecordingTrayItem.h"

#include "Recorder/ChromeStyle.h"

#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace vorlen {

namespace {

QIcon trayDot(RecordingStatusItem::DotColour colour)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour == RecordingStatusItem::DotColour::red ? ChromeStyle::red() : ChromeStyle::orange());
    painter.drawEllipse(QRectF(6, 6, 20, 20));
    return QIcon(pixmap);
}

} // namespace

RecordingTrayItem::RecordingTrayItem(RecordingStatusItem& item, QObject* parent)
    : QObject(parent), item_(&item), icon_(std::make_unique<QSystemTrayIcon>())
{
    connect(icon_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
            click();
        }
    });
    item_->onChange = [this] { modelChanged(); };
    modelChanged();
}

RecordingTrayItem::~RecordingTrayItem()
{
    detach();
}

void RecordingTrayItem::detach()
{
    if (item_ != nullptr) {
        item_->onChange = nullptr;
        item_ = nullptr;
    }
    icon_->hide();
}

bool RecordingTrayItem::isVisible() const
{
    return icon_->isVisible();
}

QString RecordingTrayItem::toolTip() const
{
    return icon_->toolTip();
}

void RecordingTrayItem::click()
{
    if (item_ != nullptr) {
        item_->clicked();
    }
}

void RecordingTrayItem::modelChanged()
{
    if (item_ == nullptr || !item_->isShown()) {
        icon_->hide();
        shownColour_.reset();
        return;
    }
    const RecordingStatusItem::Title& title = item_->title();
    // A new picture only when the colour changed: trays redraw the whole icon.
    if (shownColour_ != title.dotColour) {
        shownColour_ = title.dotColour;
        icon_->setIcon(trayDot(title.dotColour));
    }
    icon_->setToolTip(RecordingStatusItem::toolTip() + QStringLiteral(" \u2014 ") + title.time);
    if (!icon_->isVisible()) {
        icon_->show();
    }
}

} // namespace vorlen
