// project.json as the bundle reads it: any bytes fail cleanly or decode to a document that is written and read
// back unchanged.
#include "Core/Document/Project.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    (void)vorlen::fuzz::decodedDocument<vorlen::Project>(vorlen::fuzz::bytesOf(data, size));
    return 0;
}
