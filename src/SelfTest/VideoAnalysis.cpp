#include "SelfTest/VideoAnalysis.h"

#include "Platform/Media/VideoPacketTimes.h"
#include "Platform/Media/VideoReader.h"

#include <algorithm>
#include <cmath>

namespace vorlen::CaptureSelfTest {

void measurePacing(VideoAnalysis& analysis, double fps)
{
    const double interval = 1.0 / fps;
    analysis.maxGap = 0;
    analysis.dropped = 0;
    analysis.tooClose = 0;
    for (std::size_t i = 0; i + 1 < analysis.pts.size(); ++i) {
        const double gap = analysis.pts[i + 1] - analysis.pts[i];
        analysis.maxGap = std::max(analysis.maxGap, gap);
        if (gap > 1.5 * interval) {
            analysis.dropped += std::llround(gap / interval) - 1;
        }
        if (gap < 0.5 * interval) {
            ++analysis.tooClose;
        }
    }
}

std::optional<VideoAnalysis> analyzeVideo(const QString& moviePath, double fps)
{
    Result<VideoPacketTimes> times = readVideoPacketTimes(moviePath);
    if (!times) {
        return std::nullopt;
    }
    VideoAnalysis analysis;
    analysis.duration = times->durationSeconds;
    analysis.pts = std::move(times->presentationSeconds);
    std::sort(analysis.pts.begin(), analysis.pts.end());
    analysis.firstPTS = analysis.pts.empty() ? -1.0 : analysis.pts.front();
    analysis.codec = times->codecTag;
    measurePacing(analysis, fps);

    std::vector<double> ratios;
    if (Result<VideoReader> reader = VideoReader::open(moviePath, 0, 1)) {
        for (const double at : {0.1, analysis.duration * 0.5, std::max(analysis.duration - 0.15, 0.1)}) {
            Result<std::optional<VideoFrame>> frame = reader->frameAt(at, QSize(64, 64));
            if (frame && *frame) {
                ratios.push_back(nonBlackRatio((*frame)->image));
            }
        }
    }
    double sum = 0;
    for (const double ratio : ratios) {
        sum += ratio;
    }
    analysis.nonBlack = ratios.empty() ? 0.0 : sum / double(ratios.size());
    return analysis;
}

double nonBlackRatio(const QImage& image)
{
    if (image.isNull()) {
        return 0.0;
    }
    const QImage grey = image.scaled(64, 64, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_Grayscale8);
    int count = 0;
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* row = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x) {
            count += row[x] >= 13 ? 1 : 0;
        }
    }
    return double(count) / 4096.0;
}

} // namespace vorlen::CaptureSelfTest
