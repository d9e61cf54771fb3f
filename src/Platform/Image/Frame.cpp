#include "Platform/Image/Frame.h"

namespace vorlen {

namespace {

QString sizeText(QSize size)
{
    return QStringLiteral("%1×%2").arg(size.width()).arg(size.height());
}

Result<QImage> makeImage(QSize size, QImage::Format format)
{
    if (const Result<void> checked = checkFrameSize(size); !checked) {
        return checked.error();
    }
    QImage image(size, format);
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

Result<QImage> makeMask(QSize size)
{
    return makeImage(size, QImage::Format_Alpha8);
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
