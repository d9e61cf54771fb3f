#include "Render/Icon/IconMaker.h"

#include "Platform/Image/Frame.h"
#include "Platform/Image/GaussianBlur.h"
#include "Platform/Image/ImageView.h"
#include "Platform/Process/AtomicFile.h"
#include "Render/HexColor.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace vorlen {

namespace {

QPainterPath iconRoundedRect(const QRectF& rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// The geometry is written with y pointing up (origin bottom left, "top" = larger y); the painter gets a flipped
// transform so the numbers stay as they are.
void flipIconVertically(QPainter& painter, double side)
{
    painter.translate(0, side);
    painter.scale(1, -1);
}

// The tile's soft shadow: its coverage blurred, moved down and tinted black at 35 %. A blur of b is taken as a
// Gaussian of σ = b ÷ 2.
QImage iconTileShadow(int side, const QPainterPath& tile)
{
    const double s = side;
    Result<QImage> coverage = makeMask(QSize(side, side));
    if (!coverage) {
        return {};
    }
    {
        QPainter painter(&*coverage);
        painter.setRenderHint(QPainter::Antialiasing);
        flipIconVertically(painter, s);
        painter.translate(0, -0.012 * s);
        painter.fillPath(tile, Qt::black);
    }
    gaussianBlur(maskView(*coverage), 0.03 * s / 2);

    Result<QImage> shadow = makeFrame(QSize(side, side));
    if (!shadow) {
        return {};
    }
    constexpr double kShadowAlpha = 0.35;
    for (int y = 0; y < side; ++y) {
        const uchar* in = coverage->constScanLine(y);
        auto* out = reinterpret_cast<QRgb*>(shadow->scanLine(y));
        for (int x = 0; x < side; ++x) {
            out[x] = qRgba(0, 0, 0, int(in[x] * kShadowAlpha + 0.5));
        }
    }
    return std::move(*shadow);
}

QString iconFileName(int base, int scale)
{
    return QStringLiteral("icon_%1x%1%2.png").arg(base).arg(scale == 1 ? QString() : QStringLiteral("@2x"));
}

} // namespace

std::optional<QImage> IconMaker::draw(int side)
{
    if (side <= 0) {
        return std::nullopt;
    }
    Result<QImage> made = makeFrame(QSize(side, side));
    if (!made) {
        return std::nullopt;
    }
    QImage image = std::move(*made);
    image.setColorSpace(QColorSpace::SRgb);
    const double s = side;

    const double inset = 0.1 * s;
    const QRectF tile(inset, inset, s - 2 * inset, s - 2 * inset);
    const QPainterPath tilePath = iconRoundedRect(tile, 0.225 * tile.width());

    const QImage shadow = iconTileShadow(side, tilePath);
    if (shadow.isNull()) {
        return std::nullopt;
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawImage(0, 0, shadow);
    flipIconVertically(painter, s);
    painter.fillPath(tilePath, Qt::black);

    painter.save();
    painter.setClipPath(tilePath);

    // From the tile's top-left corner to its bottom-right one.
    QLinearGradient gradient(QPointF(tile.left(), tile.bottom()), QPointF(tile.right(), tile.top()));
    gradient.setColorAt(0, HexColor::color(QStringLiteral("#2B5BD7")));
    gradient.setColorAt(0.55, HexColor::color(QStringLiteral("#C51E66")));
    gradient.setColorAt(1, HexColor::color(QStringLiteral("#FF8A3D")));
    painter.fillRect(tile, gradient);

    const QRectF screen =
        tile.adjusted(0.17 * tile.width(), 0.24 * tile.height(), -0.17 * tile.width(), -0.24 * tile.height())
            .translated(0, 0.02 * tile.height());
    painter.fillPath(iconRoundedRect(screen, 0.07 * screen.width()), HexColor::color(QStringLiteral("#0E1020")));

    const QRectF inner =
        screen.adjusted(0.12 * screen.width(), 0.16 * screen.height(), -0.12 * screen.width(), -0.16 * screen.height());
    const double arm = 0.22 * inner.width();
    // QRectF's top() is the smaller y, which is the bottom here.
    const double minX = inner.left();
    const double maxX = inner.right();
    const double minY = inner.top();
    const double maxY = inner.bottom();
    QPainterPath brackets;
    const auto corner = [&brackets](QPointF from, QPointF through, QPointF to) {
        brackets.moveTo(from);
        brackets.lineTo(through);
        brackets.lineTo(to);
    };
    corner({minX, minY + arm}, {minX, minY}, {minX + arm, minY});
    corner({maxX, minY + arm}, {maxX, minY}, {maxX - arm, minY});
    corner({minX, maxY - arm}, {minX, maxY}, {minX + arm, maxY});
    corner({maxX, maxY - arm}, {maxX, maxY}, {maxX - arm, maxY});
    QColor bracketColor(Qt::white);
    bracketColor.setAlphaF(0.95f);
    // Mitred corners, the joins the geometry was drawn with (Qt's default is bevelled).
    painter.strokePath(brackets, QPen(bracketColor, 0.035 * s, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));

    const double dot = 0.26 * inner.width();
    painter.setPen(Qt::NoPen);
    painter.setBrush(HexColor::color(QStringLiteral("#FF453A")));
    painter.drawEllipse(inner.center(), dot / 2, dot / 2);

    painter.restore();
    painter.end();
    return image;
}

std::vector<IconMaker::IconFile> IconMaker::iconSet()
{
    std::vector<IconFile> files;
    for (const int base : {16, 32, 128, 256, 512}) {
        for (const int scale : {1, 2}) {
            files.push_back({iconFileName(base, scale), base * scale});
        }
    }
    return files;
}

Result<void> IconMaker::write(const QString& folder)
{
    if (Result<void> made = AtomicFile::makeFolder(folder); !made) {
        return made.error();
    }
    const QDir directory(folder);
    for (const IconFile& file : iconSet()) {
        const QString path = directory.filePath(file.name);
        const std::optional<QImage> image = draw(file.pixels);
        if (!image) {
            return Error::make(
                Error::Code::generic,
                QStringLiteral("The icon “%1” could not be drawn at %2 pixels.").arg(path).arg(file.pixels));
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        if (!writer.write(*image)) {
            return Error::make(Error::Code::encoding, QStringLiteral("The icon “%1” could not be encoded.").arg(path),
                               writer.errorString());
        }
        if (Result<void> written = AtomicFile::write(path, bytes); !written) {
            return written.error();
        }
    }
    return {};
}

} // namespace vorlen
