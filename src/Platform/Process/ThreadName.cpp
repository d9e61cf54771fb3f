#include "Platform/Process/ThreadName.h"

#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace vorlen {

void nameCurrentThread(const char* name)
{
    // pthread_setname_np refuses a name of 16 bytes or more instead of cutting it.
    const std::string cut(name, std::min<std::size_t>(std::strlen(name), 15));
    pthread_setname_np(pthread_self(), cut.c_str());
}

} // namespace vorlen
