#include "Render/RenderWarnings.h"

#include <algorithm>

namespace vorlen {

void RenderWarnings::add(RenderWarning warning)
{
    if (std::find(items_.begin(), items_.end(), warning) == items_.end()) {
        items_.push_back(std::move(warning));
    }
}

void RenderWarnings::merge(const RenderWarnings& other)
{
    for (const RenderWarning& warning : other.items_) {
        add(warning);
    }
}

} // namespace vorlen
