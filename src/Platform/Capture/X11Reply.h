#pragma once

#include <cstdlib>
#include <memory>

// Owners for what xcb allocates; included only by the X11 implementation files.
namespace vorlen {

struct X11FreeDeleter {
    void operator()(void* pointer) const noexcept { std::free(pointer); }
};

// An xcb reply or event, freed with free() as xcb asks.
template <class T> using X11Reply = std::unique_ptr<T, X11FreeDeleter>;

} // namespace vorlen
