#include "Render/PersonMaskChain.h"

#include "Platform/Vision/MaskSmoother.h"

#include <QImage>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace vorlen {
namespace {

// A camera picture whose segmenter answers a mask of one value: `value`, kept in the picture's first pixel.
QImage picture(int value, QSize size = QSize(4, 4))
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(qRgb(value, 0, 0));
    return image;
}

struct CountingSegmenter {
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);

    PersonMaskFrame::Segment segment() const
    {
        return [calls = calls](const QImage& camera) -> Result<QImage> {
            ++*calls;
            if (qRed(camera.pixel(0, 0)) == 0) {
                return Error::make(Error::Code::generic, QStringLiteral("no person"));
            }
            QImage mask(2, 2, QImage::Format_Grayscale8);
            mask.fill(qRed(camera.pixel(0, 0)));
            return mask;
        };
    }
};

int value(PersonMaskFrame& frame)
{
    const Result<QImage> mask = frame.mask();
    return mask ? mask->constScanLine(0)[0] : -1;
}

// Frames that follow each other are smoothed with the one before, whatever order they are asked in; a frame shown
// again is the same frame, and any break in time or file starts afresh.
TEST(PersonMaskChainTest, SmoothsEachFrameWithItsPredecessorWhateverTheOrderAskedIn)
{
    CountingSegmenter segmenter;
    PersonMaskChain chain;
    const QString file = QStringLiteral("camera.mov");
    const auto a = chain.link(picture(200), file, 0.0, segmenter.segment());
    const auto b = chain.link(picture(100), file, 1.0 / 30, segmenter.segment());
    EXPECT_EQ(chain.link(picture(100), file, 1.0 / 30, segmenter.segment()), b);
    const auto c = chain.link(picture(40), file, 2.0 / 30, segmenter.segment());
    const auto afterGap = chain.link(picture(10), file, 1.0, segmenter.segment());
    const auto back = chain.link(picture(90), file, 0.5, segmenter.segment());
    const auto otherFile = chain.link(picture(60), QStringLiteral("other.mov"), 0.5 + 1.0 / 30, segmenter.segment());

    // Last first: c works out b and a on the way.
    const int smoothedB = (100 * 128 + 200 * 128 + 128) / 256;
    EXPECT_EQ(value(*c), (40 * 128 + smoothedB * 128 + 128) / 256);
    EXPECT_EQ(value(*b), smoothedB);
    EXPECT_EQ(value(*a), 200);
    EXPECT_EQ(value(*afterGap), 10);
    EXPECT_EQ(value(*back), 90);
    EXPECT_EQ(value(*otherFile), 60);
    // Each camera frame was segmented once.
    EXPECT_EQ(segmenter.calls->load(), 6);
    EXPECT_EQ(value(*c), (40 * 128 + smoothedB * 128 + 128) / 256);
    EXPECT_EQ(segmenter.calls->load(), 6);
}

// A frame the segmenter fails on keeps its failure and leaves the next one unsmoothed.
TEST(PersonMaskChainTest, AFailedFrameStartsTheNextAfresh)
{
    CountingSegmenter segmenter;
    PersonMaskChain chain;
    const QString file = QStringLiteral("camera.mov");
    const auto failed = chain.link(picture(0), file, 0.0, segmenter.segment());
    const auto next = chain.link(picture(120), file, 1.0 / 30, segmenter.segment());
    EXPECT_EQ(value(*next), 120);
    EXPECT_FALSE(failed->mask());
}

// Frames nobody asks for are worked out once more than kMostPending follow them, on the linking thread, with the
// same result a drawing thread would have had.
TEST(PersonMaskChainTest, WorksOutFramesLeftBehind)
{
    CountingSegmenter segmenter;
    PersonMaskChain chain;
    std::vector<std::shared_ptr<PersonMaskFrame>> frames;
    for (int k = 0; k < int(PersonMaskChain::kMostPending) + 3; ++k) {
        frames.push_back(chain.link(picture(10 + k), QStringLiteral("camera.mov"), k / 30.0, segmenter.segment()));
    }
    for (std::size_t k = 0; k < frames.size(); ++k) {
        EXPECT_EQ(frames[k]->isWorkedOut(), k < 3) << k;
    }
    // Several threads asking at once for the newest frames get one answer each.
    std::vector<std::thread> threads;
    std::vector<int> answers(frames.size());
    for (std::size_t k = 3; k < frames.size(); ++k) {
        threads.emplace_back([&, k] { answers[k] = value(*frames[frames.size() + 2 - k]); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(segmenter.calls->load(), int(frames.size()));
    int expected = 10;
    for (std::size_t k = 1; k < frames.size(); ++k) {
        expected = (int(10 + k) * 128 + expected * 128 + 128) / 256;
        EXPECT_EQ(value(*frames[k]), expected) << k;
    }
}

} // namespace
} // namespace vorlen
