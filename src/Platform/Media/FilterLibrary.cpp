/*
 * Loads libavfilter at run time with dlopen and hands out its functions as a table of typed
 * pointers. The first FilterLibrary::load() does the work and keeps the outcome, success or error,
 * for later callers. The two deleters free graphs and pad lists through that same table, so they
 * count on a load that succeeded.
 */
#include "Platform/Media/FilterLibrary.h"

extern "C" {
#include <libavfilter/version_major.h>
}

#include <QString>

#include <string>

#include <dlfcn.h>

namespace vorlen {

namespace {

// Function is deduced from the slot passed in, so the untyped address from dlsym gets the exact
// pointer type the table declares. False means the library has no such symbol, and the slot is
// then null.
template <typename Function> bool resolve(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

Result<FilterLibrary> open()
{
    // The major number comes from the headers this was compiled with, so the library opened has
    // the ABI the pointer types were declared for: major 8 asks for libavfilter.so.8.
    const std::string name = "libavfilter.so." + std::to_string(LIBAVFILTER_VERSION_MAJOR);
    const QString failed = QStringLiteral("FFmpeg's filters could not be loaded.");
    // Never closed: the table is kept for the rest of the run.
    void* library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        return Error::make(Error::Code::unsupported, failed, QString::fromLocal8Bit(dlerror()));
    }
    FilterLibrary table;
    const char* missing = nullptr;
    // Once one name is missing the later lookups are skipped, so the error reports the first
    // missing function.
    const auto need = [&](const char* function, auto& slot) {
        if (missing == nullptr && !resolve(library, function, slot)) {
            missing = function;
        }
    };
    need("avfilter_graph_alloc", table.graphAlloc);
    need("avfilter_graph_free", table.graphFree);
    need("avfilter_get_by_name", table.getByName);
    need("avfilter_graph_create_filter", table.graphCreateFilter);
    need("avfilter_graph_parse_ptr", table.graphParse);
    need("avfilter_graph_config", table.graphConfig);
    need("avfilter_inout_alloc", table.inOutAlloc);
    need("avfilter_inout_free", table.inOutFree);
    need("av_buffersrc_add_frame", table.bufferSourceAddFrame);
    need("av_buffersink_get_frame", table.bufferSinkGetFrame);
    if (missing != nullptr) {
        return Error::make(Error::Code::unsupported, failed,
                           QStringLiteral("%1 has no %2").arg(QString::fromStdString(name), QLatin1String(missing)));
    }
    return table;
}

} // namespace

Result<const FilterLibrary*> FilterLibrary::load()
{
    // A function-local static is initialised once even when several threads arrive together; the
    // others wait. A failure is kept as well, so a missing library is not searched for again.
    static const Result<FilterLibrary> loaded = open();
    if (!loaded) {
        return loaded.error();
    }
    return &loaded.value();
}

void FilterGraphDeleter::operator()(AVFilterGraph* graph) const noexcept
{
    FilterLibrary::load().value()->graphFree(&graph);
}

void FilterInOutDeleter::operator()(AVFilterInOut* list) const noexcept
{
    FilterLibrary::load().value()->inOutFree(&list);
}

} // namespace vorlen
