#pragma once

#include <QImage>
#include <QSize>

#include <memory>
#include <vector>

struct AVFrame;

namespace vorlen {

// One decoded frame of a video track as the decoder gave it, converted only when asked: a scan that looks at
// every frame but reads few of them pays for the conversion of those few.
// Thread: immutable; share freely. Conversions may run on any thread; each holds the decoder's picture memory
// until the last copy of the DecodedPicture is gone.
class DecodedPicture {
public:
    DecodedPicture() = default;
    // Takes a new reference to the buffers of `frame` (a software frame). `rotationDegrees`: the clockwise turn
    // for display, 0, 90, 180 or 270. A null picture when the reference cannot be taken.
    static DecodedPicture fromFrame(const AVFrame& frame, double timeSeconds, int rotationDegrees);

    bool isNull() const { return data_ == nullptr; }
    // When the frame comes on screen, in seconds from the start of the file.
    double timeSeconds() const;
    // The picture's size for display (stored pixels, turned by the rotation); empty for a null picture.
    QSize size() const;

    // Brightness grid of the picture as shown (see brightnessGrid() in Platform/Image/BrightnessGrid.h), taken
    // from the luma the frame stores (BT.709 weights for HD recordings) without converting the frame. Empty
    // for a null picture or when the frame cannot be converted.
    std::vector<float> brightnessGrid(int columns, int rows) const;

    // The picture as shown, in 8-bit grey (Format_Grayscale8, 0 black … 255 white) at its stored pixel size
    // turned for display. A null image for a null picture, out of memory or a format that cannot be converted.
    QImage grey() const;
    // The picture as shown in colour (Format_RGB32) at its stored pixel size turned for display; a null image as
    // for grey(). Slower than grey(): every pixel is converted.
    QImage colour() const;

private:
    struct Data;
    std::shared_ptr<const Data> data_;
};

} // namespace vorlen
