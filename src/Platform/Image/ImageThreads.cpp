#include "Platform/Image/ImageThreads.h"

#include <opencv2/core/utility.hpp>

namespace vorlen {

int imageThreadCount()
{
    return cv::getNumThreads();
}

void setImageThreadCount(int threads)
{
    // OpenCV takes a negative count as "one per core"; 0 would mean "serial", which we spell 1.
    cv::setNumThreads(threads <= 0 ? -1 : threads);
}

} // namespace vorlen
