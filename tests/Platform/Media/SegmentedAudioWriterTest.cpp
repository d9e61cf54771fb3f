/*
 * Checks that AAC coded in several stretches is about as close to the source as AAC coded in one,
 * and that bad input is refused without leaving a file. A synthetic stereo signal is written
 * twice, with one stretch and with four, and both files are decoded again. Their errors against
 * the source are compared in blocks of 1024 frames, over the whole piece and then closely around
 * the joins. The source is planar while the decoded samples are interleaved, so the two are
 * indexed differently.
 */
#include "Platform/Media/SegmentedAudioWriter.h"
#include "Platform/Media/AudioReader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>
#include <vector>

namespace vorlen {
namespace {

constexpr int kRate = SegmentedAudioWriter::kSampleRate;
constexpr std::int64_t kBlock = 1024;

// Notes with sharp attacks every 0.3 s over a soft noise floor: transients right at the joins are where a join
// coded without the signal around it would click.
std::array<std::vector<float>, 2> music(double seconds)
{
    const auto frames = std::size_t(seconds * kRate);
    std::array<std::vector<float>, 2> planes{std::vector<float>(frames), std::vector<float>(frames)};
    std::uint32_t noise = 12345;
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = double(i) / kRate;
        const double sinceNote = std::fmod(t, 0.3);
        // The pitch climbs a semitone per note and starts over after seven: at t = 0.7 s the note
        // index is 2, which gives 220 * 2^(2/12), about 247 Hz.
        const double pitch = 220.0 * std::pow(2.0, double(int(t / 0.3) % 7) / 12.0);
        const double note = 0.3 * std::exp(-6 * sinceNote) * std::sin(2 * std::numbers::pi * pitch * t);
        // The unsigned arithmetic wraps modulo 2^32, and the fixed starting value gives the same
        // noise on each run, so the error limits below always meet the same signal.
        noise = noise * 1664525u + 1013904223u;
        // The top 24 bits scaled to 0..1 and centred give a hiss within ±0.005. It enters the two
        // channels with opposite signs, so they are not just scaled copies of each other.
        const double hiss = 0.01 * (double(noise >> 8) / double(1u << 24) - 0.5);
        planes[0][i] = float(note + hiss);
        planes[1][i] = float(0.8 * note - hiss);
    }
    return planes;
}

std::vector<float> decoded(const QString& path)
{
    auto reader = AudioReader::open(path, 2);
    EXPECT_TRUE(reader.has_value()) << (reader ? "" : reader.error().message.toStdString());
    // EXPECT does not leave the function, so a failed open has to return before reader is
    // dereferenced. The empty vector then fails the size check in the caller.
    if (!reader) {
        return {};
    }
    auto samples = reader->readAll();
    EXPECT_TRUE(samples.has_value());
    return samples ? *samples : std::vector<float>{};
}

// Root mean square of decoded − source over block `block` of both channels.
double blockError(const std::vector<float>& decodedSamples, const std::array<std::vector<float>, 2>& source,
                  std::int64_t block)
{
    // The block must lie wholly inside both signals, as nothing here checks the range.
    double sum = 0;
    for (std::int64_t i = block * kBlock; i < (block + 1) * kBlock; ++i) {
        for (int channel = 0; channel < 2; ++channel) {
            const double difference = decodedSamples[std::size_t(2 * i + channel)] - source[channel][std::size_t(i)];
            sum += difference * difference;
        }
    }
    return std::sqrt(sum / double(2 * kBlock));
}

TEST(SegmentedAudioWriterTest, StretchesJoinAsCleanlyAsOneEncoderCodes)
{
    QTemporaryDir folder;
    const auto source = music(41.3);
    const std::array<std::span<const float>, 2> planes{source[0], source[1]};
    const QString whole = folder.filePath(QStringLiteral("whole.m4a"));
    const QString joined = folder.filePath(QStringLiteral("joined.m4a"));
    ASSERT_TRUE(SegmentedAudioWriter::writeAAC(whole, planes, 256000, 1).has_value());
    ASSERT_TRUE(SegmentedAudioWriter::writeAAC(joined, planes, 256000, 4).has_value());

    const std::vector<float> fromWhole = decoded(whole);
    const std::vector<float> fromJoined = decoded(joined);
    // The decoder gives whole frames: the last one's padding may follow the piece.
    ASSERT_GE(fromWhole.size(), 2 * source[0].size());
    ASSERT_EQ(fromJoined.size(), fromWhole.size());

    // The integer division in the loop leaves out a last partial block, which blockError could not
    // read in full from the source.
    const auto frames = std::int64_t(source[0].size());
    double wholeTotal = 0;
    double joinedTotal = 0;
    for (std::int64_t block = 0; block < frames / kBlock; ++block) {
        // Squaring undoes the root, so the totals compare error energy: a factor of 1.2 allows
        // roughly 10 % more RMS error.
        wholeTotal += std::pow(blockError(fromWhole, source, block), 2);
        joinedTotal += std::pow(blockError(fromJoined, source, block), 2);
    }
    EXPECT_LT(joinedTotal, 1.2 * wholeTotal);
    // Four stretches of a 41.3 s piece: joins at each quarter, on the frame grid.
    for (int join = 1; join < 4; ++join) {
        // With 1000000 frames, join 1 falls at frame 250000, in block 244, and blocks 242 to 246
        // are checked. A click there could vanish in the total over the whole piece.
        const std::int64_t joinBlock = frames * join / 4 / kBlock;
        for (std::int64_t block = joinBlock - 2; block <= joinBlock + 2; ++block) {
            const double single = blockError(fromWhole, source, block);
            // The small constant keeps the limit usable where the single encoder's error is close
            // to zero.
            EXPECT_LT(blockError(fromJoined, source, block), 2.0 * single + 1e-4)
                << "join " << join << ", block " << block << " (one encoder: " << single << ")";
        }
    }
}

TEST(SegmentedAudioWriterTest, RefusesBadInputAndLeavesNothing)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("out.m4a"));
    const std::vector<float> one(48000, 0.1f);
    const std::vector<float> shorter(1000, 0.1f);
    const std::array<std::span<const float>, 2> uneven{one, shorter};
    const std::array<std::span<const float>, 1> mono{one};
    EXPECT_EQ(SegmentedAudioWriter::writeAAC(path, uneven, 256000).error().code, Error::Code::invalidArgument);
    EXPECT_EQ(SegmentedAudioWriter::writeAAC(path, mono, 0).error().code, Error::Code::invalidArgument);
    EXPECT_EQ(SegmentedAudioWriter::writeAAC(path, {}, 256000).error().code, Error::Code::invalidArgument);
    const auto missing = SegmentedAudioWriter::writeAAC(folder.filePath(QStringLiteral("no/out.m4a")), mono, 256000);
    ASSERT_FALSE(missing.has_value());
    EXPECT_TRUE(missing.error().message.contains(QStringLiteral("out.m4a"))) << missing.error().message.toStdString();
    // One look at the end covers all four refused calls.
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
}

} // namespace
} // namespace vorlen
