#pragma once

#include <QImage>
#include <QString>

#include <optional>
#include <vector>

namespace vorlen {

// Still frames of a screen movie at a regular interval, for the timeline's filmstrip, cached as JPEG files in the
// bundle's cache folder: folder "thumbs-<height>-<integer part of step × 100>", one file "%08.2f.jpg" of the time
// per frame (12.5 s: 00012.50.jpg), quality 70, at most 3 × height wide and height high, rotation applied.
// Thread: generate() blocks and runs on any thread (callers wrap it with QtConcurrent); the rest is pure.
class ThumbnailStrip {
public:
    struct Frame {
        double time = 0; // source seconds; also the frame's identity
        QImage image;    // Format_ARGB32_Premultiplied

        bool operator==(const Frame&) const = default;
    };

    // The frames of the movie at `moviePath` at times 0, step, 2 × step, ... below `durationSeconds` (step = the
    // interval when given, else max(duration / 120, 0.5)), ascending by time. Frames cached under <cacheDir> are
    // decoded from their files; the others are taken from the movie (each within half a step of its time) and
    // written to the cache, each file under a temporary name and renamed into place, and given as their files
    // hold them, so the frames are the same whether the cache had them or not. A frame that cannot be read
    // is left out; failures to create folders or write files are ignored. Empty for a duration that is not
    // positive and finite, an interval that is not, or a height below 1. Blocks: decodes JPEG files, and on a miss
    // opens and seeks the movie (slow). Concurrent calls may both write a file; each file is whole.
    static std::vector<Frame> generate(const QString& moviePath, double durationSeconds, const QString& cacheDir,
                                       std::optional<double> intervalSeconds, int height);

    // The sampling step: the interval when given, else max(duration / 120, 0.5).
    static double step(double durationSeconds, std::optional<double> intervalSeconds);
    // "thumbs-<height>-<integer part of step × 100>".
    static QString folderName(int height, double stepSeconds);
    // The time as "%08.2f.jpg" in the C locale: 12.5 gives "00012.50.jpg".
    static QString fileName(double timeSeconds);
    // 0, then each previous time + step (added up) while below the duration; none when the duration or the step
    // is not positive and finite.
    static std::vector<double> sampleTimes(double durationSeconds, double stepSeconds);
};

} // namespace vorlen
