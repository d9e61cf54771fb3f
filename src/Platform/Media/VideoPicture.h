#pragma once

#include <memory>

struct AVFrame;

namespace vorlen {

// One frame converted for a movie writer's video encoder: its pixel format and size, in a pooled buffer of that
// writer. Made by MovieWriter::convertVideo on any thread, handed back to the same writer's appendVideo. A
// converted 1080p frame is 3 MB in 4:2:0, against 8 MB for the drawn picture it came from.
// Thread: a value; move it between threads, don't share it.
class VideoPicture {
public:
    VideoPicture();
    ~VideoPicture();
    VideoPicture(VideoPicture&&) noexcept;
    VideoPicture& operator=(VideoPicture&&) noexcept;
    VideoPicture(const VideoPicture&) = delete;
    VideoPicture& operator=(const VideoPicture&) = delete;

    bool isNull() const { return frame_ == nullptr; }

private:
    friend class MovieWriter;

    struct FrameDeleter {
        void operator()(AVFrame* frame) const noexcept;
    };

    VideoPicture(std::unique_ptr<AVFrame, FrameDeleter> frame, const void* maker);

    std::unique_ptr<AVFrame, FrameDeleter> frame_;
    // The writer file it was converted for: a picture is only taken back by that one.
    const void* maker_ = nullptr;
};

} // namespace vorlen
