#include "Platform/Process/ThreadName.h"

#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace vorlen {

void setCurrentThreadName(const char* name)
{
    // Longer names are refused outright, so they are cut to what fits.
    constexpr std::size_t kMaxBytes = 15;
    const std::string cut(name, std::min(std::strlen(name), kMaxBytes));
    pthread_setname_np(pthread_self(), cut.c_str());
}

} // namespace vorlen
