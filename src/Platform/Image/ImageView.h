#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

#include <type_traits>

namespace vorlen {

// A non-owning view of a rectangle of pixels: the address of its top-left pixel, its size and the distance in
// bytes from one row to the next. Rows run top to bottom. `kBytesPerPixel` is 4 for frames (premultiplied BGRA
// bytes, the memory order of QImage::Format_ARGB32_Premultiplied on little-endian machines) and 1 for masks
// (8-bit coverage, 0 = outside, 255 = inside).
// Copying a view copies the four numbers, never the pixels. The memory belongs to someone else (usually a QImage)
// and must outlive the view; a QImage that detaches or is destroyed leaves its views dangling.
// Thread: a plain value; the pixels it shows follow their owner's rule.
template <class Byte, int kBytesPerPixel> struct PlaneView {
    static constexpr int bytesPerPixel = kBytesPerPixel;

    Byte* data = nullptr;
    int width = 0;
    int height = 0;
    qsizetype bytesPerLine = 0;

    PlaneView() = default;
    PlaneView(Byte* data, int width, int height, qsizetype bytesPerLine)
        : data(data), width(width), height(height), bytesPerLine(bytesPerLine)
    {
    }
    // A writable view reads as a read-only one.
    template <class Mutable>
    requires(std::is_same_v<const Mutable, Byte> && !std::is_same_v<Mutable, Byte>)
        PlaneView(const PlaneView<Mutable, kBytesPerPixel>& other)
        : data(other.data), width(other.width), height(other.height), bytesPerLine(other.bytesPerLine)
    {
    }

    bool isEmpty() const { return data == nullptr || width <= 0 || height <= 0; }
    QSize size() const { return QSize(width, height); }
    // (0, 0, width, height): the view's own coordinates.
    QRect rect() const { return QRect(0, 0, width, height); }
    // The first byte of row `y` (0 ≤ y < height).
    Byte* row(int y) const { return data + y * bytesPerLine; }

    // The part of this view inside `area` (view coordinates), which must lie within rect(); an empty area gives
    // an empty view.
    PlaneView sub(const QRect& area) const
    {
        Q_ASSERT(area.isEmpty() || rect().contains(area));
        if (area.isEmpty()) {
            return PlaneView();
        }
        return PlaneView(data + area.y() * bytesPerLine + area.x() * kBytesPerPixel, area.width(), area.height(),
                         bytesPerLine);
    }
};

using ImageView = PlaneView<uchar, 4>;
using ConstImageView = PlaneView<const uchar, 4>;
using MaskView = PlaneView<uchar, 1>;
using ConstMaskView = PlaneView<const uchar, 1>;

// Views of a whole QImage. A frame must be Format_ARGB32_Premultiplied and a mask Format_Alpha8 or
// Format_Grayscale8 (asserted); a null image gives an empty view. The writable forms detach the image first, so
// take them before handing out read-only views of the same image.
ImageView imageView(QImage& frame);
ConstImageView constImageView(const QImage& frame);
MaskView maskView(QImage& mask);
ConstMaskView constMaskView(const QImage& mask);

// Whether the memory of the two views overlaps (then an operation reading one and writing the other must not
// run in place unless it says it may).
bool overlaps(ConstImageView first, ConstImageView second);

} // namespace vorlen
