/*
 * Recovers the times of flashes and clicks from recorded media. For video, each frame is shrunk
 * and scored for brightness, and the dark-to-bright steps in time order are the flashes. For audio
 * there are two ways: scanning a loudness envelope for bursts that follow quiet, or correlating
 * with the click tone near a time the caller already knows. Since a failed read and a file without
 * signals can both give an empty list, callers cannot tell the two apart.
 */
#include "SelfTest/SyncSignals.h"

#include "Platform/Media/AudioReader.h"
#include "Platform/Media/VideoReader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace vorlen::CaptureSelfTest {

namespace {

constexpr double kFlashThreshold = 128.0;
// Tested before the threshold is worked out. Without this floor a relative threshold would shrink
// along with the noise of a silent file and report bursts in it.
constexpr float kEnvelopePeakMinimum = 0.002f;
constexpr float kAbsoluteOnsetThreshold = 0.05f;
constexpr double kOnsetQuietSeconds = 0.05;
constexpr double kClickHz = 1500.0;

struct ReadAudio {
    std::vector<float> interleaved;
    int channels = 1;
    double rate = AudioReader::kSampleRate;
};

std::optional<ReadAudio> readWholeAudio(const QString& path, int wantedChannels)
{
    Result<AudioReader> reader = AudioReader::open(path, wantedChannels);
    if (!reader) {
        return std::nullopt;
    }
    Result<std::vector<float>> samples = reader->readAll(24 * 3600);
    if (!samples) {
        return std::nullopt;
    }
    // The channel count is the reader's own, not the wanted one, because callers step through the
    // interleaved samples by it.
    return ReadAudio{std::move(*samples), reader->channelCount(), AudioReader::kSampleRate};
}

// Correlation with the click frequency over one window starting at `position`.
class ClickCorrelator {
public:
    // The sine and cosine tables are built once, so trying a window costs only multiplications and
    // additions. At 48,000 Hz the window is 192 samples and one period of the click is 32, so it
    // spans six whole periods. Below 250 Hz the length is 0 and the tables are empty.
    explicit ClickCorrelator(double rate) : length_(static_cast<std::int64_t>(rate * 0.004))
    {
        const double step = 2.0 * std::numbers::pi * kClickHz / rate;
        for (std::int64_t k = 0; k < length_; ++k) {
            cosines_.push_back(static_cast<float>(std::cos(step * double(k))));
            sines_.push_back(static_cast<float>(std::sin(step * double(k))));
        }
    }
    std::int64_t length() const { return length_; }
    // Combining the cosine and sine sums makes the result nearly independent of the tone's phase.
    // It is a sum, not a mean: a matching tone of amplitude 0.1 over 192 samples gives about 9.6.
    // The caller must keep `position` at 0 or above and `position` + length() within the samples;
    // nothing is checked here.
    float magnitude(const std::vector<float>& samples, std::int64_t position) const
    {
        float c = 0;
        float s = 0;
        for (std::int64_t k = 0; k < length_; ++k) {
            c += samples[std::size_t(position + k)] * cosines_[std::size_t(k)];
            s += samples[std::size_t(position + k)] * sines_[std::size_t(k)];
        }
        return std::sqrt(c * c + s * s);
    }

private:
    std::int64_t length_;
    std::vector<float> cosines_;
    std::vector<float> sines_;
};

} // namespace

double flashBrightness(const QImage& picture)
{
    // The loop below reads each pixel as one 32-bit QRgb, which these three formats allow; others
    // are converted first.
    const QImage image = picture.format() == QImage::Format_ARGB32 || picture.format() == QImage::Format_RGB32 ||
                                 picture.format() == QImage::Format_ARGB32_Premultiplied
                             ? picture
                             : picture.convertToFormat(QImage::Format_RGB32);
    const int w = image.width();
    const int h = image.height();
    std::uint64_t sum = 0;
    std::uint64_t count = 0;
    for (int y = h / 4; y < 3 * h / 4; y += 4) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = w / 4; x < 3 * w / 4; x += 4) {
            const QRgb pixel = row[x];
            // Weights red, green and blue 3 : 6 : 1. Multiplying by 6554 and shifting by 16 stands
            // in for dividing by 10: white gives 2550 * 6554 >> 16 = 255.
            const auto luma = (std::uint32_t(3 * qRed(pixel) + 6 * qGreen(pixel) + qBlue(pixel)) * 6554u) >> 16;
            sum += luma;
            ++count;
        }
    }
    return count == 0 ? 0.0 : double(sum) / double(count);
}

std::vector<double> flashTimes(const QString& moviePath)
{
    Result<VideoReader> reader = VideoReader::open(moviePath, 0, VideoReader::kStraightThroughThreads);
    if (!reader) {
        return {};
    }
    // Brightness needs no more than a small picture: the sampled grid of a 1080p frame is 120 x 68 pixels.
    const QSize natural = reader->outputSize();
    // A 1920 x 1080 movie is read at 480 x 270. A very wide, low picture can scale to a height of
    // 0, and then the natural size is used below.
    const QSize small = natural.width() > 480 ? natural.scaled(480, 480, Qt::KeepAspectRatio) : natural;
    std::vector<std::pair<double, double>> records;
    while (true) {
        Result<std::optional<VideoFrame>> frame = reader->nextFrame(small.isEmpty() ? natural : small);
        // A read error ends the loop just as the end of the movie does, and the frames read so far
        // still count.
        if (!frame || !*frame) {
            break;
        }
        records.emplace_back((*frame)->timeSeconds, flashBrightness((*frame)->image));
    }
    // The edge search compares neighbours, so the frames must be in time order first.
    std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<double> edges;
    // Starting from dark makes a movie that opens bright begin with a flash. Brightness 10, 200,
    // 210, 15, 190 gives the times of the second and fifth frames.
    bool previousBright = false;
    for (const auto& [time, brightness] : records) {
        const bool bright = brightness > kFlashThreshold;
        if (bright && !previousBright) {
            edges.push_back(time);
        }
        previousBright = bright;
    }
    return edges;
}

std::optional<ChannelSamples> firstChannel(const QString& audioPath)
{
    std::optional<ReadAudio> audio = readWholeAudio(audioPath, 2);
    if (!audio) {
        return std::nullopt;
    }
    ChannelSamples channel;
    channel.rate = audio->rate;
    channel.samples.reserve(audio->interleaved.size() / std::size_t(audio->channels));
    for (std::size_t i = 0; i < audio->interleaved.size(); i += std::size_t(audio->channels)) {
        channel.samples.push_back(audio->interleaved[i]);
    }
    return channel;
}

std::vector<double> onsetTimes(const QString& audioPath, std::optional<double> relative)
{
    std::optional<ReadAudio> audio = readWholeAudio(audioPath, 2);
    if (!audio) {
        return {};
    }
    const auto channels = std::size_t(audio->channels);
    std::vector<float> envelope(audio->interleaved.size() / channels);
    for (std::size_t i = 0; i < envelope.size(); ++i) {
        // The loudest channel sets the level, so a click on one side only counts in full; a mean
        // of two channels would halve it.
        float loudest = 0;
        for (std::size_t c = 0; c < channels; ++c) {
            loudest = std::max(loudest, std::abs(audio->interleaved[i * channels + c]));
        }
        envelope[i] = loudest;
    }
    return onsetTimesIn(envelope, audio->rate, relative);
}

std::vector<double> onsetTimesIn(const std::vector<float>& envelope, double rate, std::optional<double> relative)
{
    const float peak = envelope.empty() ? 0.0f : *std::max_element(envelope.begin(), envelope.end());
    // Written as negated comparisons so that a NaN is turned away too. The same form below rejects
    // a `relative` that is zero, negative or NaN.
    if (!(peak > kEnvelopePeakMinimum) || !(rate > 0)) {
        return {};
    }
    const float threshold = relative ? static_cast<float>(*relative * double(peak)) : kAbsoluteOnsetThreshold;
    if (!(threshold > 0)) {
        return {};
    }
    const auto gap = static_cast<std::int64_t>(rate * kOnsetQuietSeconds);
    // Placed just beyond the quiet gap so that a burst at sample 0 counts: at 48,000 Hz the gap is
    // 2400, `last` is -2401, and the distance 2401 is enough.
    std::int64_t last = -gap - 1;
    std::vector<double> onsets;
    for (std::int64_t i = 0; i < std::int64_t(envelope.size()); ++i) {
        if (!(envelope[std::size_t(i)] > threshold)) {
            continue;
        }
        if (i - last > gap) {
            onsets.push_back(double(i) / rate);
        }
        // Moves with each loud sample, not only with onsets, so a long burst stays one. With a gap
        // of 2400, loud samples at 100, 1000, 3300 and 6000 give onsets at 100 and 6000.
        last = i;
    }
    return onsets;
}

std::optional<double> localOnset(const std::vector<float>& samples, double rate, double time)
{
    if (!std::isfinite(rate) || !std::isfinite(time) || rate <= 0) {
        return std::nullopt;
    }
    const ClickCorrelator correlator(rate);
    const auto count = std::int64_t(samples.size());
    const std::int64_t n = correlator.length();
    const std::int64_t start = std::max<std::int64_t>(static_cast<std::int64_t>(rate * time), 0);
    // The last start leaves room for a whole window, so the correlator never reads past the
    // samples. A `time` too near the end leaves no range and yields nothing.
    const std::int64_t end = std::min(count - n, static_cast<std::int64_t>(rate * (time + 0.15)));
    if (start >= end) {
        return std::nullopt;
    }
    float best = 0;
    std::int64_t bestIndex = start;
    for (std::int64_t p = start; p < end; ++p) {
        const float magnitude = n > 0 ? correlator.magnitude(samples, p) : 0.0f;
        // Strictly greater, so the earliest of equally good windows wins.
        if (magnitude > best) {
            best = magnitude;
            bestIndex = p;
        }
    }
    const std::int64_t a = std::max<std::int64_t>(static_cast<std::int64_t>(rate * (time - 0.2)), 0);
    const auto b = static_cast<std::int64_t>(rate * (time - 0.02));
    float noise = 0;
    // When `time` is under 20 ms there is nothing earlier to measure; the noise stays 0 and only
    // the fixed minimum decides.
    if (b >= 0 && a < b) {
        // Every fourth start will do for a noise level, while the search above tries each one
        // because its index is the answer.
        for (std::int64_t p = a; p < b; p += 4) {
            if (n > 0 && p + n <= count) {
                noise = std::max(noise, correlator.magnitude(samples, p));
            }
        }
    }
    // With a best match of 5, noise of 2 passes (4 < 5) and noise of 2.5 does not.
    if (best > 0.01f && 2 * noise < best) {
        return double(bestIndex) / rate;
    }
    return std::nullopt;
}

} // namespace vorlen::CaptureSelfTest
