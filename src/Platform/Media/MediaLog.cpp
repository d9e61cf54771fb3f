#include "Platform/Media/MediaLog.h"

extern "C" {
#include <libavutil/log.h>
}

namespace vorlen {

void quietMediaLogging()
{
    av_log_set_level(AV_LOG_ERROR);
}

} // namespace vorlen
