#include "Export/ExportSink.h"

namespace vorlen {

Result<void> ExportSink::appendVideo(const QImage&)
{
    return Error::make(Error::Code::generic, QStringLiteral("This export takes no pictures."));
}

Result<VideoPicture> ExportSink::convertVideo(const QImage&) const
{
    return Error::make(Error::Code::generic, QStringLiteral("This export takes no pictures."));
}

Result<void> ExportSink::appendPicture(VideoPicture)
{
    return Error::make(Error::Code::generic, QStringLiteral("This export takes no pictures."));
}

Result<void> ExportSink::appendAudio(const float*, std::int64_t)
{
    return Error::make(Error::Code::generic, QStringLiteral("This export takes no sound."));
}

} // namespace vorlen
