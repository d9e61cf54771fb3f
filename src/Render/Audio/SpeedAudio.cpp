/*
 * Renders a range of an audio file at another speed into a 32-bit float WAV file and keeps the
 * results in a cache folder. render() names the file by a hash of its inputs, returns a usable
 * file if there is one, and otherwise lets InFlight run one render per key into a temporary file
 * that is then put in place. renderSync() works without the cache: AudioReader supplies chunks,
 * StretchRender passes them through Rubber Band, and FloatWavFile stores them. A successful render
 * holds exactly the planned number of frames, cut or filled with silence as needed.
 */
#include "Render/Audio/SpeedAudio.h"

#include "Platform/Media/AudioReader.h"
#include "Render/Audio/CacheFile.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <QtEndian>

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace vorlen {
namespace {

// Size of the buffers and also the maximum announced to the stretcher, so no process() call may
// pass more frames than this.
constexpr std::int64_t kChunkFrames = 4096;
constexpr std::int64_t kMaxFrames = 4294967295LL;
constexpr double kMinRate = 1.0 / 32.0;
constexpr double kMaxRate = 32.0;

// Gives the shortest text that reads back as the same double, whatever the locale. Whole numbers
// gain a fraction, so 2 becomes "2.0". The text goes into the cache key, so another format would
// change the names of cached files.
QString doubleText(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return QString::fromStdString(text);
}

double modificationSeconds(const QString& path)
{
    const QDateTime modified = QFileInfo(path).lastModified();
    // Without a valid modification time the key uses 0.0 instead of failing; a missing source is
    // then reported when it is opened.
    return modified.isValid() ? static_cast<double>(modified.toMSecsSinceEpoch()) / 1000.0 : 0.0;
}

Error invalid(const QString& message)
{
    return Error::make(Error::Code::invalidArgument, message);
}

Result<void> checkArguments(double start, double end, double speed)
{
    // Checked first because the length test below divides by the speed.
    if (!std::isfinite(speed) || speed <= 0)
        return invalid(QStringLiteral("The audio speed must be a positive number."));
    if (!std::isfinite(start) || !std::isfinite(end) || start < 0 || end < start)
        return invalid(QStringLiteral("The audio range must run forwards from a time at or after 0."));
    // The limit holds for the frames read and the frames written, since a slow speed can make a
    // short range long.
    if (std::llround((end - start) * SpeedAudio::kSampleRate) > kMaxFrames ||
        std::llround((end - start) / speed * SpeedAudio::kSampleRate) > kMaxFrames)
        return invalid(QStringLiteral("The audio range is too long to change its speed."));
    return {};
}

Error emptyRange()
{
    return invalid(QStringLiteral("Empty audio range"));
}

RubberBand::RubberBandStretcher::Options stretcherOptions(PitchAlgorithm algorithm)
{
    using Stretcher = RubberBand::RubberBandStretcher;
    // Real-time mode accepts chunks without a study pass over the whole input, but leaves the
    // start padding and delay to the caller. Without threading, the work stays on the calling
    // thread.
    Stretcher::Options options = Stretcher::OptionProcessRealTime | Stretcher::OptionThreadingNever;
    if (algorithm == PitchAlgorithm::spectral)
        options |= Stretcher::OptionEngineFiner;
    else
        options |= Stretcher::OptionEngineFaster;
    return options;
}

// A 32-bit float WAV file; the sizes in the header are filled in by finish().
class FloatWavFile {
public:
    FloatWavFile(const QString& path, int channelCount) : file_(path), channelCount_(channelCount) {}

    Result<void> open()
    {
        if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return failure();
        // A header with size 0 reserves the space, so samples can be appended straight after it.
        return writeHeader(0);
    }

    Result<void> write(const float* interleaved, std::int64_t frameCount)
    {
        const qint64 bytes = frameCount * channelCount_ * static_cast<qint64>(sizeof(float));
        // A partial write counts as a failure, so frameCount_ covers only blocks that were
        // accepted whole.
        if (file_.write(reinterpret_cast<const char*>(interleaved), bytes) != bytes)
            return failure();
        frameCount_ += frameCount;
        return {};
    }

    Result<void> finish()
    {
        // The second header has the same length as the first and overwrites it without touching
        // the samples.
        if (!file_.seek(0))
            return failure();
        if (auto header = writeHeader(frameCount_); !header)
            return header;
        // Flushing first lets a late write error be reported, as close() returns nothing.
        if (!file_.flush())
            return failure();
        file_.close();
        return {};
    }

private:
    Result<void> writeHeader(std::int64_t frameCount)
    {
        const auto dataBytes = static_cast<std::uint32_t>(frameCount * channelCount_ * 4);
        QByteArray header;
        // Header numbers are little-endian whatever the processor's byte order.
        const auto u32 = [&](std::uint32_t value) {
            char bytes[4];
            qToLittleEndian(value, bytes);
            header.append(bytes, 4);
        };
        const auto u16 = [&](std::uint16_t value) {
            char bytes[2];
            qToLittleEndian(value, bytes);
            header.append(bytes, 2);
        };
        header.append("RIFF");
        // The 36 bytes are what follows this field besides the samples: 4 for WAVE, 24 for the
        // format chunk and 8 for the data chunk's head. For 1000 stereo frames the sizes are 8036
        // here and 8000 below.
        u32(36 + dataBytes);
        header.append("WAVEfmt ");
        u32(16);
        u16(3); // IEEE float
        u16(static_cast<std::uint16_t>(channelCount_));
        u32(SpeedAudio::kSampleRate);
        u32(static_cast<std::uint32_t>(SpeedAudio::kSampleRate * channelCount_ * 4));
        u16(static_cast<std::uint16_t>(channelCount_ * 4));
        u16(32);
        header.append("data");
        u32(dataBytes);
        if (file_.write(header) != header.size())
            return failure();
        return {};
    }

    Error failure() const
    {
        return Error::make(Error::Code::io,
                           QStringLiteral("Could not write the audio file %1.").arg(quotedForMessage(file_.fileName())),
                           file_.errorString());
    }

    QFile file_;
    int channelCount_;
    std::int64_t frameCount_ = 0;
};

// Feeds one stretch of the source through the stretcher into the file.
class StretchRender {
public:
    // The stretcher takes a ratio of output to input length, hence the reciprocal: rate 2 gives
    // 0.5. The pitch scale of 1 leaves the pitch as it is. The reader is held by reference and
    // must outlive this object.
    StretchRender(AudioReader& reader, int channelCount, double rate, std::int64_t targetFrames,
                  PitchAlgorithm algorithm)
        : reader_(reader), channelCount_(channelCount), targetFrames_(targetFrames),
          stretcher_(SpeedAudio::kSampleRate, static_cast<size_t>(channelCount), stretcherOptions(algorithm),
                     1.0 / rate, 1.0),
          interleaved_(static_cast<size_t>(kChunkFrames * channelCount)),
          planar_(static_cast<size_t>(channelCount), std::vector<float>(kChunkFrames))
    {
        // These pointers lead into planar_, whose vectors must not be resized afterwards.
        for (auto& channel : planar_)
            pointers_.push_back(channel.data());
        stretcher_.setMaxProcessSize(kChunkFrames);
        // Output frames that precede the real start of the sound; drain() discards this many.
        framesToSkip_ = static_cast<std::int64_t>(stretcher_.getStartDelay());
    }

    // Overwrites interleaved_, so a chunk must go through process() before the next is read. The
    // result can be smaller than asked, and 0 at the end of the source.
    Result<std::int64_t> readChunk(std::int64_t frameCount)
    {
        return reader_.read(interleaved_.data(), std::min(frameCount, kChunkFrames));
    }

    // Call once, before the first process(). It clears and uses planar_ only, because interleaved_
    // already holds the first source chunk by then. The output this causes is collected by the
    // first drain().
    void feedStartPad()
    {
        auto pad = static_cast<std::int64_t>(stretcher_.getPreferredStartPad());
        for (auto& channel : planar_)
            std::fill(channel.begin(), channel.end(), 0.0f);
        while (pad > 0) {
            const std::int64_t frames = std::min(pad, kChunkFrames);
            stretcher_.process(pointers_.data(), static_cast<size_t>(frames), false);
            pad -= frames;
        }
    }

    // Splits the interleaved chunk into one buffer per channel, as the stretcher expects. A count
    // of 0 with isFinal set is valid and flushes what the stretcher still holds, which happens
    // when the source ends exactly on a chunk boundary.
    Result<void> process(std::int64_t frameCount, bool isFinal, FloatWavFile& output)
    {
        for (std::int64_t frame = 0; frame < frameCount; ++frame)
            for (int channel = 0; channel < channelCount_; ++channel)
                planar_[static_cast<size_t>(channel)][static_cast<size_t>(frame)] =
                    interleaved_[static_cast<size_t>(frame * channelCount_ + channel)];
        stretcher_.process(pointers_.data(), static_cast<size_t>(frameCount), isFinal);
        return drain(output);
    }

    bool isComplete() const { return writtenFrames_ >= targetFrames_; }

    // The stretcher's output runs short of the target when the source ends early; the rest is silence.
    Result<void> padWithSilence(FloatWavFile& output)
    {
        std::fill(interleaved_.begin(), interleaved_.end(), 0.0f);
        while (!isComplete()) {
            const std::int64_t frames = std::min(kChunkFrames, targetFrames_ - writtenFrames_);
            if (auto written = output.write(interleaved_.data(), frames); !written)
                return written;
            writtenFrames_ += frames;
        }
        return {};
    }

private:
    // Reuses planar_ and interleaved_ for output, which works only because process() has already
    // handed their input to the stretcher.
    Result<void> drain(FloatWavFile& output)
    {
        while (!isComplete()) {
            const int available = stretcher_.available();
            // The count is 0 when more input is needed and −1 once the final output has been
            // taken.
            if (available <= 0)
                break;
            const auto got = static_cast<std::int64_t>(stretcher_.retrieve(
                pointers_.data(), static_cast<size_t>(std::min<std::int64_t>(available, kChunkFrames))));
            if (got == 0)
                break;
            // The delay may span several passes: with 5000 frames to skip and 4096 retrieved, the
            // first pass keeps nothing and the second skips the remaining 904.
            const std::int64_t skipped = std::min(framesToSkip_, got);
            framesToSkip_ -= skipped;
            // Frames beyond the target are cut, so the file cannot become longer than planned.
            const std::int64_t kept = std::min(got - skipped, targetFrames_ - writtenFrames_);
            for (std::int64_t frame = 0; frame < kept; ++frame)
                for (int channel = 0; channel < channelCount_; ++channel)
                    interleaved_[static_cast<size_t>(frame * channelCount_ + channel)] =
                        planar_[static_cast<size_t>(channel)][static_cast<size_t>(skipped + frame)];
            if (kept > 0) {
                if (auto written = output.write(interleaved_.data(), kept); !written)
                    return written;
                writtenFrames_ += kept;
            }
        }
        return {};
    }

    AudioReader& reader_;
    int channelCount_;
    std::int64_t targetFrames_;
    RubberBand::RubberBandStretcher stretcher_;
    std::vector<float> interleaved_;
    std::vector<std::vector<float>> planar_;
    std::vector<float*> pointers_;
    std::int64_t framesToSkip_ = 0;
    std::int64_t writtenFrames_ = 0;
};

Result<AudioReader> openSource(const QString& sourcePath)
{
    auto reader = AudioReader::open(sourcePath, 2);
    // A track with one channel is opened again as mono, so its file holds one channel instead of
    // two.
    if (reader && reader->track().channels == 1)
        return AudioReader::open(sourcePath, 1);
    return reader;
}

Result<void> renderInto(const QString& sourcePath, double start, double end, double speed, const QString& outputPath,
                        PitchAlgorithm algorithm)
{
    auto reader = openSource(sourcePath);
    if (!reader)
        return reader.error();
    if (auto sought = reader->seek(start); !sought)
        return sought;
    const int channelCount = reader->channelCount();
    // Input and output lengths are counted apart: 10 s at speed 2 reads 10 s of frames and writes
    // 5 s.
    const std::int64_t requestedFrames = std::llround((end - start) * SpeedAudio::kSampleRate);
    const std::int64_t targetFrames = std::llround((end - start) / speed * SpeedAudio::kSampleRate);
    // Only the stretcher's rate is clamped; the target length follows the speed as given.
    StretchRender stretch(*reader, channelCount, std::clamp(speed, kMinRate, kMaxRate), targetFrames, algorithm);

    // Reading before the output is opened lets an empty range, or one past the end of the source,
    // fail without creating a file.
    auto firstChunk = requestedFrames > 0 ? stretch.readChunk(requestedFrames) : Result<std::int64_t>(0);
    if (!firstChunk)
        return firstChunk.error();
    if (*firstChunk == 0)
        return emptyRange();

    FloatWavFile output(outputPath, channelCount);
    if (auto opened = output.open(); !opened)
        return opened;
    stretch.feedStartPad();
    std::int64_t remaining = requestedFrames;
    std::int64_t chunk = *firstChunk;
    while (true) {
        remaining -= chunk;
        // The last chunk is one that uses up the request or comes back shorter than asked. For
        // 10000 frames the reads are 4096, 4096 and 1808, the third leaving 0. If the second gave
        // only 1000, that would be less than min(4096, 5904) and end the loop too.
        const bool isFinal = chunk < std::min(kChunkFrames, remaining + chunk) || remaining == 0;
        if (auto processed = stretch.process(chunk, isFinal, output); !processed)
            return processed;
        // Once the target is reached, further input could not add anything to the file.
        if (isFinal || stretch.isComplete())
            break;
        auto next = stretch.readChunk(remaining);
        if (!next)
            return next.error();
        chunk = *next;
    }
    if (auto padded = stretch.padWithSilence(output); !padded)
        return padded;
    return output.finish();
}

} // namespace

// The modification time gives an edited source a new key. Changing any part, the closing tag
// included, leads to another file name, so earlier renders are no longer found.
QString SpeedAudio::keyText(const QString& sourcePath, double modificationSeconds, double start, double end,
                            double speed)
{
    return QStringList{sourcePath,        doubleText(modificationSeconds),
                       doubleText(start), doubleText(end),
                       doubleText(speed), QStringLiteral("v3")}
        .join(QLatin1Char('|'));
}

QString SpeedAudio::cacheName(const QString& keyText)
{
    const QByteArray digest = QCryptographicHash::hash(keyText.toUtf8(), QCryptographicHash::Sha256);
    // Ten bytes of the digest give a name of 20 hexadecimal characters.
    return QString::fromLatin1(digest.left(10).toHex());
}

Result<void> SpeedAudio::renderSync(const QString& sourcePath, double start, double end, double speed,
                                    const QString& outputPath, PitchAlgorithm algorithm)
{
    if (auto checked = checkArguments(start, end, speed); !checked)
        return checked;
    auto rendered = renderInto(sourcePath, start, end, speed, outputPath, algorithm);
    // Any failure after the argument check removes whatever is at the output path, even if the
    // source could not be opened. Callers should not pass the path of a file they want to keep.
    if (!rendered)
        QFile::remove(outputPath);
    return rendered;
}

Result<QString> SpeedAudio::render(const QString& sourcePath, double start, double end, double speed,
                                   const QString& cacheDir, PitchAlgorithm algorithm)
{
    if (auto checked = checkArguments(start, end, speed); !checked)
        return checked.error();
    const QString name = cacheName(keyText(sourcePath, modificationSeconds(sourcePath), start, end, speed));
    const QString folder = QDir(cacheDir).filePath(QStringLiteral("speed"));
    if (!QDir().mkpath(folder))
        return Error::make(Error::Code::io,
                           QStringLiteral("Could not create the audio cache folder %1.").arg(quotedForMessage(folder)));
    const QString finalPath = QDir(folder).filePath(name + QStringLiteral(".wav"));
    // The common case returns here without touching the registry's lock.
    if (isUsableAudioFile(finalPath))
        return finalPath;

    return InFlight::shared().run(name, [=]() -> Result<QString> {
        // Checked again because another caller may have finished this file between the first check
        // and the registration of this run.
        if (isUsableAudioFile(finalPath))
            return finalPath;
        // The random part keeps renders of the same key in different processes from writing to one
        // temporary file.
        const QString random = QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toUpper();
        const QString temporaryPath =
            QDir(folder).filePath(name + QLatin1Char('-') + random + QStringLiteral(".tmp.wav"));
        if (auto rendered = renderSync(sourcePath, start, end, speed, temporaryPath, algorithm); !rendered)
            return rendered.error();
        if (auto placed = placeCacheFile(temporaryPath, finalPath); !placed)
            return placed.error();
        return finalPath;
    });
}

SpeedAudio::InFlight& SpeedAudio::InFlight::shared()
{
    static InFlight registry;
    return registry;
}

// The first caller for a key renders on its own thread, and those arriving meanwhile wait for its
// result. The callback must not call run() with the same key, as it would wait for itself.
Result<QString> SpeedAudio::InFlight::run(const QString& key, const std::function<Result<QString>()>& render)
{
    std::promise<Result<QString>> promise;
    std::shared_future<Result<QString>> running;
    {
        // Lookup and registration share one lock, so two callers cannot both find the key absent.
        const std::scoped_lock lock(mutex_);
        if (const auto found = tasks_.find(key); found != tasks_.end()) {
            running = found->second;
            ++joinedCount_;
        } else {
            tasks_.emplace(key, promise.get_future().share());
        }
    }
    // Waiting happens outside the lock; otherwise the rendering thread could not take it to remove
    // its entry, and both would hang. An exception from the render is thrown again here.
    if (running.valid())
        return running.get();

    try {
        Result<QString> result = render();
        {
            const std::scoped_lock lock(mutex_);
            // Removed before the result is published, so a failure is not remembered and the next
            // caller tries again. Waiting callers hold their own copy of the future and still get
            // the result.
            tasks_.erase(key);
        }
        promise.set_value(result);
        return result;
    } catch (...) {
        {
            const std::scoped_lock lock(mutex_);
            tasks_.erase(key);
        }
        // Passes the exception on to the waiting callers, who would otherwise see only a broken
        // promise.
        promise.set_exception(std::current_exception());
        throw;
    }
}

int SpeedAudio::InFlight::joinedCountForTesting()
{
    const std::scoped_lock lock(mutex_);
    return joinedCount_;
}

} // namespace vorlen
