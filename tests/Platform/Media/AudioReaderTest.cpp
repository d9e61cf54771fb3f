/*
 * Tests AudioReader on small movies written into a temporary folder, with signals whose correct
 * value or place can be computed. A ramp identifies single frames, so it shows exact positions
 * after reads, seeks and gaps. Clicks survive AAC coding and resampling as peaks, so they show
 * timing within a few frames. The fixture writes the shared files once per suite, and a test opens
 * its own reader on them, so reading positions do not leak between tests. Frame numbers count one
 * sample per channel at the reader's output rate, while vector sizes count interleaved samples.
 */
#include "Platform/Media/AudioReader.h"

#include "Platform/MediaFixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace vorlen {
namespace {

using namespace fixtures;

// PCM at 48 kHz passes without loss or resampling, which is why tests can compare ramp samples for
// equality. Two seconds make 96000 frames, the length many expectations below rest on.
AudioSpec rampSpec(int channels)
{
    AudioSpec audio;
    audio.codec = AudioCodec::pcmS16;
    audio.pattern = AudioPattern::ramp;
    audio.channels = channels;
    audio.durationSeconds = 2.0;
    return audio;
}

// The rate differs from the reader's default output on purpose: reading this file at 48 kHz has to
// go through the resampler.
AudioSpec clickSpec()
{
    AudioSpec audio;
    audio.codec = AudioCodec::aac;
    audio.pattern = AudioPattern::clicks;
    audio.sampleRate = 44100;
    audio.channels = 2;
    audio.durationSeconds = 2.0;
    audio.clickOffset = 3000;
    audio.clickInterval = 11025; // every 0.25 s
    return audio;
}

// Where the clicks of `spec` land at 48 kHz, counted from `firstFrame`.
std::vector<double> expectedClicks(const AudioSpec& spec, int64_t firstFrame)
{
    std::vector<double> positions;
    for (const int64_t click : clickPositions(spec)) {
        // Kept as a fraction, since a click seldom lands on a whole output frame: sample 3000 at
        // 44.1 kHz belongs at 3000 × 48000 / 44100 = 3265.3.
        const double frame = static_cast<double>(click) * AudioReader::kSampleRate / spec.sampleRate;
        // Clicks before the seek target are left out, and the rest become relative to it, matching
        // indices into the samples read after a seek.
        if (frame >= static_cast<double>(firstFrame)) {
            positions.push_back(frame - static_cast<double>(firstFrame));
        }
    }
    return positions;
}

// Peaks of channel 0 above half the click level, as frame indices.
std::vector<int64_t> findClicks(const std::vector<float>& interleaved, int channels)
{
    std::vector<int64_t> peaks;
    const int64_t frames = static_cast<int64_t>(interleaved.size()) / channels;
    for (int64_t i = 0; i < frames; ++i) {
        const float value = interleaved[static_cast<size_t>(i * channels)];
        if (value < 0.45f) {
            continue;
        }
        // Beyond either end the neighbour counts as silence, so a peak on the first or last frame
        // is still found.
        const float before = i > 0 ? interleaved[static_cast<size_t>((i - 1) * channels)] : 0.0f;
        const float after = i + 1 < frames ? interleaved[static_cast<size_t>((i + 1) * channels)] : 0.0f;
        // The uneven comparison counts a flat top once, at its last frame: 0.5, 0.8, 0.8, 0.3
        // gives index 2 alone. With >= on both sides it would count twice.
        if (value >= before && value > after) {
            peaks.push_back(i);
        }
    }
    return peaks;
}

class AudioReaderTest : public testing::Test {
protected:
    // GoogleTest runs this once for AudioReaderTest and again for the derived AudioSeekTest, and
    // TearDownTestSuite drops the folder in between, so both suites can use the one static
    // pointer.
    static void SetUpTestSuite()
    {
        folder_ = std::make_unique<QTemporaryDir>();
        writeOrFail(QStringLiteral("ramp.wav"), MovieSpec{std::nullopt, rampSpec(1), 0});
        writeOrFail(QStringLiteral("ramp-stereo.mov"), MovieSpec{std::nullopt, rampSpec(2), 0});
        writeOrFail(QStringLiteral("clicks.m4a"), MovieSpec{std::nullopt, clickSpec(), 0});
        VideoSpec video;
        video.frameCount = 60;
        // Picture and sound both get the start time 1.5 s, so the file's timestamps do not begin
        // at zero.
        writeOrFail(QStringLiteral("late.mov"), MovieSpec{video, rampSpec(1), 1.5});
        writeOrFail(QStringLiteral("silent.mov"), MovieSpec{video, std::nullopt, 0});
    }
    static void TearDownTestSuite() { folder_.reset(); }

    static QString pathOf(const QString& name) { return folder_->filePath(name); }

    static void writeOrFail(const QString& name, const MovieSpec& spec)
    {
        const Result<void> written = writeTestMovie(pathOf(name), spec);
        // ASSERT_TRUE needs a function returning void and leaves this helper alone; the caller
        // goes on. The streamed message is evaluated on failure only, so error() is not asked of a
        // successful result.
        ASSERT_TRUE(written.has_value()) << describe(written.error());
    }

    static AudioReader openOrFail(const QString& name, int channels)
    {
        Result<AudioReader> reader = AudioReader::open(pathOf(name), channels);
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(reader.has_value()) << describe(reader.error());
        return std::move(*reader);
    }

    static std::vector<float> readOrFail(AudioReader& reader, int64_t frames)
    {
        Result<std::vector<float>> samples = reader.read(frames);
        EXPECT_TRUE(samples.has_value()) << describe(samples.error());
        // A failed read becomes an empty vector, so a caller's check of the size fails too instead
        // of the test working on a missing result.
        return samples ? *samples : std::vector<float>();
    }

    // Checks that `samples` (mono) continue the ramp exactly from output frame `first`.
    static void expectRamp(const std::vector<float>& samples, int64_t first)
    {
        for (size_t i = 0; i < samples.size(); ++i) {
            // Stops at the first wrong frame; one shift would otherwise report thousands.
            ASSERT_EQ(samples[i], rampValue(first + static_cast<int64_t>(i))) << "frame " << first + int64_t(i);
        }
    }

    static std::unique_ptr<QTemporaryDir> folder_;
};

std::unique_ptr<QTemporaryDir> AudioReaderTest::folder_;

TEST_F(AudioReaderTest, ReadsEverySampleInChunksOfAnySize)
{
    AudioReader reader = openOrFail(QStringLiteral("ramp.wav"), 1);
    EXPECT_EQ(reader.track().sampleRate, 48000);
    int64_t total = 0;
    // The running totals are 1, 1001, 5096 and 38429, so reads begin at uneven places. The last
    // chunk asks for 100000 and gets the 57571 frames that remain.
    for (const int64_t chunk : {1, 1000, 4095, 33333, 100000}) {
        const std::vector<float> samples = readOrFail(reader, chunk);
        EXPECT_EQ(static_cast<int64_t>(samples.size()), std::min<int64_t>(chunk, 96000 - total));
        expectRamp(samples, total);
        total += static_cast<int64_t>(samples.size());
        EXPECT_EQ(reader.position(), total);
    }
    EXPECT_EQ(total, 96000);
    // The end is an empty result, not an error, and asking again does not change that.
    EXPECT_TRUE(readOrFail(reader, 100).empty());
    EXPECT_TRUE(readOrFail(reader, 100).empty());
}

// One seek: the time asked for and the frame that must come next. The name also becomes part of
// the test's name, so it must be unique and free of spaces.
struct SeekCase {
    const char* name;
    double seconds;
    int64_t expectedFrame;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in place of its raw
// bytes; it has to stay in the namespace of SeekCase.
void PrintTo(const SeekCase& row, std::ostream* out)
{
    *out << row.name;
}

// WithParamInterface adds just the parameter. TestWithParam would bring in testing::Test a second
// time, beside the one from AudioReaderTest.
class AudioSeekTest : public AudioReaderTest, public testing::WithParamInterface<SeekCase> {};

TEST_P(AudioSeekTest, TheFirstSampleReadIsTheOneAtTheTime)
{
    const SeekCase& row = GetParam();
    AudioReader reader = openOrFail(QStringLiteral("ramp.wav"), 1);
    // Puts the reader at frame 30000, so that 0.25 s (frame 12000) is truly a step back and 1.5 s
    // (frame 72000) a step forward.
    readOrFail(reader, 30000); // somewhere in the middle first
    const Result<void> sought = reader.seek(row.seconds);
    ASSERT_TRUE(sought.has_value()) << describe(sought.error());
    EXPECT_EQ(reader.position(), row.expectedFrame);
    const std::vector<float> samples = readOrFail(reader, 2000);
    // Near the end fewer frames are left: from 95520 there are 480. Past the end the difference is
    // negative and clamps to 0.
    EXPECT_EQ(static_cast<int64_t>(samples.size()), std::clamp<int64_t>(96000 - row.expectedFrame, 0, 2000));
    expectRamp(samples, row.expectedFrame);
}

INSTANTIATE_TEST_SUITE_P(Rows, AudioSeekTest,
                         testing::Values(SeekCase{"start", 0.0, 0}, SeekCase{"beforeTheStart", -0.5, 0},
                                         SeekCase{"backwards", 0.25, 12000}, SeekCase{"forwards", 1.5, 72000},
                                         SeekCase{"roundsDown", 12345.4 / 48000, 12345},
                                         SeekCase{"roundsHalfUp", 12345.5 / 48000, 12346},
                                         // Not a multiple of the 1024-sample packets.
                                         SeekCase{"oddPosition", 0.6251, 30005}, SeekCase{"nearTheEnd", 1.99, 95520},
                                         SeekCase{"atTheEnd", 2.0, 96000}, SeekCase{"pastTheEnd", 3.0, 144000}),
                         [](const auto& row) { return std::string(row.param.name); });

// Both sides must equal the source exactly, so a mix that lowers mono when spreading it over two
// channels would fail.
TEST_F(AudioReaderTest, MonoPlaysOnBothSidesAtFullLevel)
{
    AudioReader reader = openOrFail(QStringLiteral("ramp.wav"), 2);
    const std::vector<float> samples = readOrFail(reader, 500);
    ASSERT_EQ(samples.size(), 1000u);
    for (size_t i = 0; i < 500; ++i) {
        ASSERT_EQ(samples[2 * i], rampValue(static_cast<int64_t>(i))) << i;
        ASSERT_EQ(samples[2 * i + 1], rampValue(static_cast<int64_t>(i))) << i;
    }
}

TEST_F(AudioReaderTest, StereoKeepsItsChannelsApartAndMixesToMono)
{
    AudioReader stereo = openOrFail(QStringLiteral("ramp-stereo.mov"), 2);
    ASSERT_TRUE(stereo.seek(0.5).has_value());
    const std::vector<float> pairs = readOrFail(stereo, 300);
    ASSERT_EQ(pairs.size(), 600u);
    for (size_t i = 0; i < 300; ++i) {
        const float left = rampValue(24000 + static_cast<int64_t>(i));
        ASSERT_EQ(pairs[2 * i], left) << i;
        // The right channel of the fixture is half the left. Half of an odd 16-bit value is not a
        // 16-bit value, hence a tolerance of one step.
        ASSERT_NEAR(pairs[2 * i + 1], left / 2, 1.0f / 32768) << i;
    }

    AudioReader mono = openOrFail(QStringLiteral("ramp-stereo.mov"), 1);
    const std::vector<float> mixed = readOrFail(mono, 300);
    for (size_t i = 0; i < 300; ++i) {
        // The average of the two sides.
        ASSERT_NEAR(mixed[i], rampValue(static_cast<int64_t>(i)) * 0.75f, 2.0f / 32768) << i;
    }
}

TEST_F(AudioReaderTest, ResampledClicksLandWhereTheirTimesSay)
{
    const AudioSpec spec = clickSpec();
    AudioReader reader = openOrFail(QStringLiteral("clicks.m4a"), 2);
    const Result<std::vector<float>> all = reader.readAll();
    ASSERT_TRUE(all.has_value()) << describe(all.error());
    EXPECT_NEAR(static_cast<double>(all->size()) / 2, 96000, 1100); // AAC pads to whole 1024-sample packets
    const std::vector<int64_t> found = findClicks(*all, 2);
    const std::vector<double> expected = expectedClicks(spec, 0);
    ASSERT_EQ(found.size(), expected.size());
    for (size_t i = 0; i < found.size(); ++i) {
        EXPECT_NEAR(static_cast<double>(found[i]), expected[i], 2.0) << "click " << i;
    }

    // The same reader goes on from the end of the file: back to 1.3 s, further back to 0.05 s,
    // then forward to 0.71 s. Samples left over from an earlier position would shift the clicks.
    for (const double seconds : {1.3, 0.05, 0.71}) {
        ASSERT_TRUE(reader.seek(seconds).has_value());
        const int64_t first = std::llround(seconds * 48000);
        EXPECT_EQ(reader.position(), first);
        const std::vector<float> samples = readOrFail(reader, 30000);
        const std::vector<int64_t> peaks = findClicks(samples, 2);
        std::vector<double> wanted = expectedClicks(spec, first);
        // Trims the clicks beyond the 30000 frames read. Looking at the back alone is enough
        // because the positions ascend.
        while (!wanted.empty() && wanted.back() >= 30000) {
            wanted.pop_back();
        }
        ASSERT_EQ(peaks.size(), wanted.size()) << "after seeking to " << seconds;
        for (size_t i = 0; i < peaks.size(); ++i) {
            EXPECT_NEAR(static_cast<double>(peaks[i]), wanted[i], 2.0) << "after seeking to " << seconds;
        }
    }
}

TEST_F(AudioReaderTest, ReadsAtAnOutputRateOfItsOwn)
{
    const AudioSpec spec = clickSpec();
    // The third argument picks the audio track, counted from 0, and the fourth sets the output
    // rate.
    Result<AudioReader> native = AudioReader::open(pathOf(QStringLiteral("clicks.m4a")), 2, 0, spec.sampleRate);
    ASSERT_TRUE(native.has_value()) << describe(native.error());
    EXPECT_EQ(native->sampleRate(), 44100);
    const Result<std::vector<float>> all = native->readAll();
    ASSERT_TRUE(all.has_value()) << describe(all.error());
    EXPECT_NEAR(static_cast<double>(all->size()) / 2, 88200, 1100);
    // At the file's own rate the clicks sit on their own sample positions.
    const std::vector<int64_t> found = findClicks(*all, 2);
    const std::vector<int64_t> expected = clickPositions(spec);
    ASSERT_EQ(found.size(), expected.size());
    for (size_t i = 0; i < found.size(); ++i) {
        EXPECT_NEAR(static_cast<double>(found[i]), static_cast<double>(expected[i]), 2.0) << "click " << i;
    }
    ASSERT_TRUE(native->seek(0.71).has_value());
    // Positions count in the reader's own rate: 0.71 s is frame 31311 here and would be 34080 at
    // 48 kHz.
    EXPECT_EQ(native->position(), std::llround(0.71 * 44100));

    Result<AudioReader> halved = AudioReader::open(pathOf(QStringLiteral("ramp.wav")), 1, 0, 24000);
    ASSERT_TRUE(halved.has_value()) << describe(halved.error());
    const Result<std::vector<float>> ramp = halved->readAll();
    ASSERT_TRUE(ramp.has_value()) << describe(ramp.error());
    // 96000 source frames at half the rate make 48000. The length is compared loosely because
    // resampling may add or drop some frames at the ends.
    EXPECT_NEAR(static_cast<double>(ramp->size()), 48000, 64) << "2 s at 24 kHz";

    const Result<AudioReader> tooLow = AudioReader::open(pathOf(QStringLiteral("ramp.wav")), 1, 0, 1000);
    ASSERT_FALSE(tooLow.has_value());
    EXPECT_EQ(tooLow.error().code, Error::Code::invalidArgument);
}

TEST_F(AudioReaderTest, TimesCountFromTheStartOfTheFile)
{
    // Sound and picture both start at 1.5 s in the file's timestamps.
    AudioReader reader = openOrFail(QStringLiteral("late.mov"), 1);
    expectRamp(readOrFail(reader, 2000), 0);
    // Time 1.0 s means one second into the sound, ramp frame 48000, although the timestamps in the
    // file begin later than that.
    ASSERT_TRUE(reader.seek(1.0).has_value());
    expectRamp(readOrFail(reader, 2000), 48000);
}

TEST_F(AudioReaderTest, SoundThatStartsLateOrPausesIsPaddedWithSilence)
{
    VideoSpec video;
    video.frameCount = 30;
    AudioSpec audio = rampSpec(1);
    audio.durationSeconds = 1.0;
    audio.delaySeconds = 0.25; // the picture starts first
    audio.holeAtSeconds = 0.5; // of the audio: 0.75 s into the file
    audio.holeSeconds = 0.1;
    writeOrFail(QStringLiteral("gaps.mkv"), MovieSpec{video, audio, 0});
    AudioReader reader = openOrFail(QStringLiteral("gaps.mkv"), 1);

    const Result<std::vector<float>> all = reader.readAll();
    ASSERT_TRUE(all.has_value()) << describe(all.error());
    // 0.25 s of silence, 0.5 s of sound, the 0.1 s hole, the remaining 0.4 s of sound.
    ASSERT_EQ(all->size(), 60000u);
    for (size_t i = 0; i < all->size(); ++i) {
        // The picture starts at output frame 0 and the sound 0.25 s later, at 12000. The hole
        // replaces sound rather than delaying it: after it the ramp resumes at audio frame 28800,
        // not 24000.
        const int64_t audioFrame = static_cast<int64_t>(i) - 12000;
        const bool silent = audioFrame < 0 || (audioFrame >= 24000 && audioFrame < 28800);
        ASSERT_EQ((*all)[i], silent ? 0.0f : rampValue(audioFrame)) << "frame " << i;
    }

    // Seeking into the leading silence and into the hole.
    ASSERT_TRUE(reader.seek(0.2).has_value());
    // 0.2 s is frame 9600, which leaves 2400 silent frames before the sound. The other 2400 of the
    // 4800 read are ramp frames 0 to 2399.
    std::vector<float> samples = readOrFail(reader, 4800);
    EXPECT_EQ(samples[0], 0.0f);
    EXPECT_EQ(samples.back(), rampValue(4800 - 2400 - 1));
    ASSERT_TRUE(reader.seek(0.8).has_value());
    // 0.8 s is audio frame 26400, inside the hole that ends at 28800. After 2400 silent frames the
    // read ends on ramp frame 31199.
    samples = readOrFail(reader, 4800);
    EXPECT_EQ(samples[0], 0.0f);
    EXPECT_EQ(samples.back(), rampValue(28800 + 2400 - 1));
}

TEST_F(AudioReaderTest, ReadAllStopsAtItsBound)
{
    AudioReader reader = openOrFail(QStringLiteral("ramp.wav"), 1);
    const Result<std::vector<float>> tooLong = reader.readAll(1.0);
    ASSERT_FALSE(tooLong.has_value());
    EXPECT_EQ(tooLong.error().message,
              QStringLiteral("The audio of the file “ramp.wav” is too long to read at once (more than 1 s)."));
    // A refused readAll leaves the reader at its place, so the same reader can be used for the
    // next attempts.
    EXPECT_EQ(reader.position(), 0);

    // Measured while reading too: a bound just under the length fails, having read nothing.
    const Result<std::vector<float>> justShort = reader.readAll(1.99);
    ASSERT_FALSE(justShort.has_value());
    EXPECT_EQ(reader.position(), 0);

    // The bound is inclusive: exactly 2 s of sound passes a limit of 2.0.
    const Result<std::vector<float>> all = reader.readAll(2.0);
    ASSERT_TRUE(all.has_value()) << describe(all.error());
    ASSERT_EQ(all->size(), 96000u);
    expectRamp(*all, 0);
    EXPECT_EQ(reader.position(), 96000);
}

TEST_F(AudioReaderTest, FailuresNameTheFile)
{
    const Result<AudioReader> missing = AudioReader::open(pathOf(QStringLiteral("missing.wav")));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().code, Error::Code::notFound);
    EXPECT_EQ(missing.error().message,
              QStringLiteral("The file “missing.wav” could not be opened: it does not exist."));

    const Result<AudioReader> silent = AudioReader::open(pathOf(QStringLiteral("silent.mov")));
    ASSERT_FALSE(silent.has_value());
    EXPECT_EQ(silent.error().message, QStringLiteral("The file “silent.mov” has no audio track."));

    // Asks for track index 1 in a file with a single track, which gives the same message as a file
    // without sound.
    const Result<AudioReader> second = AudioReader::open(pathOf(QStringLiteral("ramp.wav")), 2, 1);
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error().message, QStringLiteral("The file “ramp.wav” has no audio track."));

    // Six output channels are refused as an invalid argument, although the file itself is
    // readable.
    const Result<AudioReader> surround = AudioReader::open(pathOf(QStringLiteral("ramp.wav")), 6);
    ASSERT_FALSE(surround.has_value());
    EXPECT_EQ(surround.error().code, Error::Code::invalidArgument);
}

} // namespace
} // namespace vorlen
