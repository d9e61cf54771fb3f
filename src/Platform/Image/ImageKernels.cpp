#include "Platform/Image/ImageKernels.h"

#include <opencv2/imgproc.hpp>

namespace vorlen::image {

void gaussianBlurArea(const cv::Mat& source, const cv::Rect& region, cv::Size kernelSize, double sigmaX, double sigmaY,
                      cv::Mat& destination)
{
    Q_ASSERT(destination.cols == region.width && destination.rows == region.height);
    // One call on the region of interest: OpenCV takes the border from the real neighbours inside `source`,
    // repeats edges only at its bounds, and splits the work across its threads itself (faster than our bands,
    // which would each filter their margin rows again).
    const uchar* data = destination.data;
    cv::GaussianBlur(source(region), destination, kernelSize, sigmaX, sigmaY, cv::BORDER_REPLICATE);
    // OpenCV allocates a new buffer when the target does not fit; ours always fits.
    Q_ASSERT(destination.data == data);
    Q_UNUSED(data);
}

} // namespace vorlen::image
