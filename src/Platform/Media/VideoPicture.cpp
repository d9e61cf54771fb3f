/*
 * Keeps the code that frees an FFmpeg frame out of the header, which needs only a forward
 * declaration of AVFrame.
 */
#include "Platform/Media/VideoPicture.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace vorlen {

void VideoPicture::FrameDeleter::operator()(AVFrame* frame) const noexcept
{
    // av_frame_free() nulls the pointer it is given, here the local parameter.
    av_frame_free(&frame);
}

VideoPicture::VideoPicture() = default;
VideoPicture::~VideoPicture() = default;
VideoPicture::VideoPicture(VideoPicture&&) noexcept = default;
VideoPicture& VideoPicture::operator=(VideoPicture&&) noexcept = default;

VideoPicture::VideoPicture(std::unique_ptr<AVFrame, FrameDeleter> frame, const void* maker)
    : frame_(std::move(frame)), maker_(maker)
{
}

} // namespace vorlen
