/*
 * Wraps one decoded FFmpeg frame and derives a brightness grid, a grey image or a colour image
 * from it on demand. A frame whose first plane is plain 8-bit luma is read directly, with limited
 * range stretched to 0…255. Other formats, and every colour image, go through swscale first.
 * Pixels stay in stored orientation until the last step, where the rotation is applied. A picture
 * without data, or a failed conversion, gives an empty result instead of an error.
 */
#include "Platform/Media/DecodedPicture.h"

#include "Platform/Image/BrightnessGrid.h"
#include "Platform/Media/FFmpegInput.h"
#include "Platform/Media/FFmpegPtr.h"

#include <QTransform>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace vorlen {
namespace {

// Pixels per cell side of the small grey picture made for the grid of a frame whose luma cannot be read as is.
constexpr int kDecodedGridCellPixels = 8;

using DecodedLevels = std::array<std::uint8_t, 256>;

// Limited-range luma (16…235) stretched to 0…255.
const DecodedLevels& limitedRangeLevels()
{
    // Built on the first call, which C++ makes safe across threads; the returned reference stays
    // valid for later callers.
    static const DecodedLevels levels = [] {
        DecodedLevels table{};
        for (int y = 0; y < 256; ++y) {
            // 16 gives 0, 126 gives 128 and 235 gives 255. Values outside the range are clamped: 0
            // would come to -19 and 255 to 278, which don't fit a byte.
            table[static_cast<size_t>(y)] =
                static_cast<std::uint8_t>(std::clamp(std::lround((y - 16) * 255.0 / 219.0), 0L, 255L));
        }
        return table;
    }();
    return levels;
}

// Whether plane 0 holds one byte of luma per pixel (8-bit planar or semi-planar YUV, grey).
bool hasPlainLuma(const AVFrame& frame)
{
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame.format));
    if (descriptor == nullptr || descriptor->nb_components < 1 ||
        (descriptor->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL |
                              AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_BE))) {
        return false;
    }
    const AVComponentDescriptor& luma = descriptor->comp[0];
    // Planar 4:2:0 and NV12 pass. Packed YUYV has its luma two bytes apart (step 2) and 10-bit
    // formats have depth 10, so both go through swscale.
    return luma.plane == 0 && luma.depth == 8 && luma.step == 1 && luma.shift == 0 && luma.offset == 0;
}

bool isFullRange(const AVFrame& frame)
{
    const auto format = static_cast<AVPixelFormat>(frame.format);
    // Grey of unspecified range counts as full, whereas YUV of unspecified range counts as
    // limited.
    if (format == AV_PIX_FMT_GRAY8) {
        return frame.color_range != AVCOL_RANGE_MPEG;
    }
    return isFullRangeFormat(format) || frame.color_range == AVCOL_RANGE_JPEG;
}

// The stored picture at `size` in `format` (8-bit grey or BGRA), converted by swscale; a null image when it cannot
// be.
QImage swscaled(const AVFrame& frame, QSize size, QImage::Format format)
{
    QImage converted(size, format);
    if (converted.isNull()) {
        return {};
    }
    // Format_RGB32 is stored as B, G, R, A bytes on a little-endian machine, so BGRA output can be
    // written straight into the image.
    const AVPixelFormat target = format == QImage::Format_Grayscale8 ? AV_PIX_FMT_GRAY8 : AV_PIX_FMT_BGRA;
    const SwsPtr scaler(sws_getContext(frame.width, frame.height, static_cast<AVPixelFormat>(frame.format),
                                       size.width(), size.height(), target, SWS_AREA, nullptr, nullptr, nullptr));
    // No scaler exists for formats swscale cannot read, such as hardware frames.
    if (!scaler) {
        return {};
    }
    // swscale assumes limited range for YUV and BT.601 weights for grey unless told; the grid wants BT.709 luma.
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame.format));
    const bool isRGB = descriptor != nullptr && (descriptor->flags & AV_PIX_FMT_FLAG_RGB);
    const int sourceMatrix = frame.colorspace == AVCOL_SPC_BT470BG || frame.colorspace == AVCOL_SPC_SMPTE170M
                                 ? SWS_CS_ITU601
                                 : SWS_CS_ITU709;
    // The 1 after the target matrix asks for full-range output, so callers need no level table
    // afterwards. Brightness 0 and 1 << 16 (1.0 in 16.16 fixed point) leave contrast and
    // saturation unchanged.
    sws_setColorspaceDetails(scaler.get(), sws_getCoefficients(sourceMatrix), isRGB || isFullRange(frame) ? 1 : 0,
                             sws_getCoefficients(SWS_CS_ITU709), 1, 0, 1 << 16, 1 << 16);
    uint8_t* const planes[4] = {converted.bits(), nullptr, nullptr, nullptr};
    const int strides[4] = {static_cast<int>(converted.bytesPerLine()), 0, 0, 0};
    if (sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, planes, strides) <= 0) {
        return {};
    }
    return converted;
}

QImage swscaleGrey(const AVFrame& frame, QSize size)
{
    return swscaled(frame, size, QImage::Format_Grayscale8);
}

QImage turned(const QImage& picture, int rotationDegrees)
{
    return rotationDegrees == 0 ? picture : picture.transformed(QTransform().rotate(rotationDegrees));
}

} // namespace

struct DecodedPicture::Data {
    FramePtr frame;
    double timeSeconds = 0;
    int rotationDegrees = 0;
};

DecodedPicture DecodedPicture::fromFrame(const AVFrame& frame, double timeSeconds, int rotationDegrees)
{
    // The clone refers to the same reference-counted buffers, so the caller can release its own
    // frame.
    FramePtr reference(av_frame_clone(&frame));
    if (!reference) {
        return {};
    }
    auto data = std::make_shared<Data>();
    data->frame = std::move(reference);
    data->timeSeconds = timeSeconds;
    data->rotationDegrees = rotationDegrees;
    DecodedPicture picture;
    // Set only once the frame is held: a non-null data_ means a non-null frame, which the other
    // methods rely on.
    picture.data_ = std::move(data);
    return picture;
}

double DecodedPicture::timeSeconds() const
{
    return data_ ? data_->timeSeconds : 0.0;
}

QSize DecodedPicture::size() const
{
    if (!data_) {
        return {};
    }
    const QSize stored(data_->frame->width, data_->frame->height);
    // A 1920×1080 frame turned by 90 or -90 degrees reports 1080×1920.
    return data_->rotationDegrees % 180 == 0 ? stored : stored.transposed();
}

std::vector<float> DecodedPicture::brightnessGrid(int columns, int rows) const
{
    if (!data_ || columns <= 0 || rows <= 0) {
        return {};
    }
    const AVFrame& frame = *data_->frame;
    if (hasPlainLuma(frame)) {
        return vorlen::brightnessGrid(frame.data[0], frame.linesize[0], QSize(frame.width, frame.height), columns, rows,
                                      isFullRange(frame) ? nullptr : &limitedRangeLevels(), data_->rotationDegrees);
    }
    const bool quarterTurn = data_->rotationDegrees % 180 != 0;
    // The grid's columns and rows belong to the turned picture, so a quarter turn swaps them here.
    // A 9×16 grid of a 1920×1080 frame turned by 90 degrees needs 128×72 stored pixels. The
    // minimum keeps small frames from being enlarged.
    const QSize small(std::min(frame.width, (quarterTurn ? rows : columns) * kDecodedGridCellPixels),
                      std::min(frame.height, (quarterTurn ? columns : rows) * kDecodedGridCellPixels));
    const QImage grey = swscaleGrey(frame, small);
    if (grey.isNull()) {
        return {};
    }
    return vorlen::brightnessGrid(grey.constBits(), grey.bytesPerLine(), grey.size(), columns, rows, nullptr,
                                  data_->rotationDegrees);
}

QImage DecodedPicture::grey() const
{
    if (!data_) {
        return {};
    }
    const AVFrame& frame = *data_->frame;
    if (!hasPlainLuma(frame)) {
        return turned(swscaleGrey(frame, QSize(frame.width, frame.height)), data_->rotationDegrees);
    }
    QImage grey(frame.width, frame.height, QImage::Format_Grayscale8);
    if (grey.isNull()) {
        return {};
    }
    const DecodedLevels* levels = isFullRange(frame) ? nullptr : &limitedRangeLevels();
    for (int y = 0; y < frame.height; ++y) {
        // Rows are linesize bytes apart, which can exceed the width through padding, so the plane
        // is copied row by row.
        const uint8_t* source = frame.data[0] + std::ptrdiff_t(y) * frame.linesize[0];
        uchar* target = grey.scanLine(y);
        if (levels == nullptr) {
            std::memcpy(target, source, static_cast<size_t>(frame.width));
            continue;
        }
        for (int x = 0; x < frame.width; ++x) {
            target[x] = (*levels)[source[x]];
        }
    }
    return turned(grey, data_->rotationDegrees);
}

QImage DecodedPicture::colour() const
{
    if (!data_) {
        return {};
    }
    const AVFrame& frame = *data_->frame;
    return turned(swscaled(frame, QSize(frame.width, frame.height), QImage::Format_RGB32), data_->rotationDegrees);
}

} // namespace vorlen
