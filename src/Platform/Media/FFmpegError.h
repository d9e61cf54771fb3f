#pragma once

#include "Base/Error.h"

#include <QString>

namespace vorlen {

// FFmpeg's own text for an AVERROR code (for Error::detail).
QString ffmpegErrorText(int averror);

// An Error whose message is `sentence` and whose detail is FFmpeg's text for `averror`.
Error ffmpegError(Error::Code code, QString sentence, int averror);

} // namespace vorlen
