#pragma once

#include <QImage>
#include <QString>

#include <optional>
#include <vector>

namespace vorlen::CaptureSelfTest {

// The measurements of a recorded screen movie. Times in seconds.
struct VideoAnalysis {
    double duration = 0;       // the container's
    std::vector<double> pts;   // one per stored frame, ascending
    double firstPTS = -1.0;    // -1 without frames
    std::int64_t dropped = 0;  // estimated missing frames
    std::int64_t tooClose = 0; // neighbours closer than half a frame interval
    double maxGap = 0;         // largest gap between neighbours
    QString codec;             // the four-character sample entry ("avc1", "hvc1")
    double nonBlack = 0;       // mean non-black share of up to three sampled frames
};

// Frame pacing of ascending timestamps against `fps`: gaps above 1.5 intervals count round(gap / interval) − 1
// missing frames, gaps below half an interval count as too close; exactly 1.5 or 0.5 counts as neither.
void measurePacing(VideoAnalysis& analysis, double fps);

// Reads the movie's frame times without decoding and decodes three frames (at 0.1 s, the middle and 0.15 s before
// the end) for the non-black share. Absent when the file is no movie with a video track. Slow for a long take: reads
// every packet.
// Thread: any.
std::optional<VideoAnalysis> analyzeVideo(const QString& moviePath, double fps);

// The share (0 to 1) of `image` that is not black, judged on a 64 x 64 grey copy: grey values of 13 and more count.
double nonBlackRatio(const QImage& image);

} // namespace vorlen::CaptureSelfTest
