// Look presets: any bytes fail cleanly or decode to a look that is written and read back unchanged and applies
// to a new project.
#include "Core/Coding.h"
#include "Core/Project.h"
#include "Core/StylePreset.h"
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
    const auto look = decodeDocument<StylePreset>(*json);
    if (!look) {
        return 0;
    }
    const auto encoded = encodeDocument(*look);
    fuzz::require(encoded.has_value());
    const auto again = decodeDocument<StylePreset>(*encoded);
    fuzz::require(again.has_value() && *again == *look);
    Project project(QStringLiteral("Look"));
    look->apply(project);
    return 0;
}
