#include "Export/AudioExport.h"

#include "Render/Composition/AudioMixer.h"

#include <QFileInfo>

#include <algorithm>

namespace vorlen {

MovieWriterSettings AudioExport::writerSettings(const QString& destination, std::int64_t audioBitrate)
{
    MovieWriterSettings settings;
    settings.videoCodec = MovieWriterSettings::VideoCodec::none;
    settings.audioChannels = AudioMixer::kChannelCount;
    if (QFileInfo(destination).suffix().toLower() == QLatin1String("wav")) {
        settings.container = MovieWriterSettings::Container::wav;
        settings.audioCodec = MovieWriterSettings::AudioCodec::pcm16;
    } else {
        settings.container = MovieWriterSettings::Container::m4a;
        settings.audioCodec = MovieWriterSettings::AudioCodec::aac;
        settings.audioBitrate = audioBitrate;
    }
    return settings;
}

double AudioExport::progressFraction(double writtenSeconds, double rangeSeconds, double cap)
{
    const double fraction = writtenSeconds / std::max(rangeSeconds, 0.01);
    return std::clamp(fraction, 0.0, cap);
}

} // namespace vorlen
