#include "Platform/Media/FFmpegError.h"

extern "C" {
#include <libavutil/error.h>
}

namespace vorlen {

QString ffmpegErrorText(int averror)
{
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(averror, buffer, sizeof buffer);
    return QString::fromUtf8(buffer);
}

Error ffmpegError(Error::Code code, QString sentence, int averror)
{
    return Error::make(code, std::move(sentence), ffmpegErrorText(averror));
}

} // namespace vorlen
