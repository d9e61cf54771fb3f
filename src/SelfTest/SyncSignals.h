#pragma once

#include <QImage>
#include <QString>

#include <optional>
#include <vector>

// Finding the flashes and clicks of the sync test again in the written files. None of these fails: a file that
// cannot be read yields an empty list or nothing. Times are seconds from the start of the file.
// Thread: any; no shared state.
namespace vorlen::CaptureSelfTest {

// Mean luma (0 to 255) of every 4th pixel of every 4th row of the middle half of `image` in both directions; 0
// when no pixel is visited (a picture 1 pixel high or wide).
double flashBrightness(const QImage& image);

// The times of the frames at which the movie's picture turns bright (mean luma strictly above 128), ascending; a
// flash over several frames gives the time of its first. Reads the whole movie; slow for a long one.
std::vector<double> flashTimes(const QString& moviePath);

// The first channel's samples of an audio file and their rate, as the file's reader delivers them.
struct ChannelSamples {
    std::vector<float> samples;
    double rate = 0;
};
std::optional<ChannelSamples> firstChannel(const QString& audioPath);

// The starts of sound bursts: the first sample louder than the threshold (0.05, or `relative` times the file's
// peak) after at least 50 ms at or below it. Empty for a silent file (peak at most 0.002).
std::vector<double> onsetTimes(const QString& audioPath, std::optional<double> relative = std::nullopt);
// The same over samples already read: `envelope` holds one level per frame.
std::vector<double> onsetTimesIn(const std::vector<float>& envelope, double rate, std::optional<double> relative);

// The start of the 1,500 Hz click at or up to 0.15 s after `time`: the 4 ms window that matches the tone best, when
// it is louder than 0.01 and than twice anything in the 0.2 s to 0.02 s before `time`.
std::optional<double> localOnset(const std::vector<float>& samples, double rate, double time);

} // namespace vorlen::CaptureSelfTest
