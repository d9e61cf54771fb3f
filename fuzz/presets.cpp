// Look presets: any bytes fail cleanly or decode to a look that is written and read back unchanged and applies
// to a new project.
#include "Core/Document/Project.h"
#include "Core/Document/StylePreset.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vorlen;
    const auto look = fuzz::decodedDocument<StylePreset>(fuzz::bytesOf(data, size));
    if (look) {
        Project project(QStringLiteral("Look"));
        look->apply(project);
    }
    return 0;
}
