#pragma once

#include "Base/Result.h"

#include <QImage>
#include <QSize>

namespace vorlen {

// Frames are QImages in Format_ARGB32_Premultiplied (premultiplied BGRA bytes, gamma-encoded sRGB), origin at the
// top left; masks are QImages in Format_Alpha8 (8-bit coverage). These helpers make and check them so that an
// absurd size from a document or an argument becomes an Error, never a failed allocation or an overflow.
// Thread: any thread.

// Each side of a frame or mask lies in 1…kMaxFrameSide pixels and the pixel count is at most kMaxFramePixels
// (512 MiB of BGRA).
inline constexpr int kMaxFrameSide = 16384;
inline constexpr qint64 kMaxFramePixels = qint64(1) << 27;

// Fails with invalidArgument when either side or the pixel count is outside the limits above.
[[nodiscard]] Result<void> checkFrameSize(QSize size);

// A fully transparent frame of `size`. Fails like checkFrameSize, or with Error::Code::generic when the memory
// cannot be had.
[[nodiscard]] Result<QImage> makeFrame(QSize size);

// A frame of `size` whose pixels are left as they come, for a caller that overwrites every one; a null image when
// the size is outside the limits or the memory cannot be had.
QImage uninitializedFrame(QSize size);

// A picture of `size` in `format` with rows `bytesPerLine` apart (a multiple of 4), in a memory block of its own
// (FrameBlocks.h), pixels as they come; null when it is smaller than a block or the memory cannot be had.
QImage blockPicture(QSize size, QImage::Format format, qsizetype bytesPerLine);

// A mask of `size` with zero coverage everywhere. Fails like makeFrame.
[[nodiscard]] Result<QImage> makeMask(QSize size);

// Makes `frame` the only owner of its pixels before it is drawn on in place, copying them into a frame of its own
// (as makeFrame makes them) when it shares them with another QImage, such as a cached picture. QImage's own
// detaching copy would take the memory from the heap. The writable image views call it. Fails like makeFrame;
// `frame` is then unchanged.
[[nodiscard]] Result<void> ownFrame(QImage& frame);

// Fails with invalidArgument when `frame` is null, not Format_ARGB32_Premultiplied, or outside the size limits.
[[nodiscard]] Result<void> checkFrame(const QImage& frame);

} // namespace vorlen
