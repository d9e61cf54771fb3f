#include "ScreenMovie.h"

#include "Platform/Media/MovieWriter.h"

namespace vorlen {

Result<void> writeScreenMovie(const QString& path, int frameCount, double fps,
                              const std::function<QImage(int)>& picture)
{
    const QImage first = picture(0);
    MovieWriterSettings settings;
    settings.width = first.width();
    settings.height = first.height();
    settings.frameRate = fps;
    settings.crf = 10;
    settings.preset = MovieWriterSettings::Preset::ultrafast;
    settings.allowsHardwareEncoder = false;
    settings.threads = 2;
    MovieWriter writer;
    if (Result<void> opened = writer.open(path, settings); !opened) {
        return opened;
    }
    for (int i = 0; i < frameCount; ++i) {
        if (Result<void> appended = writer.appendVideo(i == 0 ? first : picture(i)); !appended) {
            return appended;
        }
    }
    return writer.finish();
}

} // namespace vorlen
