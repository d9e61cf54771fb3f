#pragma once

#include "Platform/Image/ImageView.h"

#include <QRect>

namespace vorlen {

// Gaussian blur with clamp-to-edge: `source` is taken as extended without end by repeating its edge pixels, and
// the blur of that picture inside `region` (source coordinates, within source.rect()) is written to
// `destination`, which has the region's size. Pixels outside the region but inside the source take part, so a
// blurred box of a frame matches the same box of the whole blurred frame.
//
// `sigma` is the standard deviation in pixels. Below kExactBlurSigma the kernel is applied at full resolution
// (OpenCV's 8-bit Gaussian, radius 3σ; a region may differ from the same part of a whole-frame blur by 1 level
// in rounding). Above it the clamp-extended picture is box-averaged down by the power of two f with
// σ ÷ 8 < f ≤ σ ÷ 4, blurred there with a σ that makes up for the averaging and for the bilinear way back up,
// and enlarged again. Measured against the full-resolution Gaussian on noise, fine stripes and hard edges
// (σ 8 to 100) this stays within 6 levels of 255 at any pixel and within 1 level on average.
// σ ≤ 0.05 (or not a number) copies the region; σ above kMaxBlurSigma is taken as kMaxBlurSigma.
//
// Frames are premultiplied and are blurred as they are: every step weights the four bytes of a pixel alike
// with non-negative integer weights, so colour bytes stay at most alpha. `destination` may be the very region
// of `source` (in place) or separate memory; a partial overlap is handled by copying first. Splits across the
// image threads (ImageThreads.h); blocks the caller; see bench/README.md for timings.
inline constexpr double kExactBlurSigma = 8.0;
inline constexpr double kMaxBlurSigma = 1000.0;

void gaussianBlur(ConstImageView source, const QRect& region, double sigma, ImageView destination);

// The pixels of a `sourceSize` source that gaussianBlur(source, region, sigma, …) reads, within the source (a
// bound that may hold a few pixels more): the same pixels there give the same blur.
QRect gaussianBlurReach(QSize sourceSize, const QRect& region, double sigma);

// The same for an 8-bit mask (coverage), e.g. a shadow kept as coverage only.
void gaussianBlur(ConstMaskView source, const QRect& region, double sigma, MaskView destination);

// The whole picture, in place.
void gaussianBlur(ImageView image, double sigma);
void gaussianBlur(MaskView mask, double sigma);

} // namespace vorlen
