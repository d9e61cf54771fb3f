/*
 * Predicts an export's size by exporting short samples and extrapolating from their frames.
 * measure() drives it: windows() places the samples, renderSamples() exports them into a temporary
 * folder and sorts the packets into key frames and others, and scaledBytes() projects those sums
 * onto the full span. The middle sample is exported alone so that a first figure can be reported
 * early; the remaining two share a second export and are merged with it for the result. The cancel
 * flag is polled throughout, and a scope guard removes the folder on each way out.
 */
#include "Export/ExportEstimate.h"

#include "Export/Exporter.h"
#include "Export/VideoExport.h"
#include "Platform/Media/VideoPacketTimes.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorlen {

namespace {

// Removes the folder when the measurement ends, however it ends.
class ScopedFolder {
public:
    explicit ScopedFolder(QString path) : path_(std::move(path)) {}
    ~ScopedFolder() { QDir(path_).removeRecursively(); }
    // A copy's destructor would delete the folder while the original still needs it.
    ScopedFolder(const ScopedFolder&) = delete;
    ScopedFolder& operator=(const ScopedFolder&) = delete;

    QString filePath(const QString& name) const { return QDir(path_).filePath(name); }

private:
    QString path_;
};

// Creates the folder and returns its path; removing it is left to the caller, which hands the path
// to a ScopedFolder.
Result<QString> makeFolder()
{
    const QString temporary = QDir::tempPath();
    const QString name = QString::fromLatin1(ExportEstimate::kFolderPrefix) +
                         QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toUpper();
    // mkdir, not mkpath: a folder of that name that is already there is not ours to fill or remove.
    if (!QDir().mkpath(temporary) || !QDir(temporary).mkdir(name)) {
        return Error::make(Error::Code::io,
                           QStringLiteral("Could not create a temporary folder in %1 to measure the export size.")
                               .arg(quotedForMessage(temporary)));
    }
    return QDir(temporary).filePath(name);
}

// A null flag means the measurement cannot be cancelled.
bool isSet(const std::atomic<bool>* cancel)
{
    return cancel != nullptr && cancel->load(std::memory_order_acquire);
}

// Renders the samples starting at `starts`, each `length` seconds, with one export one after another into the file
// at `path`, and reads what it holds.
Result<ExportEstimate::SampleSize> renderSamples(const Project& project, const QString& bundle,
                                                 const RecordingEvents& events, const ExportOptions& options,
                                                 const std::vector<double>& starts, double length, const QString& path,
                                                 const std::atomic<bool>* cancel)
{
    if (isSet(cancel)) {
        return ExportError::cancelled();
    }
    // The encoder puts a key frame where each sample starts, as the export's key frame interval has them (samples
    // are a whole interval long).
    ExportOptions sampleOptions = options;
    sampleOptions.useInOut = true; // no ending clip
    std::vector<TimeRange> pieces;
    for (const double start : starts) {
        pieces.push_back(TimeRange{start, start + length});
    }
    // The pieces and the size-sample mode are set before run(), which blocks until the file is
    // written. The flag is polled from its progress callback, so a cancel takes effect at the next
    // report.
    Exporter exporter(project, bundle, events, sampleOptions);
    exporter.setPieces(std::move(pieces));
    exporter.setSizeSample(true);
    const auto exported = exporter.run(path, {}, [&](double) {
        if (isSet(cancel)) {
            exporter.cancel();
        }
    });
    // Checked ahead of the export's own result, so a cancel is reported as such even if the export
    // had just finished or failed for another reason.
    if (isSet(cancel)) {
        return ExportError::cancelled();
    }
    if (!exported) {
        return exported.error();
    }

    const QFileInfo file(path);
    const Result<VideoPacketTimes> packets = readVideoPacketTimes(path);
    if (!file.isFile() || !packets) {
        return ExportError::failed(QStringLiteral("Could not read the size of a sample export."));
    }
    ExportEstimate::SampleSize size;
    size.fileBytes = double(file.size());
    // A GIF frame holds only what changed since the one before, so the first frame of each sample is whole, as a
    // key frame is; the export has one such frame.
    const bool isGif = options.kind == ExportKind::gif;
    // The samples are taken to hold equal numbers of packets: 60 packets from two starts give 30
    // each, so packets 0 and 30 count as whole frames. The lower bound of 1 keeps the modulo below
    // from dividing by zero when there are fewer packets than starts.
    const std::size_t piecePackets = std::max<std::size_t>(1, packets->packetBytes.size() / starts.size());
    for (std::size_t index = 0; index < packets->packetBytes.size(); ++index) {
        ++size.frames;
        if (isGif ? index % piecePackets == 0 : bool(packets->isKeyFrame[index])) {
            ++size.keyFrames;
            size.keyFrameBytes += double(packets->packetBytes[index]);
        } else {
            size.otherFrameBytes += double(packets->packetBytes[index]);
        }
    }
    return size;
}

} // namespace

// For the span 0 to 10 s the room is 8 s, so the samples start at 1.2, 4 and 6.8 s and the last
// one ends at 8.8 s, inside the span.
std::optional<ExportEstimate::Windows> ExportEstimate::windows(double start, double end)
{
    const double span = end - start;
    if (!std::isfinite(span) || !(span > 0)) {
        return std::nullopt;
    }
    if (span <= kWholeSpanSeconds) {
        return Windows{{start}, span};
    }
    const double room = span - kSampleSeconds;
    return Windows{{start + room * 0.15, start + room * 0.5, start + room * 0.85}, kSampleSeconds};
}

bool ExportEstimate::isMeasurable(const ExportOptions& options)
{
    // Decided before the format is looked at, which has no say for a GIF.
    if (options.kind == ExportKind::gif) {
        return true;
    }
    return options.kind == ExportKind::video && !options.videoBitrate &&
           (options.format == ExportFormat::mp4H264 || options.format == ExportFormat::mp4HEVC);
}

Result<std::optional<double>> ExportEstimate::measure(const Project& project, const QString& bundle,
                                                      const RecordingEvents& events, const ExportOptions& options,
                                                      const std::atomic<bool>* cancel,
                                                      const std::function<void(double)>& firstFigure)
{
    // An empty optional is a success without a figure, distinct from the errors returned further
    // down.
    if (!isMeasurable(options) || !project.recording) {
        return std::optional<double>();
    }
    const double start = options.useInOut ? project.inPoint.value_or(0) : 0;
    const double end = options.useInOut ? project.outPoint.value_or(project.duration()) : project.duration();
    const auto windows = ExportEstimate::windows(start, end);
    if (!windows) {
        return std::optional<double>();
    }

    const auto madeFolder = makeFolder();
    if (!madeFolder) {
        return madeFolder.error();
    }
    // Declared before the first export so that the early returns below remove the folder too.
    const ScopedFolder folder(*madeFolder);

    const bool isGif = options.kind == ExportKind::gif;
    // With the largest possible interval, scaledBytes() arrives at a single whole frame for a GIF
    // of ordinary length. For a movie the interval comes from the writer's own settings, the only
    // value taken from them here.
    const int keyFrameInterval = isGif ? std::numeric_limits<int>::max()
                                       : VideoExport::writerSettings(options, QSize(2, 2), 30, false).keyFrameInterval;
    const QString suffix = isGif ? QStringLiteral(".gif") : QStringLiteral(".mp4");
    const double spanSeconds = end - start;
    // Index 1 of three samples, or index 0 when there is just one.
    const std::size_t count = windows->starts.size();
    // The middle sample first, on its own, for the first figure; then the others. A span measured whole has one.
    const std::size_t first = count / 2;
    std::vector<double> firstStarts{windows->starts[first]};
    std::vector<double> otherStarts;
    for (std::size_t index = 0; index < count; ++index) {
        if (index != first) {
            otherStarts.push_back(windows->starts[index]);
        }
    }
    const auto firstSize = renderSamples(project, bundle, events, options, firstStarts, windows->length,
                                         folder.filePath(QStringLiteral("first") + suffix), cancel);
    if (!firstSize) {
        return firstSize.error();
    }
    // The one sample covers the whole span, so the time scale is 1 and there is no later figure to
    // precede.
    if (otherStarts.empty()) {
        return std::optional<double>(scaledBytes({*firstSize}, windows->length, spanSeconds, keyFrameInterval));
    }
    // Calling an empty std::function would throw.
    if (firstFigure) {
        firstFigure(scaledBytes({*firstSize}, windows->length, spanSeconds, keyFrameInterval));
    }
    const auto otherSize = renderSamples(project, bundle, events, options, otherStarts, windows->length,
                                         folder.filePath(QStringLiteral("others") + suffix), cancel);
    if (!otherSize) {
        return otherSize.error();
    }
    // Both files as one: the samples are weighed alike, whichever file holds them.
    SampleSize all = *firstSize;
    // The two files cover different lengths, 2 s and 4 s, while scaledBytes() assumes one length
    // for its entries. Hence they are summed into one entry and passed with the combined 6 s.
    all.frames += otherSize->frames;
    all.keyFrames += otherSize->keyFrames;
    all.keyFrameBytes += otherSize->keyFrameBytes;
    all.otherFrameBytes += otherSize->otherFrameBytes;
    all.fileBytes += otherSize->fileBytes;
    return std::optional<double>(scaledBytes({all}, windows->length * double(count), spanSeconds, keyFrameInterval));
}

// Example: 6 s of samples with 180 frames, 3 of them key frames of 100,000 bytes, the others
// 10,000 bytes each, and 60,000 bytes of sound and container. For a 60 s span and an interval of
// 120, that makes 1800 frames with 15 key frames: 1,500,000 + 17,850,000 + 600,000 = 19,950,000
// bytes. Plain scaling by time would give 21,300,000.
double ExportEstimate::scaledBytes(const std::vector<SampleSize>& samples, double sampleSeconds, double spanSeconds,
                                   int keyFrameInterval)
{
    SampleSize total;
    for (const SampleSize& sample : samples) {
        total.frames += sample.frames;
        total.keyFrames += sample.keyFrames;
        total.keyFrameBytes += sample.keyFrameBytes;
        total.otherFrameBytes += sample.otherFrameBytes;
        total.fileBytes += sample.fileBytes;
    }
    const double sampledSeconds = sampleSeconds * double(samples.size());
    // Also catches an empty list, which would otherwise divide by zero below.
    if (!(sampledSeconds > 0)) {
        return 0;
    }
    const double timeScale = spanSeconds / sampledSeconds;
    const std::int64_t otherFrames = total.frames - total.keyFrames;
    // Both counts and the interval are divisors further down; without a usable mean for each kind,
    // time alone decides.
    if (otherFrames <= 0 || total.keyFrames <= 0 || keyFrameInterval < 1) {
        return total.fileBytes * timeScale;
    }
    const double videoBytes = total.keyFrameBytes + total.otherFrameBytes;
    const double exportFrames = double(total.frames) * timeScale;
    // A started interval has its own key frame, hence the rounding up. The small subtraction stops
    // floating-point noise just above a whole number from adding one, and the min keeps the count
    // of other frames from going negative.
    const double exportKeyFrames = std::min(exportFrames, std::ceil(exportFrames / keyFrameInterval - 1e-9));
    return exportKeyFrames * total.keyFrameBytes / double(total.keyFrames) +
           (exportFrames - exportKeyFrames) * total.otherFrameBytes / double(otherFrames) +
           (total.fileBytes - videoBytes) * timeScale;
}

} // namespace vorlen
