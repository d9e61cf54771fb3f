#include "Design/Editor/PanelFrame.h"

#include "Design/ColorText.h"
#include "Design/Painting.h"
#include "Design/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QVBoxLayout>

#include <cmath>

namespace vorlen {

namespace {

// The panel's border, laid over the content so the content never covers it.
class PanelBorder : public QWidget {
public:
    explicit PanelBorder(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        Painting::strokeInside(painter, QRectF(rect()), Theme::corner, Theme::border());
    }
};

} // namespace

PanelFrame::PanelFrame(QWidget* content, double padding, QWidget* parent)
    : QWidget(parent), content_(content), border_(new PanelBorder(this))
{
    auto* layout = new QVBoxLayout(this);
    const int inset = int(std::lround(padding));
    layout->setContentsMargins(inset, inset, inset, inset);
    layout->addWidget(content_);
    border_->raise();
}

void PanelFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Painting::fillRounded(painter, QRectF(rect()), Theme::corner, colorFromHex(QStringLiteral("#0F0F11")));
}

void PanelFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    border_->setGeometry(rect());
    border_->raise();
    setMask(QRegion(Painting::rounded(QRectF(rect()), Theme::corner).toFillPolygon().toPolygon()));
}

} // namespace vorlen
