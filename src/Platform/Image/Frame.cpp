#include "Platform/Image/Frame.h"

#include "Platform/Process/FrameBlocks.h"

#include <algorithm>
#include <cstring>

namespace vorlen {

namespace {

QString sizeText(QSize size)
{
    return QStringLiteral("%1×%2").arg(size.width()).arg(size.height());
}

void giveBack(void* info)
{
    auto* block = static_cast<FrameBlocks::Block*>(info);
    FrameBlocks::give(*block);
    delete block;
}

// A frame-sized picture with rows as QImage packs them, in a block of its own.
QImage blockImage(QSize size, QImage::Format format)
{
    const qsizetype bytesPerLine =
        (qsizetype(size.width()) * QImage::toPixelFormat(format).bitsPerPixel() / 8 + 3) & ~qsizetype(3);
    return blockPicture(size, format, bytesPerLine);
}

Result<QImage> makeImage(QSize size, QImage::Format format)
{
    if (const Result<void> checked = checkFrameSize(size); !checked) {
        return checked.error();
    }
    QImage image = blockImage(size, format);
    if (image.isNull()) {
        image = QImage(size, format);
    }
    if (image.isNull()) {
        return Error::make(Error::Code::generic,
                           QStringLiteral("There is not enough memory for a %1 picture.").arg(sizeText(size)));
    }
    image.fill(0);
    return image;
}

} // namespace

Result<void> checkFrameSize(QSize size)
{
    const bool sidesFit =
        size.width() >= 1 && size.height() >= 1 && size.width() <= kMaxFrameSide && size.height() <= kMaxFrameSide;
    if (!sidesFit || qint64(size.width()) * size.height() > kMaxFramePixels) {
        return Error::make(Error::Code::invalidArgument,
                           QStringLiteral("The picture size %1 is outside the supported range (1 to %2 pixels a "
                                          "side, at most %3 pixels in all).")
                               .arg(sizeText(size))
                               .arg(kMaxFrameSide)
                               .arg(kMaxFramePixels));
    }
    return {};
}

Result<QImage> makeFrame(QSize size)
{
    return makeImage(size, QImage::Format_ARGB32_Premultiplied);
}

QImage blockPicture(QSize size, QImage::Format format, qsizetype bytesPerLine)
{
    const std::size_t bytes = std::size_t(bytesPerLine) * std::size_t(std::max(size.height(), 0));
    if (bytes < FrameBlocks::kSmallestBlock) {
        return {};
    }
    auto* block = new FrameBlocks::Block(FrameBlocks::take(bytes));
    if (block->data == nullptr) {
        delete block;
        return {};
    }
    QImage image(static_cast<uchar*>(block->data), size.width(), size.height(), bytesPerLine, format, giveBack, block);
    if (image.isNull()) {
        giveBack(block);
    }
    return image;
}

QImage uninitializedFrame(QSize size)
{
    if (!checkFrameSize(size)) {
        return {};
    }
    QImage image = blockImage(size, QImage::Format_ARGB32_Premultiplied);
    return image.isNull() ? QImage(size, QImage::Format_ARGB32_Premultiplied) : image;
}

Result<QImage> makeMask(QSize size)
{
    return makeImage(size, QImage::Format_Alpha8);
}

Result<void> ownFrame(QImage& frame)
{
    if (frame.isNull() || frame.isDetached()) {
        return {};
    }
    // Pictures with a colour table keep Qt's copy, which carries the table along.
    QImage own = frame.colorCount() == 0 ? blockImage(frame.size(), frame.format()) : QImage();
    if (own.isNull()) {
        own = frame.copy();
        if (own.isNull()) {
            return Error::make(
                Error::Code::generic,
                QStringLiteral("There is not enough memory for a %1 picture.").arg(sizeText(frame.size())));
        }
    } else {
        const auto rowBytes = std::size_t(std::min(frame.bytesPerLine(), own.bytesPerLine()));
        for (int y = 0; y < frame.height(); ++y) {
            std::memcpy(own.scanLine(y), frame.constScanLine(y), rowBytes);
        }
        own.setDevicePixelRatio(frame.devicePixelRatio());
    }
    frame = std::move(own);
    return {};
}

Result<void> checkFrame(const QImage& frame)
{
    if (frame.isNull()) {
        return Error::make(Error::Code::invalidArgument, QStringLiteral("The frame is empty."));
    }
    if (frame.format() != QImage::Format_ARGB32_Premultiplied) {
        return Error::make(Error::Code::invalidArgument,
                           QStringLiteral("The frame is not in premultiplied 32-bit ARGB format."),
                           QStringLiteral("QImage format %1").arg(int(frame.format())));
    }
    return checkFrameSize(frame.size());
}

} // namespace vorlen
