#pragma once

// FFmpeg's filters (libavfilter), loaded when a writer first needs them: the library and the twenty-odd libraries
// it brings cost every start of the program some 60 ms of CPU, and only the GIF writer's colour quantiser uses it.
// Included only by .cpp files under src/Platform/.

#include "Base/Result.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
}

#include <memory>

namespace vorlen {

// The functions of libavfilter we call, each typed as its declaration.
// Thread: any; the table never changes once loaded.
struct FilterLibrary {
    decltype(&avfilter_graph_alloc) graphAlloc = nullptr;
    decltype(&avfilter_graph_free) graphFree = nullptr;
    decltype(&avfilter_get_by_name) getByName = nullptr;
    decltype(&avfilter_graph_create_filter) graphCreateFilter = nullptr;
    decltype(&avfilter_graph_parse_ptr) graphParse = nullptr;
    decltype(&avfilter_graph_config) graphConfig = nullptr;
    decltype(&avfilter_inout_alloc) inOutAlloc = nullptr;
    decltype(&avfilter_inout_free) inOutFree = nullptr;
    decltype(&av_buffersrc_add_frame) bufferSourceAddFrame = nullptr;
    decltype(&av_buffersink_get_frame) bufferSinkGetFrame = nullptr;

    // The library, loaded on the first call (which blocks for it); an error naming what is missing when it cannot
    // be loaded. Later calls give the first call's answer.
    static Result<const FilterLibrary*> load();
};

// Owners for what the loaded library allocates; only made after load() succeeded.
struct FilterGraphDeleter {
    void operator()(AVFilterGraph* graph) const noexcept;
};
using FilterGraphPtr = std::unique_ptr<AVFilterGraph, FilterGraphDeleter>;

struct FilterInOutDeleter {
    void operator()(AVFilterInOut* list) const noexcept;
};
using FilterInOutPtr = std::unique_ptr<AVFilterInOut, FilterInOutDeleter>;

} // namespace vorlen
