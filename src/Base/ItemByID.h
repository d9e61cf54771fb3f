#pragma once

#include <algorithm>
#include <iterator>

namespace vorlen {

// The first item of `items` (a container of values with an `id` member: clips, zooms, markers, scenes) whose `id`
// equals `id`, or nullptr. The pointer is into `items`, const when `items` is, and lasts until the container changes.
// Thread: as the container.
template <class Items, class ID> auto* itemByID(Items& items, const ID& id)
{
    const auto found =
        std::find_if(std::begin(items), std::end(items), [&id](const auto& item) { return item.id == id; });
    return found == std::end(items) ? nullptr : &*found;
}

} // namespace vorlen
