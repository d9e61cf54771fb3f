#include "Platform/Process/FrameBlocks.h"

#include "Platform/Image/Frame.h"
#include "Platform/Process/LargeBlockReuse.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>

#include <cstring>
#include <vector>

namespace vorlen {
namespace {

constexpr std::size_t kMiB = std::size_t(1) << 20;

class FrameBlocksTest : public ::testing::Test {
protected:
    void SetUp() override { FrameBlocks::releaseUnused(); }
    void TearDown() override { FrameBlocks::releaseUnused(); }
};

// A block given back serves the next request of about its size; one far smaller or larger gets memory of its own.
TEST_F(FrameBlocksTest, AGivenBackBlockServesRequestsOfAboutItsSize)
{
    struct Row {
        std::size_t first;
        std::size_t second;
        bool reused;
    };
    for (const Row row :
         {Row{8 * kMiB, 8 * kMiB, true}, Row{8 * kMiB + 3, 8 * kMiB, true}, Row{9 * kMiB, 8 * kMiB + kMiB / 2, true},
          Row{8 * kMiB, 6 * kMiB, false}, Row{8 * kMiB, 9 * kMiB, false}}) {
        SCOPED_TRACE(testing::Message() << row.first << " then " << row.second);
        const FrameBlocks::Block first = FrameBlocks::take(row.first);
        ASSERT_NE(first.data, nullptr);
        EXPECT_GE(first.capacity, row.first);
        FrameBlocks::give(first);
        const FrameBlocks::Block second = FrameBlocks::take(row.second);
        ASSERT_NE(second.data, nullptr);
        EXPECT_GE(second.capacity, row.second);
        EXPECT_EQ(second.data == first.data, row.reused);
        FrameBlocks::give(second);
        FrameBlocks::releaseUnused();
    }
}

TEST_F(FrameBlocksTest, KeepsAtMostTheBudgetAndReleasesTheRest)
{
    const std::size_t before = FrameBlocks::mappedBlocks();
    std::vector<FrameBlocks::Block> taken;
    const std::size_t count = FrameBlocks::kKeptBytes / (4 * kMiB) + 4;
    for (std::size_t i = 0; i < count; ++i) {
        taken.push_back(FrameBlocks::take(4 * kMiB));
        ASSERT_NE(taken.back().data, nullptr);
        std::memset(taken.back().data, 1, 4 * kMiB); // the pages are really there
    }
    EXPECT_EQ(FrameBlocks::mappedBlocks(), before + count);
    for (const FrameBlocks::Block& block : taken) {
        FrameBlocks::give(block);
    }
    EXPECT_LE(FrameBlocks::keptBytes(), FrameBlocks::kKeptBytes);
    EXPECT_GT(FrameBlocks::keptBytes(), FrameBlocks::kKeptBytes - 4 * kMiB - 64 * 1024);
    EXPECT_LT(FrameBlocks::mappedBlocks(), before + count);
    FrameBlocks::releaseUnused();
    EXPECT_EQ(FrameBlocks::keptBytes(), 0U);
    EXPECT_EQ(FrameBlocks::mappedBlocks(), before);
}

// During an export a burst of frames given back at once serves the next burst without mapping memory again, up to
// the most blocks that were in use at once; blocks of another size then push the oldest out rather than adding to
// that peak. When the peak scope ends, what is kept shrinks to the usual budget.
TEST_F(FrameBlocksTest, APeakScopeKeepsABurstUpToThePeakInUse)
{
    const std::size_t before = FrameBlocks::mappedBlocks();
    const std::size_t count = FrameBlocks::kKeptBytes / (4 * kMiB) + 4;
    const std::size_t peakBytes = count * 4 * kMiB;
    const auto takeBurst = [&] {
        std::vector<FrameBlocks::Block> taken;
        for (std::size_t i = 0; i < count; ++i) {
            taken.push_back(FrameBlocks::take(4 * kMiB));
            EXPECT_NE(taken.back().data, nullptr);
        }
        return taken;
    };
    const auto giveAll = [](const std::vector<FrameBlocks::Block>& blocks) {
        for (const FrameBlocks::Block& block : blocks) {
            FrameBlocks::give(block);
        }
    };
    {
        const LargeBlockReuse reuse; // what an export holds
        giveAll(takeBurst());
        EXPECT_EQ(FrameBlocks::keptBytes(), peakBytes);
        giveAll(takeBurst());
        EXPECT_EQ(FrameBlocks::mappedBlocks(), before + count); // the second burst mapped nothing

        const FrameBlocks::Block other = FrameBlocks::take(6 * kMiB); // fits none of the kept blocks
        ASSERT_NE(other.data, nullptr);
        FrameBlocks::give(other);
        EXPECT_LE(FrameBlocks::keptBytes(), peakBytes);
        EXPECT_GE(FrameBlocks::keptBytes(), peakBytes - 4 * kMiB);
    }
    EXPECT_EQ(FrameBlocks::mappedBlocks(), before);

    FrameBlocks::beginPeakScope();
    giveAll(takeBurst());
    EXPECT_EQ(FrameBlocks::keptBytes(), peakBytes);
    FrameBlocks::endPeakScope();
    EXPECT_LE(FrameBlocks::keptBytes(), FrameBlocks::kKeptBytes);
    EXPECT_GT(FrameBlocks::keptBytes(), FrameBlocks::kKeptBytes - 4 * kMiB - 64 * 1024);
}

// Frames and masks made from a reused block start transparent like fresh ones, and the block goes back when the
// last copy of the picture goes.
TEST_F(FrameBlocksTest, PicturesFromReusedBlocksStartClearAndGiveTheirBlockBack)
{
    for (const bool mask : {false, true}) {
        SCOPED_TRACE(mask ? "mask" : "frame");
        FrameBlocks::releaseUnused();
        const QSize size = mask ? QSize(2001, 1001) : QSize(1001, 700);
        {
            Result<QImage> dirty = mask ? makeMask(size) : makeFrame(size);
            ASSERT_TRUE(dirty);
            dirty->fill(0xffffffff);
            const QImage copy = *dirty; // shares the block
            *dirty = QImage();
            EXPECT_EQ(FrameBlocks::keptBytes(), 0U);
        }
        const std::size_t kept = FrameBlocks::keptBytes();
        EXPECT_GT(kept, 0U);
        Result<QImage> fresh = mask ? makeMask(size) : makeFrame(size);
        ASSERT_TRUE(fresh);
        EXPECT_EQ(FrameBlocks::keptBytes(), 0U); // the same block again
        EXPECT_EQ(fresh->size(), size);
        for (int y = 0; y < size.height(); ++y) {
            const uchar* line = fresh->constScanLine(y);
            const auto bytes = std::size_t(size.width()) * (mask ? 1 : 4);
            ASSERT_EQ(std::memcmp(line, std::vector<uchar>(bytes, 0).data(), bytes), 0) << "row " << y;
        }
    }
}

TEST_F(FrameBlocksTest, TheLastReuseScopeReturnsUnusedBlocksAndRestoresHugePages)
{
    const int hugePagesOff = prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0);
    {
        const LargeBlockReuse outer;
        {
            const LargeBlockReuse inner;
            FrameBlocks::give(FrameBlocks::take(2 * kMiB));
            EXPECT_EQ(prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0), 1);
        }
        EXPECT_GT(FrameBlocks::keptBytes(), 0U);
        EXPECT_EQ(prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0), 1);
    }
    EXPECT_EQ(FrameBlocks::keptBytes(), 0U);
    EXPECT_EQ(prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0), hugePagesOff);
}

TEST_F(FrameBlocksTest, HugePagesStayOffWhileAnyScopeTurnedThemOff)
{
    const int hugePagesOff = prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0);
    {
        const LargeBlockReuse keeping(LargeBlockReuse::HugePages::kept);
        EXPECT_EQ(prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0), hugePagesOff);
        {
            const LargeBlockReuse turningOff(LargeBlockReuse::HugePages::off);
            EXPECT_EQ(prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0), 1);
            {
                const LargeBlockReuse alsoKeeping(LargeBlockReuse::HugePages::kept);
                EXPECT_EQ(prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0), 1);
            }
            EXPECT_EQ(prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0), 1);
        }
        EXPECT_EQ(prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0), hugePagesOff);
        EXPECT_EQ(LargeBlockReuse::activeCount(), 1);
    }
    EXPECT_EQ(LargeBlockReuse::activeCount(), 0);
}

} // namespace
} // namespace vorlen
