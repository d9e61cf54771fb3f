#pragma once

#include <QImage>

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace vorlen::CaptureSelfTest {

// A synthetic screen whose every pixel is known, for judging what an encoder does to screen content: a tall canvas
// drawn once like a dark code editor (file panel, line numbers, coloured words of code from a fixed pseudo-random
// sequence), cut into numbered frames that either scroll down through it 4 rows per frame or stand still with a
// cursor blinking every 15 frames. The same arguments give the same canvas on every run (with the same font).
// Thread: one thread at a time; the canvas never changes after construction.
class TextScreen {
public:
    // Rows the window moves per frame of a scrolling screen.
    static constexpr int kRowsPerFrame = 4;

    // A screen of `width` × `height` pixels; a scrolling one gets fps × seconds × 4 + 8 extra rows, enough for
    // every frame of a run of that length.
    TextScreen(int width, int height, bool scrolling, double seconds, int fps);

    int width() const { return width_; }
    int height() const { return height_; }
    // Canvas rows beyond one frame; 0 for a static screen.
    int extra() const { return extra_; }
    bool isScrolling() const { return scrolling_; }
    // The canvas: height() + extra() rows, top row first, Format_ARGB32_Premultiplied.
    const QImage& canvas() const { return canvas_; }

    // Frame `frame` (0 or more; a negative number gives frame 0) as a new image of width() × height() in
    // Format_ARGB32_Premultiplied; a null image when it cannot be allocated. Frames past the canvas's end repeat
    // the last window.
    QImage frame(std::int64_t frame) const;

private:
    int width_;
    int height_;
    int extra_;
    bool scrolling_;
    QImage canvas_;
};

// The luma of `image` sampled every `step` pixels in both directions from the top left, row by row: 0.0722 B +
// 0.7152 G + 0.2126 R of the stored 8-bit values, in single precision. Images of other formats are converted to
// 32-bit ARGB first. Empty for a null image or a step below 1.
std::vector<float> luma(const QImage& image, int step);

// Keeps the luma (step 2) of a few chosen frame slots of a running capture, as the writer hands its frames over.
// Thread: keep() on the writer's thread, kept() on any; the luma is sampled outside the lock.
class FrameStore {
public:
    explicit FrameStore(std::set<std::int64_t> wanted) : wanted_(std::move(wanted)) {}

    // Stores the frame's luma under `slot` when the slot is wanted, replacing an earlier one. Only live frames come
    // here (an idle screen gives none while the writer repeats the last one into the slots), so wanted slots the
    // frame jumps over get the previous frame's luma; a frame after the last wanted slot touches no pixel.
    void keep(std::int64_t slot, const QImage& image);
    // The movie's last slot: wanted slots after the last live frame, up to it, show that frame.
    void finish(std::int64_t lastSlot);
    // A copy of what was kept so far.
    std::map<std::int64_t, std::vector<float>> kept() const;

private:
    const std::set<std::int64_t> wanted_;
    mutable std::mutex mutex_;
    // Guarded by mutex_:
    std::map<std::int64_t, std::vector<float>> kept_;
    std::int64_t lastSlot_ = -1;
    std::vector<float> last_; // the last live frame's luma while a wanted slot may still repeat it

    void fillRepeatsLocked(std::int64_t through);
};

} // namespace vorlen::CaptureSelfTest
