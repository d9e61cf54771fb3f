#pragma once

#include <string>
#include <vector>

namespace vorlen::bench {

// The C strings of `strings` with the closing null, as exec and posix_spawn take them; valid while `strings` is.
inline std::vector<char*> spawnArguments(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (std::string& text : strings) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace vorlen::bench
