// project.json as the bundle reads it: any bytes fail cleanly or decode to a document that is written and read
// back unchanged.
#include "Core/Coding.h"
#include "Core/Project.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    vorlen::fuzz::setUpProcess(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vorlen;
    const auto json = JSONValue::parse(fuzz::bytesOf(data, size));
    if (!json) {
        return 0;
    }
    const auto project = decodeDocument<Project>(*json);
    if (!project) {
        return 0;
    }
    const auto encoded = encodeDocument(*project);
    fuzz::require(encoded.has_value());
    const auto reread = JSONValue::parse(encoded->pretty());
    fuzz::require(reread.has_value());
    const auto again = decodeDocument<Project>(*reread);
    fuzz::require(again.has_value() && *again == *project);
    return 0;
}
