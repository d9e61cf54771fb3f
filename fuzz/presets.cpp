// Look presets: any bytes fail cleanly or decode to a look that is written and read back unchanged, that the
// outside-look checks leave settled (checking it again changes nothing), and that applies to a new project.
#include "Core/Bundle/LookFile.h"
#include "Core/Document/Project.h"
#include "Core/Document/StylePreset.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vorlen;
    const auto look = fuzz::decodedDocument<StylePreset>(fuzz::bytesOf(data, size));
    if (look) {
        const StylePreset safe = LookFile::safe(*look);
        fuzz::require(LookFile::safe(safe) == safe);
        Project project(QStringLiteral("Look"));
        safe.apply(project);
    }
    return 0;
}
