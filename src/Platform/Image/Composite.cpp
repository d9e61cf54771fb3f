#include "Platform/Image/Composite.h"

#include "Platform/Image/ImageKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vorlen {

namespace {

using image::alphaOf;
using image::byteMul;
using image::mul255;

uint32_t opacityByte(double opacity)
{
    return image::unitToByte(opacity);
}

// The part of a `size` rectangle placed at `at` that lies inside `bounds`, in the placed rectangle's own
// coordinates.
QRect clippedPlacement(const QRect& bounds, QPoint at, QSize size)
{
    return (QRect(at, size) & bounds).translated(-at);
}

const uint32_t* pixels(const uchar* row)
{
    return reinterpret_cast<const uint32_t*>(row);
}

uint32_t* pixels(uchar* row)
{
    return reinterpret_cast<uint32_t*>(row);
}

inline uint32_t over(uint32_t source, uint32_t destination)
{
    const uint32_t alpha = alphaOf(source);
    if (alpha == 255) {
        return source;
    }
    if (alpha == 0 && source == 0) {
        return destination;
    }
    return source + byteMul(destination, 255 - alpha);
}

} // namespace

void compositeOver(ImageView destination, ConstImageView source, QPoint at, double opacity)
{
    const QRect part = clippedPlacement(destination.rect(), at, source.size());
    const uint32_t strength = opacityByte(opacity);
    if (part.isEmpty() || source.isEmpty() || strength == 0) {
        return;
    }
    const ConstImageView from = source.sub(part);
    const ImageView to = destination.sub(part.translated(at));
    image::parallelRows(from.height, from.width, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const uint32_t* in = pixels(from.row(y));
            uint32_t* out = pixels(to.row(y));
            if (strength == 255) {
                for (int x = 0; x < from.width; ++x) {
                    out[x] = over(in[x], out[x]);
                }
            } else {
                for (int x = 0; x < from.width; ++x) {
                    out[x] = over(byteMul(in[x], strength), out[x]);
                }
            }
        }
    });
}

void compositeOverMasked(ImageView destination, ConstImageView source, ConstMaskView mask, QPoint at, double opacity)
{
    Q_ASSERT(mask.size() == source.size());
    const QRect part = clippedPlacement(destination.rect(), at, source.size());
    const uint32_t strength = opacityByte(opacity);
    if (part.isEmpty() || source.isEmpty() || strength == 0) {
        return;
    }
    const ConstImageView from = source.sub(part);
    const ConstMaskView cover = mask.sub(part);
    const ImageView to = destination.sub(part.translated(at));
    image::parallelRows(from.height, from.width, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const uint32_t* in = pixels(from.row(y));
            const uchar* coverage = cover.row(y);
            uint32_t* out = pixels(to.row(y));
            for (int x = 0; x < from.width; ++x) {
                const uint32_t scale = strength == 255 ? coverage[x] : mul255(coverage[x], strength);
                if (scale != 0) {
                    out[x] = over(scale == 255 ? in[x] : byteMul(in[x], scale), out[x]);
                }
            }
        }
    });
}

void fillOver(ImageView destination, const QColor& color, ConstMaskView mask, QPoint at, double opacity)
{
    const QRect part = clippedPlacement(destination.rect(), at, mask.size());
    const uint32_t paint = byteMul(image::premultipliedPixel(color), opacityByte(opacity));
    if (part.isEmpty() || mask.isEmpty() || paint == 0) {
        return;
    }
    const ConstMaskView cover = mask.sub(part);
    const ImageView to = destination.sub(part.translated(at));
    image::parallelRows(cover.height, cover.width, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const uchar* coverage = cover.row(y);
            uint32_t* out = pixels(to.row(y));
            for (int x = 0; x < cover.width; ++x) {
                if (coverage[x] != 0) {
                    out[x] = over(coverage[x] == 255 ? paint : byteMul(paint, coverage[x]), out[x]);
                }
            }
        }
    });
}

void fillOver(ImageView destination, const QColor& color, double opacity)
{
    const uint32_t paint = byteMul(image::premultipliedPixel(color), opacityByte(opacity));
    if (destination.isEmpty() || paint == 0) {
        return;
    }
    image::parallelRows(destination.height, destination.width, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            uint32_t* out = pixels(destination.row(y));
            for (int x = 0; x < destination.width; ++x) {
                out[x] = over(paint, out[x]);
            }
        }
    });
}

void fill(ImageView destination, const QColor& color)
{
    if (destination.isEmpty()) {
        return;
    }
    const uint32_t paint = image::premultipliedPixel(color);
    image::parallelRows(destination.height, destination.width, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            std::fill_n(pixels(destination.row(y)), destination.width, paint);
        }
    });
}

void multiplyByMask(ImageView image, ConstMaskView mask, QPoint at)
{
    if (image.isEmpty()) {
        return;
    }
    const QRect covered = QRect(at, mask.size()) & image.rect();
    image::parallelRows(image.height, image.width, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            uint32_t* out = pixels(image.row(y));
            if (covered.isEmpty() || y < covered.top() || y > covered.bottom()) {
                std::memset(out, 0, size_t(image.width) * 4);
                continue;
            }
            const uchar* coverage = mask.row(y - at.y()) - at.x();
            std::memset(out, 0, size_t(covered.left()) * 4);
            for (int x = covered.left(); x <= covered.right(); ++x) {
                const uint32_t scale = coverage[x];
                if (scale != 255) {
                    out[x] = byteMul(out[x], scale);
                }
            }
            std::memset(out + covered.right() + 1, 0, size_t(image.width - covered.right() - 1) * 4);
        }
    });
}

void fade(ImageView image, double opacity)
{
    const uint32_t strength = opacityByte(opacity);
    if (image.isEmpty() || strength == 255) {
        return;
    }
    image::parallelRows(image.height, image.width, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            uint32_t* out = pixels(image.row(y));
            for (int x = 0; x < image.width; ++x) {
                out[x] = byteMul(out[x], strength);
            }
        }
    });
}

void subtractMask(MaskView outer, ConstMaskView inner, QPoint at)
{
    const QRect part = clippedPlacement(outer.rect(), at, inner.size());
    if (part.isEmpty() || inner.isEmpty()) {
        return;
    }
    const ConstMaskView from = inner.sub(part);
    const MaskView to = outer.sub(part.translated(at));
    image::parallelRows(from.height, from.width, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const uchar* hole = from.row(y);
            uchar* out = to.row(y);
            for (int x = 0; x < from.width; ++x) {
                out[x] = uchar(mul255(out[x], 255 - hole[x]));
            }
        }
    });
}

bool isOpaque(ConstImageView image)
{
    for (int y = 0; y < image.height; ++y) {
        const uint32_t* row = pixels(image.row(y));
        // A branch-free AND over the row, which the compiler vectorises; one test per row.
        uint32_t all = 0xffffffffu;
        for (int x = 0; x < image.width; ++x) {
            all &= row[x];
        }
        if (alphaOf(all) != 255) {
            return false;
        }
    }
    return true;
}

} // namespace vorlen
