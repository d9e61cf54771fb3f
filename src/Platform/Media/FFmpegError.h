#pragma once

#include "Base/Error.h"

#include <QString>

namespace vorlen {

// FFmpeg's own text for an AVERROR code (for Error::detail).
QString ffmpegErrorText(int averror);

// An Error whose message is `sentence` and whose detail is FFmpeg's text for `averror`.
Error ffmpegError(Error::Code code, QString sentence, int averror);

// "The file <path> cannot be written: <reason>." — the one sentence every writer of media files fails with.
Error cannotWrite(const QString& path, const QString& reason, Error::Code code = Error::Code::invalidArgument,
                  QString detail = {});
// The same, with FFmpeg's text for `averror` as the detail.
Error cannotWrite(const QString& path, const QString& reason, Error::Code code, int averror);

} // namespace vorlen
