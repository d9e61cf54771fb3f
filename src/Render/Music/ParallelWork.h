#pragma once

#include <QtConcurrent/QtConcurrentMap>

#include <cstddef>
#include <numeric>
#include <vector>

namespace vorlen::music {

// Calls body(i) for every i in [0, count) on Qt's shared thread pool, the calling thread helping, and returns once
// all are done. The calls run in no set order and at the same time, so each must write only what is its own.
// Thread: any, including a thread of the shared pool.
template <class Body> void forEachIndex(std::size_t count, const Body& body)
{
    if (count == 0) {
        return;
    }
    if (count == 1) {
        body(std::size_t(0));
        return;
    }
    std::vector<std::size_t> indices(count);
    std::iota(indices.begin(), indices.end(), std::size_t(0));
    QtConcurrent::blockingMap(indices, [&body](std::size_t index) { body(index); });
}

} // namespace vorlen::music
