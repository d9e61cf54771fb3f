#include "Design/Settings/SettingsPage.h"

#include "Design/Painting.h"
#include "Design/Settings/SettingsPalette.h"
#include "Design/Theme.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vorlen {

namespace {

int settingsPixels(double points)
{
    return int(std::lround(points));
}

void setTextColour(QLabel& label, const QColor& colour)
{
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, colour);
    label.setPalette(palette);
}

} // namespace

VForm::VForm(double spacing, QWidget* parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget;
    column_ = new QVBoxLayout(page);
    column_->setContentsMargins(20, settingsPixels(6.5), 20, 24);
    column_->setSpacing(settingsPixels(spacing));
    column_->addStretch(1);
    setWidget(page);
    // setWidget() turns filling on; the page shows the window's background, whatever palette it inherited.
    page->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
}

void VForm::addItem(QWidget* item)
{
    column_->insertWidget(column_->count() - 1, item);
}

VHeader::VHeader(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setFont(Theme::font(11, QFont::DemiBold));
    setTextColour(*this, VColor::header());
    setContentsMargins(3, 0, 0, 0);
}

VFooter::VFooter(const QString& text, double maxWidth, QWidget* parent) : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setFont(Theme::font(11, QFont::Normal));
    setTextColour(*this, VColor::footer());
    setContentsMargins(3, 0, 0, 0);
    setMaximumWidth(int(std::lround(maxWidth)) + 3);
}

QSize VFooter::sizeHint() const
{
    return QSize(maximumWidth(), heightForWidth(maximumWidth()));
}

int VFooter::heightForWidth(int width) const
{
    return QLabel::heightForWidth(std::min(width, maximumWidth()));
}

VCard::VCard(QColor background, double inset, QWidget* parent)
    : QWidget(parent), background_(std::move(background)), inset_(inset)
{
    auto* rows = new QVBoxLayout(this);
    const int padding = settingsPixels(inset);
    rows->setContentsMargins(padding, 0, padding, 0);
    rows->setSpacing(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void VCard::addRow(QWidget* row)
{
    rows_.append(row);
    row->installEventFilter(this);
    static_cast<QVBoxLayout*>(layout())->addWidget(row);
    update();
}

QList<QRectF> VCard::separators() const
{
    QList<QRectF> lines;
    bool isFirst = true;
    for (const QWidget* row : rows_) {
        if (row->isHidden()) {
            continue;
        }
        if (!isFirst) {
            lines.append(QRectF(inset_, row->y(), width() - inset_, 0.5));
        }
        isFirst = false;
    }
    return lines;
}

void VCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Painting::fillRounded(painter, QRectF(rect()), 10, background_);
    for (const QRectF& line : separators()) {
        painter.fillRect(line, SettingsStyle::separator());
    }
}

bool VCard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide || event->type() == QEvent::Move ||
        event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) {
        update();
    }
    return QWidget::eventFilter(watched, event);
}

VSection::VSection(std::optional<QString> header, std::optional<QString> footer, QWidget* parent)
    : QWidget(parent), card_(new VCard(SettingsStyle::cardBG(), 12, this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (header) {
        column->addWidget(new VHeader(*header, this));
        column->addSpacing(settingsPixels(6.5));
    }
    column->addWidget(card_);
    if (footer) {
        column->addSpacing(settingsPixels(6.5));
        column->addWidget(new VFooter(*footer, 440, this), 0, Qt::AlignLeft);
    }
}

void VSection::addRow(QWidget* row)
{
    card_->addRow(row);
}

} // namespace vorlen
