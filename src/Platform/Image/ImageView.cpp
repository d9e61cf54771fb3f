#include "Platform/Image/ImageView.h"

#include "Platform/Image/Frame.h"

namespace vorlen {

namespace {

bool isMaskFormat(QImage::Format format)
{
    return format == QImage::Format_Alpha8 || format == QImage::Format_Grayscale8;
}

} // namespace

ImageView imageView(QImage& frame)
{
    if (frame.isNull()) {
        return ImageView();
    }
    Q_ASSERT(frame.format() == QImage::Format_ARGB32_Premultiplied);
    (void)ownFrame(frame); // when that fails, bits() tries Qt's own copy
    return ImageView(frame.bits(), frame.width(), frame.height(), frame.bytesPerLine());
}

ConstImageView constImageView(const QImage& frame)
{
    if (frame.isNull()) {
        return ConstImageView();
    }
    Q_ASSERT(frame.format() == QImage::Format_ARGB32_Premultiplied);
    return ConstImageView(frame.constBits(), frame.width(), frame.height(), frame.bytesPerLine());
}

MaskView maskView(QImage& mask)
{
    if (mask.isNull()) {
        return MaskView();
    }
    Q_ASSERT(isMaskFormat(mask.format()));
    (void)ownFrame(mask);
    return MaskView(mask.bits(), mask.width(), mask.height(), mask.bytesPerLine());
}

ConstMaskView constMaskView(const QImage& mask)
{
    if (mask.isNull()) {
        return ConstMaskView();
    }
    Q_ASSERT(isMaskFormat(mask.format()));
    return ConstMaskView(mask.constBits(), mask.width(), mask.height(), mask.bytesPerLine());
}

bool overlaps(ConstImageView first, ConstImageView second)
{
    if (first.isEmpty() || second.isEmpty()) {
        return false;
    }
    const uchar* firstEnd = first.row(first.height - 1) + first.width * 4;
    const uchar* secondEnd = second.row(second.height - 1) + second.width * 4;
    return first.data < secondEnd && second.data < firstEnd;
}

} // namespace vorlen
