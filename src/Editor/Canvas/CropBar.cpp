#include "Editor/Canvas/CropBar.h"

#include "Design/Painting.h"
#include "Design/Theme.h"

#include <QPainter>

#include <cmath>

namespace vorlen {

namespace {

constexpr double kCropBarTitlePixels = 12;
constexpr double kCropBarSpacing = 8;
constexpr double kCropBarPaddingX = 10;
constexpr double kCropBarPaddingY = 6;
constexpr double kCropButtonPaddingX = 6;
constexpr double kCropButtonHeight = 18;

QString cropBarTitle()
{
    return QStringLiteral("Crop");
}

QFont cropBarFont(QFont::Weight weight)
{
    return Theme::font(kCropBarTitlePixels, weight);
}

} // namespace

CropBarButton::CropBarButton(const QString& title, QWidget* parent) : DesignButton(parent)
{
    setText(title);
    setCursor(Qt::PointingHandCursor);
    resize(sizeHint());
}

QSize CropBarButton::sizeHint() const
{
    const double width = Painting::textWidth(cropBarFont(QFont::Medium), text()) + 2 * kCropButtonPaddingX;
    return QSize(int(std::ceil(width)), int(kCropButtonHeight));
}

void CropBarButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    if (isHovered() || isDown()) {
        Painting::fillRounded(painter, box, 5, QColor(255, 255, 255, isDown() ? 64 : 38));
    }
    Painting::text(painter, box, cropBarFont(QFont::Medium), Qt::white, text(), Qt::AlignCenter);
}

CropBar::CropBar(QWidget* parent)
    : QWidget(parent), reset_(new CropBarButton(QStringLiteral("Reset"), this)),
      done_(new CropBarButton(QStringLiteral("Done"), this))
{
    installDesignAccessibility();
    setAttribute(Qt::WA_NoSystemBackground);
    resize(sizeHint());
}

QSize CropBar::sizeHint() const
{
    const double title = Painting::textWidth(cropBarFont(QFont::DemiBold), cropBarTitle());
    const QSize reset = reset_->sizeHint();
    const QSize done = done_->sizeHint();
    const double width = 2 * kCropBarPaddingX + title + 2 * kCropBarSpacing + reset.width() + done.width();
    const double height = 2 * kCropBarPaddingY + std::max<double>(kCropButtonHeight, kCropBarTitlePixels * 1.3);
    return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

void CropBar::resizeEvent(QResizeEvent*)
{
    const double title = Painting::textWidth(cropBarFont(QFont::DemiBold), cropBarTitle());
    double x = kCropBarPaddingX + title + kCropBarSpacing;
    const int y = int(std::round((height() - kCropButtonHeight) / 2));
    reset_->setGeometry(int(std::round(x)), y, reset_->sizeHint().width(), int(kCropButtonHeight));
    x += reset_->sizeHint().width() + kCropBarSpacing;
    done_->setGeometry(int(std::round(x)), y, done_->sizeHint().width(), int(kCropButtonHeight));
}

void CropBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    Painting::fillRounded(painter, box, box.height() / 2, QColor::fromRgbF(0, 0, 0, 0.75F));
    const QRectF titleBox(kCropBarPaddingX, 0, Painting::textWidth(cropBarFont(QFont::DemiBold), cropBarTitle()),
                          box.height());
    Painting::text(painter, titleBox, cropBarFont(QFont::DemiBold), Qt::white, cropBarTitle());
}

} // namespace vorlen
