#include "Services/Voiceover/VoiceoverSink.h"

#include "Platform/Capture/ChannelMix.h"
#include "Platform/Media/MovieWriter.h"

#include <cmath>

namespace vorlen {

VoiceoverSink::VoiceoverSink() = default;

VoiceoverSink::~VoiceoverSink()
{
    const std::scoped_lock lock(mutex_);
    if (!isFinished_ && writer_) {
        writer_->cancel();
    }
}

Result<std::shared_ptr<VoiceoverSink>> VoiceoverSink::create(const QString& path, int channels)
{
    std::shared_ptr<VoiceoverSink> sink(new VoiceoverSink());
    sink->path_ = path;
    sink->channels_ = channels > 1 ? 2 : 1;
    sink->writer_ = std::make_unique<MovieWriter>();
    MovieWriterSettings settings;
    settings.container = MovieWriterSettings::Container::m4a;
    settings.videoCodec = MovieWriterSettings::VideoCodec::none;
    settings.audioCodec = MovieWriterSettings::AudioCodec::aac;
    settings.audioChannels = sink->channels_;
    settings.audioSampleRate = kSampleRate;
    settings.audioBitrate = kBitRate;
    if (auto opened = sink->writer_->open(path, settings); !opened) {
        return opened.error();
    }
    return sink;
}

void VoiceoverSink::append(const CaptureAudioBuffer& buffer)
{
    const std::int64_t frames = buffer.frameCount();
    if (frames <= 0 || buffer.sampleRate != kSampleRate || !std::isfinite(buffer.hostTime)) {
        return;
    }
    const std::scoped_lock lock(mutex_);
    if (isFinished_ || hasFailed_) {
        return;
    }
    const float* samples = mixChannels(buffer.samples->data(), frames, buffer.channels, channels_, converted_);
    const auto taken = writer_->tryAppendAudio(samples, frames);
    if (!taken) {
        hasFailed_ = true;
        return;
    }
    if (*taken) {
        if (!firstHostTime_) {
            firstHostTime_ = buffer.hostTime;
        }
        frames_ += frames;
    }
}

std::optional<VoiceoverSink::Take> VoiceoverSink::finish()
{
    std::optional<double> first;
    std::int64_t frames = 0;
    {
        const std::scoped_lock lock(mutex_);
        if (isFinished_) {
            return std::nullopt;
        }
        isFinished_ = true;
        first = firstHostTime_;
        frames = frames_;
    }
    // No append runs once isFinished_ is set, so the writer is ours alone from here.
    if (!first || frames == 0) {
        writer_->cancel();
        return std::nullopt;
    }
    if (!writer_->finish()) {
        return std::nullopt;
    }
    return Take{path_, *first, double(frames) / kSampleRate};
}

} // namespace vorlen
