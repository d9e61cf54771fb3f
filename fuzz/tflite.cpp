// The segmentation model file: whatever bytes it holds, reading and preparing it fail with an error or succeed,
// and a network that is prepared runs within its buffers.
#include "FuzzSupport.h"
#include "Platform/Vision/SegmentationNetwork.h"
#include "Platform/Vision/TfliteModel.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vorlen;
    // A copy: the model keeps its bytes beyond this call's borrowed buffer.
    Result<TfliteModel> model = TfliteModel::read(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)),
                                                  QStringLiteral("fuzz.tflite"));
    if (!model) {
        fuzz::require(!model.error().message.isEmpty());
        return 0;
    }
    Result<SegmentationNetwork> network = SegmentationNetwork::build(*model, QStringLiteral("fuzz.tflite"));
    if (!network) {
        return 0;
    }
    // Small inputs only, so one run stays quick.
    if (network->inputWidth() * network->inputHeight() <= 256 * 256) {
        std::fill_n(network->input(), network->inputWidth() * network->inputHeight() * 3, 0.5f);
        (void)network->run();
    }
    return 0;
}
