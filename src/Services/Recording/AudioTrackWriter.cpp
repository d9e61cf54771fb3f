#include "Services/Recording/AudioTrackWriter.h"

#include "Platform/Capture/ChannelMix.h"
#include "Services/Recording/CaptureFileWriter.h"

#include <QDebug>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vorlen {

namespace {

constexpr double kAudioMaxSilenceSeconds = 600;
constexpr std::int64_t kSilenceChunkFrames = 4800;
constexpr double kTailTolerance = 0.0005;

} // namespace

Result<std::unique_ptr<AudioTrackWriter>, CaptureError> AudioTrackWriter::create(const QString& path, int sourceRate,
                                                                                 int sourceChannels,
                                                                                 std::optional<int> forcedChannels,
                                                                                 bool waitsForEncoder)
{
    std::unique_ptr<AudioTrackWriter> track(new AudioTrackWriter());
    track->waitsForEncoder_ = waitsForEncoder;
    track->path_ = path;
    track->sampleRate_ = sourceRate > 0 ? sourceRate : 48000;
    const int channels = forcedChannels.value_or(sourceChannels > 0 ? sourceChannels : 2);
    track->channels_ = channels > 1 ? 2 : 1;
    QFile::remove(path);

    MovieWriterSettings settings;
    settings.container = MovieWriterSettings::Container::m4a;
    settings.videoCodec = MovieWriterSettings::VideoCodec::none;
    settings.audioCodec = MovieWriterSettings::AudioCodec::alac;
    settings.audioChannels = track->channels_;
    settings.audioSampleRate = int(track->sampleRate_);
    settings.fragmentSeconds = CaptureFileWriter::fragmentSeconds;
    settings.writesInPlace = true;
    if (const auto opened = track->writer_.open(path, settings); !opened) {
        return CaptureError::writerFailed(opened.error().message, opened.error().detail);
    }
    return track;
}

AudioTrackWriter::~AudioTrackWriter()
{
    if (!closed_) {
        cancel();
    }
}

bool AudioTrackWriter::isWriting() const
{
    return !failed_ && !closed_ && writer_.isOpen();
}

void AudioTrackWriter::noteFailure(const Error& error)
{
    qWarning().noquote() << "Vorlen: audio writer failed:" << error.message << error.detail;
    if (!failed_) {
        failureText_ = error.message;
        failureDetail_ = error.detail;
    }
    failed_ = true;
}

bool AudioTrackWriter::append(const float* interleaved, std::int64_t frameCount, int sourceChannels)
{
    if (!isWriting() || frameCount <= 0 || sourceChannels <= 0) {
        return false;
    }
    const float* samples = mixChannels(interleaved, frameCount, sourceChannels, channels_, mixed_);
    Result<bool> appended = true;
    if (!waitsForEncoder_) {
        appended = writer_.tryAppendAudio(samples, frameCount);
    } else if (const auto waited = writer_.appendAudio(samples, frameCount); !waited) {
        appended = waited.error();
    }
    if (!appended) {
        noteFailure(appended.error());
        return false;
    }
    return appended.value();
}

double AudioTrackWriter::appendSilence(double from, double to, bool wait)
{
    const std::int64_t frames = std::llround((std::min(to, from + kAudioMaxSilenceSeconds) - from) * sampleRate_);
    if (frames < 1 || !isWriting()) {
        return 0;
    }
    const std::vector<float> zeros(std::size_t(std::min(frames, kSilenceChunkFrames)) * channels_, 0.0f);
    std::int64_t written = 0;
    while (written < frames) {
        const std::int64_t chunk = std::min(frames - written, kSilenceChunkFrames);
        bool appended = false;
        if (wait) {
            const auto result = writer_.appendAudio(zeros.data(), chunk);
            appended = result.has_value();
            if (!appended) {
                noteFailure(result.error());
            }
        } else {
            appended = append(zeros.data(), chunk, channels_);
        }
        if (!appended) {
            break;
        }
        written += chunk;
    }
    const double seconds = double(written) / sampleRate_;
    if (written > 0) {
        lastEnd = from + seconds;
    }
    return seconds;
}

std::optional<QString> AudioTrackWriter::finish(double endSeconds)
{
    if (lastEnd < 0) {
        cancel();
        return std::nullopt;
    }
    if (failed_) {
        // Written in place: what reached the disk before the failure stays, the take's only copy of its sound.
        closed_ = true;
        (void)writer_.finish();
        return std::nullopt;
    }
    if (closed_) {
        return std::nullopt;
    }
    if (lastEnd < endSeconds - kTailTolerance) {
        appendSilence(lastEnd, endSeconds, true);
    }
    closed_ = true;
    if (const auto finished = writer_.finish(); !finished) {
        noteFailure(finished.error());
        return std::nullopt;
    }
    return path_;
}

void AudioTrackWriter::cancel()
{
    closed_ = true;
    writer_.cancel();
    QFile::remove(path_);
}

} // namespace vorlen
