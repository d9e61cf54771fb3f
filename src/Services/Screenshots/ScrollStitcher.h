#pragma once

#include <QImage>

#include <cstdint>
#include <optional>
#include <vector>

namespace vorlen {

// Joins the successive captures of one fixed screen area, taken while the content under it scrolls up, into one
// tall image. Each frame is reduced to one 64-bit hash per pixel row; the distance the content moved since the last
// accepted frame is found by matching those hashes, and only the rows that scrolled into view at the bottom are
// kept. All sizes are pixels.
// Thread: one thread at a time.
class ScrollStitcher {
public:
    // Keeps at most `maxHeight` rows, never fewer than 100.
    explicit ScrollStitcher(int maxHeight);

    // Adds one frame; returns the rows appended, 0 when nothing was (a standstill, a move back, a jump leaving less
    // than 24 rows of overlap, another width, or the limit reached). The first frame is kept whole, even when it is
    // taller than the limit.
    int add(const QImage& frame);
    bool isFull() const { return height_ >= maxHeight_; }
    // The joined image, the first frame at the top; nothing before a frame was accepted.
    std::optional<QImage> makeImage() const;

    int height() const { return height_; }
    int width() const { return width_; }
    int maxHeight() const { return maxHeight_; }

    // One hash per pixel row, top row first, over at most 256 sampled columns of the frame in gray, ignoring the
    // three low bits of each gray value. Empty for an empty frame.
    static std::vector<std::uint64_t> rowHashes(const QImage& frame);
    // How many rows the content moved up from `previous` to `next` with at least `minOverlap` rows in common: 0 for
    // a standstill (at most 2 % of the rows differ), nothing when no shift matches within 8 % of its overlap.
    static std::optional<int> scrollOffset(const std::vector<std::uint64_t>& previous,
                                           const std::vector<std::uint64_t>& next, int minOverlap);

    static constexpr int kMinOverlap = 24;

private:
    int maxHeight_;
    std::vector<QImage> strips_;
    std::vector<std::uint64_t> lastHashes_;
    int height_ = 0;
    int width_ = 0;
};

} // namespace vorlen
