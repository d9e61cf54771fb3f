#include "Platform/Capture/SessionBusFixture.h"
#include "Platform/Process/HostClock.h"
#include "Platform/Wayland/FakeScreenCastPortal.h"
#include "Platform/Wayland/PipeWireScreenSource.h"
#include "Platform/Wayland/PipeWireTestProducer.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <spa/buffer/buffer.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vorlen {
namespace {

using test::PipeWireTestProducer;

// The source's log lines about the memory it reads, caught while a test runs.
struct ScreenCastLog {
    static inline std::mutex mutex;
    static inline QStringList lines;
    static inline QtMessageHandler previous = nullptr;

    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (context.category != nullptr && qstrcmp(context.category, "vorlen.screencast") == 0) {
            const std::scoped_lock lock(mutex);
            lines.push_back(message);
        }
        if (previous != nullptr) {
            previous(type, context, message);
        }
    }
};

// What a take delivered from the producer: each new picture's frame number, and the pictures that differ from
// what the producer painted for that number.
struct ProducerDeliveries {
    std::mutex mutex;
    std::vector<std::int64_t> sequences;
    std::vector<std::int64_t> wrong;
    std::int64_t idle = 0;

    ScreenSource::FrameHandler handler()
    {
        return [this](const ScreenFrame& frame) {
            if (frame.status != ScreenFrame::Status::complete) {
                const std::scoped_lock lock(mutex);
                ++idle;
                return;
            }
            const std::optional<std::int64_t> sequence = PipeWireTestProducer::sequenceOf(frame.image);
            const bool isPainted = sequence && frame.image == PipeWireTestProducer::picture(*sequence);
            const std::scoped_lock lock(mutex);
            sequences.push_back(sequence.value_or(-1));
            if (!isPainted) {
                wrong.push_back(sequence.value_or(-1));
            }
        };
    }
};

struct MemoryCase {
    const char* name;
    PipeWireTestProducer::Memory memory;
    // Every picture read from a DMA-BUF; else none.
    bool readsDmaBuf;
    // The source gives up DMA-BUFs, says so once, and the producer turns to shared memory.
    bool fallsBack;
};

void PrintTo(const MemoryCase& row, std::ostream* out)
{
    *out << row.name;
}

// A producer on the chain's PipeWire daemon, handed to the source by a fake portal on a private bus, as the desktop
// hands over its screen: the real stream code negotiates the memory, maps it and gives the buffers back.
class ProducerTake : public testing::Test {
protected:
    void startProducer(PipeWireTestProducer::Memory memory, PipeWireTestProducer::Pacing pacing,
                       std::uint32_t cursorModes = 3)
    {
        ASSERT_TRUE(QFileInfo::exists(PipeWireTestProducer::pipeWireSocket()))
            << "no PipeWire daemon: run these tests through scripts/wayland-chain run (CTest does)";
        QString failure;
        bus_ = test::SessionBus::start(&failure);
        ASSERT_TRUE(bus_) << failure.toStdString();
        producer_ = PipeWireTestProducer::start(memory, &failure, pacing);
        ASSERT_TRUE(producer_) << failure.toStdString();
        portal_ = test::FakeScreenCastPortal::start(
            bus_->address(),
            test::FakeScreenCastPortal::Grant{producer_->nodeID(), PipeWireTestProducer::pipeWireSocket(), cursorModes},
            &failure);
        ASSERT_TRUE(portal_) << failure.toStdString();
        {
            const std::scoped_lock lock(ScreenCastLog::mutex);
            ScreenCastLog::lines.clear();
        }
        if (!isLogCaught_) {
            ScreenCastLog::previous = qInstallMessageHandler(&ScreenCastLog::handler);
            isLogCaught_ = true;
        }
    }

    // A three-second 60 fps take of the producer's screen into `deliveries`; the source's counters after it.
    std::optional<ScreenSourceCounters> take(ProducerDeliveries& deliveries, bool withCursor = true)
    {
        PipeWireScreenSource::Options options;
        options.busAddress = bus_->address();
        options.cursorAsMetadata = withCursor;
        options.embedCursor = withCursor;
        PipeWireScreenSource source(options);
        ScreenSourceRequest request;
        request.frameRate = 60;
        const Result<void> started = source.start(request, deliveries.handler(), {});
        if (!started) {
            ADD_FAILURE() << started.error().message.toStdString();
            return std::nullopt;
        }
        sleepUntilHostTime(hostTimeNow() + 3);
        source.stop();
        return source.counters();
    }

    void TearDown() override
    {
        if (isLogCaught_) {
            qInstallMessageHandler(ScreenCastLog::previous);
        }
    }

    bool isLogCaught_ = false;
    std::unique_ptr<test::SessionBus> bus_;
    std::unique_ptr<PipeWireTestProducer> producer_;
    std::unique_ptr<test::FakeScreenCastPortal> portal_;
};

class PipeWireScreenSourceMemoryTest : public ProducerTake, public testing::WithParamInterface<MemoryCase> {
protected:
    void SetUp() override { startProducer(GetParam().memory, PipeWireTestProducer::Pacing::even); }
};

using PipeWireScreenSourcePacingTest = ProducerTake;

// A loaded desktop hands over its frames unevenly: here two 3 ms apart, then none for 30 ms, 60 a second on average.
// Every one of them is in a 60 fps take; the second of a pair waits a slot instead of replacing the first.
TEST_F(PipeWireScreenSourcePacingTest, PicturesComingInPairsAreEachDelivered)
{
    ASSERT_NO_FATAL_FAILURE(
        startProducer(PipeWireTestProducer::Memory::sharedMemory, PipeWireTestProducer::Pacing::pairs));
    ProducerDeliveries deliveries;
    ASSERT_TRUE(take(deliveries));
    const std::scoped_lock lock(deliveries.mutex);
    ASSERT_GE(deliveries.sequences.size(), 60u);
    EXPECT_TRUE(deliveries.wrong.empty());
    EXPECT_TRUE(std::adjacent_find(deliveries.sequences.begin(), deliveries.sequences.end(), std::greater_equal<>()) ==
                deliveries.sequences.end());
    // A second of a pair that replaced the first would lose half of them; a loaded machine loses a few in 100.
    const std::int64_t span = deliveries.sequences.back() - deliveries.sequences.front() + 1;
    EXPECT_GE(double(deliveries.sequences.size()), 0.95 * double(span))
        << deliveries.sequences.size() << " of " << span << " painted pictures delivered";
}

TEST_P(PipeWireScreenSourceMemoryTest, EveryPictureIsWhatTheProducerPaintedAndItsBuffersComeBack)
{
    const MemoryCase& row = GetParam();
    ProducerDeliveries deliveries;
    const std::optional<ScreenSourceCounters> taken = take(deliveries);
    ASSERT_TRUE(taken);
    const ScreenSourceCounters& counters = *taken;
    const PipeWireTestProducer::Counts produced = producer_->counts();
    std::printf("%s: %lld painted, %lld dry, %zu buffers allocated; %lld new pictures (%lld from DMA-BUFs), %lld "
                "idle\n",
                row.name, static_cast<long long>(produced.painted), static_cast<long long>(produced.dry),
                produced.allocatedTypes.size(), static_cast<long long>(counters.complete),
                static_cast<long long>(counters.dmaBufPictures), static_cast<long long>(counters.idle));

    // The memory negotiated: what the producer allocated last, and what the source says it read.
    ASSERT_FALSE(produced.allocatedTypes.empty());
    const std::uint32_t expectedType = row.readsDmaBuf ? SPA_DATA_DmaBuf : SPA_DATA_MemFd;
    EXPECT_EQ(produced.allocatedTypes.back(), expectedType);
    if (row.fallsBack) {
        EXPECT_EQ(produced.allocatedTypes.front(), std::uint32_t(SPA_DATA_DmaBuf)) << "DMA-BUFs were never tried";
    } else {
        EXPECT_TRUE(std::all_of(produced.allocatedTypes.begin(), produced.allocatedTypes.end(),
                                [&](std::uint32_t type) { return type == expectedType; }));
    }
    if (row.readsDmaBuf) {
        // Counted as copied, so at least every picture delivered.
        EXPECT_GE(counters.dmaBufPictures, counters.complete);
    } else {
        EXPECT_EQ(counters.dmaBufPictures, 0);
    }
    {
        const std::scoped_lock lock(ScreenCastLog::mutex);
        EXPECT_EQ(ScreenCastLog::lines.size(), row.fallsBack ? 1 : 0) << ScreenCastLog::lines.join(u'\n').toStdString();
        if (row.fallsBack && !ScreenCastLog::lines.isEmpty()) {
            EXPECT_TRUE(ScreenCastLog::lines.front().contains(QLatin1String("shared memory")));
        }
    }

    // Every picture whole and as painted (rows padded past the width, a DMA-BUF a page into its file), each newer
    // than the one before, and the take went on for its three seconds at a third of the producer's rate or more.
    const std::scoped_lock lock(deliveries.mutex);
    EXPECT_TRUE(deliveries.wrong.empty())
        << deliveries.wrong.size() << " of " << deliveries.sequences.size()
        << " pictures differ from what was painted, the first of frame " << deliveries.wrong.front();
    EXPECT_TRUE(std::adjacent_find(deliveries.sequences.begin(), deliveries.sequences.end(), std::greater_equal<>()) ==
                deliveries.sequences.end());
    EXPECT_GE(deliveries.sequences.size(), 60u);
    EXPECT_EQ(std::int64_t(deliveries.sequences.size()), counters.complete);
    // Each buffer goes back as soon as it is copied: a producer painting 60 frames a second always has one.
    EXPECT_GE(produced.painted, 120);
    if (!row.fallsBack) {
        EXPECT_EQ(produced.dry, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PipeWireScreenSourceMemoryTest,
    testing::Values(MemoryCase{"dmaBuf", PipeWireTestProducer::Memory::dmaBuf, true, false},
                    MemoryCase{"sharedMemoryOnly", PipeWireTestProducer::Memory::sharedMemory, false, false},
                    // No GPU here to undo the tiling: the tiled format never matches, shared memory is chosen.
                    MemoryCase{"tiledDmaBufGetsSharedMemory", PipeWireTestProducer::Memory::tiledDmaBuf, false, false},
                    MemoryCase{"unmappableDmaBufFallsBack", PipeWireTestProducer::Memory::unmappableDmaBuf, false,
                               true}),
    [](const auto& info) { return std::string(info.param.name); });

// Without the pointer (a screenshot with "Include mouse cursor" off) the portal is asked to hide it where it
// offers that; a portal that does not is asked nothing, and the counters say the desktop chose, so the screenshot
// can tell the person.
class PipeWireScreenSourceCursorTest : public ProducerTake {};

TEST_F(PipeWireScreenSourceCursorTest, WithoutThePointerThePortalIsAskedToHideItWhereItCan)
{
    struct Row {
        std::uint32_t offered;
        int asked;
        const char* cursor;
    };
    for (const Row row : {Row{3, 1, "hidden"}, Row{2, -1, "desktop"}}) {
        startProducer(PipeWireTestProducer::Memory::sharedMemory, PipeWireTestProducer::Pacing::even, row.offered);
        ProducerDeliveries deliveries;
        const std::optional<ScreenSourceCounters> counters = take(deliveries, false);
        ASSERT_TRUE(counters);
        EXPECT_EQ(counters->cursor, QString::fromLatin1(row.cursor)) << row.offered;
        EXPECT_EQ(portal_->calls().cursorModes, QList<int>{row.asked}) << row.offered;
    }
}

} // namespace
} // namespace vorlen
