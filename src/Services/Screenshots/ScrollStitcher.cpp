#include "Services/Screenshots/ScrollStitcher.h"

#include <opencv2/imgproc.hpp>

#include <QColorSpace>

#include <algorithm>
#include <cstring>

namespace vorlen {

ScrollStitcher::ScrollStitcher(int maxHeight) : maxHeight_(std::max(maxHeight, 100)) {}

std::vector<std::uint64_t> ScrollStitcher::rowHashes(const QImage& frame)
{
    const int W = frame.width();
    const int H = frame.height();
    if (W < 1 || H < 1)
        return {};
    const int w = std::min(W, 256);
    const QImage bgra = frame.format() == QImage::Format_ARGB32 || frame.format() == QImage::Format_RGB32 ||
                                frame.format() == QImage::Format_ARGB32_Premultiplied
                            ? frame
                            : frame.convertToFormat(QImage::Format_ARGB32);
    const cv::Mat source(H, W, CV_8UC4, const_cast<uchar*>(bgra.constBits()), size_t(bgra.bytesPerLine()));
    // Columns are sampled, never averaged, and the height is kept, so each row stays one row.
    cv::Mat sampled;
    if (w == W)
        sampled = source;
    else
        cv::resize(source, sampled, cv::Size(w, H), 0, 0, cv::INTER_NEAREST);
    cv::Mat gray;
    cv::cvtColor(sampled, gray, cv::COLOR_BGRA2GRAY);
    std::vector<std::uint64_t> hashes(static_cast<size_t>(H));
    for (int y = 0; y < H; ++y) {
        const uchar* row = gray.ptr<uchar>(y);
        std::uint64_t hash = 0xcbf29ce484222325ULL;
        for (int x = 0; x < w; ++x) {
            hash ^= std::uint64_t(row[x] >> 3);
            hash *= 0x100000001b3ULL;
        }
        hashes[size_t(y)] = hash;
    }
    return hashes;
}

std::optional<int> ScrollStitcher::scrollOffset(const std::vector<std::uint64_t>& previous,
                                                const std::vector<std::uint64_t>& next, int minOverlap)
{
    const int n = int(std::min(previous.size(), next.size()));
    if (minOverlap >= n)
        return std::nullopt;

    const int standstillLimit = int(n * 0.02);
    int differing = 0;
    for (int i = 0; i < n && differing <= standstillLimit; ++i)
        differing += previous[size_t(i)] != next[size_t(i)];
    if (differing <= standstillLimit)
        return 0;

    std::optional<int> best;
    double bestRatio = 0;
    for (int s = 1; s <= n - minOverlap; ++s) {
        const int o = n - s;
        int sampleMisses = 0;
        for (int k = 0; k < 12 && sampleMisses < 3; ++k) {
            const int j = k * (o - 1) / 11;
            sampleMisses += previous[size_t(j + s)] != next[size_t(j)];
        }
        if (sampleMisses >= 3)
            continue;
        const int limit = int(o * 0.08);
        int misses = 0;
        for (int j = 0; j < o && misses <= limit; ++j)
            misses += previous[size_t(j + s)] != next[size_t(j)];
        if (misses > limit)
            continue;
        const double ratio = double(misses) / o;
        if (!best || ratio < bestRatio - 0.005) {
            best = s;
            bestRatio = ratio;
            if (ratio == 0)
                return s;
        }
    }
    return best;
}

int ScrollStitcher::add(const QImage& frame)
{
    if (height_ >= maxHeight_)
        return 0;
    std::vector<std::uint64_t> hashes = rowHashes(frame);
    if (strips_.empty()) {
        if (frame.isNull())
            return 0;
        strips_.push_back(frame);
        lastHashes_ = std::move(hashes);
        width_ = frame.width();
        height_ = frame.height();
        return height_;
    }
    if (frame.width() != width_)
        return 0;
    const std::optional<int> offset = scrollOffset(lastHashes_, hashes, kMinOverlap);
    if (!offset || *offset < 1)
        return 0;
    int rows = *offset;
    if (height_ + rows > maxHeight_)
        rows = maxHeight_ - height_;
    if (rows < 1)
        return 0;
    const QImage band = frame.copy(0, frame.height() - *offset, frame.width(), rows);
    if (band.isNull())
        return 0;
    strips_.push_back(band);
    lastHashes_ = std::move(hashes);
    height_ += rows;
    return rows;
}

std::optional<QImage> ScrollStitcher::makeImage() const
{
    if (width_ < 1 || height_ < 1)
        return std::nullopt;
    if (strips_.size() == 1)
        return strips_.front();
    // Rows are copied, not drawn: every row of the result is written once, so it is never cleared first.
    const QImage::Format format =
        strips_.front().format() == QImage::Format_RGB32 ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
    QImage joined(width_, height_, format);
    if (joined.isNull())
        return std::nullopt;
    joined.setColorSpace(strips_.front().colorSpace());
    const size_t rowBytes = size_t(width_) * 4;
    int y = 0;
    for (const QImage& each : strips_) {
        const QImage strip = each.format() == format ? each : each.convertToFormat(format);
        for (int row = 0; row < strip.height(); ++row)
            std::memcpy(joined.scanLine(y + row), strip.constScanLine(row), rowBytes);
        y += strip.height();
    }
    return joined;
}

} // namespace vorlen
