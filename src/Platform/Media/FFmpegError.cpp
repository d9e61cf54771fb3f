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

Error cannotWrite(const QString& path, const QString& reason, Error::Code code, QString detail)
{
    return Error::make(code, QStringLiteral("The file %1 cannot be written: %2.").arg(path, reason), std::move(detail));
}

Error cannotWrite(const QString& path, const QString& reason, Error::Code code, int averror)
{
    return ffmpegError(code, QStringLiteral("The file %1 cannot be written: %2.").arg(path, reason), averror);
}

} // namespace vorlen
