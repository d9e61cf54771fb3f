/*
 * Keeps a Wayland connection of its own and turns the compositor's outputs into screens. open()
 * connects and binds the outputs; static listener callbacks then write the events into heap-held
 * records, which they reach through the listener's data pointer. The callbacks run while a round
 * trip dispatches events, so the records change inside open() and screens(), not between calls.
 * screens() makes such a round trip first, which also picks up outputs added or removed since, and
 * then copies the records out.
 */
#include "Platform/Wayland/WaylandDesktopInfo.h"

#include <wayland-client.h>

#include <algorithm>
#include <cstring>

namespace vorlen {

struct WaylandDesktopInfo::Outputs {
    struct Output {
        // The registry's number for this output: global_remove names a lost output by it, and
        // screens() hands it out as displayID.
        std::uint32_t globalName = 0;
        wl_output* output = nullptr;
        QPoint position;
        QSize modeSize;
        int refreshMilliHz = 0;
        QString name;
    };

    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    // Held by pointer because libwayland keeps the address of an Output as listener data: growing
    // the vector moves the pointers, not the records.
    std::vector<std::unique_ptr<Output>> outputs;

    // Proxies go before the connection they belong to. The null checks serve an open() that could
    // not connect, where neither display nor registry was set.
    ~Outputs()
    {
        for (const auto& output : outputs) {
            wl_output_destroy(output->output);
        }
        if (registry != nullptr) {
            wl_registry_destroy(registry);
        }
        if (display != nullptr) {
            wl_display_disconnect(display);
        }
    }

    // libwayland keeps a pointer to this table rather than a copy, so the table is static. The
    // lambdas capture nothing because they must convert to plain C function pointers; the record
    // comes in through `data`.
    static const wl_output_listener* outputListener()
    {
        static const wl_output_listener listener = [] {
            wl_output_listener events{};
            events.geometry = [](void* data, wl_output*, std::int32_t x, std::int32_t y, std::int32_t, std::int32_t,
                                 std::int32_t, const char*, const char*,
                                 std::int32_t) { static_cast<Output*>(data)->position = QPoint(x, y); };
            events.mode = [](void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height,
                             std::int32_t refresh) {
                // A compositor may announce several modes for one output; only the one flagged
                // current is kept.
                if ((flags & WL_OUTPUT_MODE_CURRENT) != 0) {
                    static_cast<Output*>(data)->modeSize = QSize(width, height);
                    static_cast<Output*>(data)->refreshMilliHz = refresh;
                }
            };
            // The empty handlers are needed: libwayland aborts when an event arrives for a slot
            // that is null.
            events.done = [](void*, wl_output*) {};
            events.scale = [](void*, wl_output*, std::int32_t) {};
            events.name = [](void* data, wl_output*, const char* name) {
                static_cast<Output*>(data)->name = QString::fromUtf8(name);
            };
            events.description = [](void*, wl_output*, const char*) {};
            return events;
        }();
        return &listener;
    }

    static const wl_registry_listener* registryListener()
    {
        static const wl_registry_listener listener = [] {
            wl_registry_listener events{};
            events.global = [](void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                               std::uint32_t version) {
                if (std::strcmp(interface, wl_output_interface.name) != 0) {
                    return;
                }
                auto* self = static_cast<Outputs*>(data);
                auto output = std::make_unique<Output>();
                output->globalName = name;
                // Capped at 4, the version whose events the table above covers. A compositor
                // offering 2 is bound at 2 and sends no name, so screens() falls back to
                // "Display".
                output->output = static_cast<wl_output*>(
                    wl_registry_bind(registry, name, &wl_output_interface, std::min<std::uint32_t>(version, 4)));
                wl_output_add_listener(output->output, outputListener(), output.get());
                self->outputs.push_back(std::move(output));
            };
            events.global_remove = [](void* data, wl_registry*, std::uint32_t name) {
                auto& outputs = static_cast<Outputs*>(data)->outputs;
                const auto gone = std::find_if(outputs.begin(), outputs.end(),
                                               [&](const auto& output) { return output->globalName == name; });
                // The proxy is destroyed first, since its listener data points at the record that
                // erase() frees. The removal of a global that is no output matches nothing here
                // and is ignored.
                if (gone != outputs.end()) {
                    wl_output_destroy((*gone)->output);
                    outputs.erase(gone);
                }
            };
            return events;
        }();
        return &listener;
    }
};

Result<std::unique_ptr<WaylandDesktopInfo>> WaylandDesktopInfo::open(const QString& displayName)
{
    std::unique_ptr<WaylandDesktopInfo> info(new WaylandDesktopInfo());
    info->outputs_ = std::make_unique<Outputs>();
    Outputs& outputs = *info->outputs_;
    const QByteArray name = displayName.toLocal8Bit();
    outputs.display = wl_display_connect(name.isEmpty() ? nullptr : name.constData());
    if (outputs.display == nullptr) {
        return Error::make(
            Error::Code::unsupported,
            QStringLiteral("No Wayland compositor answers on %1.")
                .arg(quotedForMessage(displayName.isEmpty() ? qEnvironmentVariable("WAYLAND_DISPLAY") : displayName)));
    }
    outputs.registry = wl_display_get_registry(outputs.display);
    wl_registry_add_listener(outputs.registry, Outputs::registryListener(), &outputs);
    // The first round trip lists the outputs, the second brings their geometry and modes.
    wl_display_roundtrip(outputs.display);
    // The bind requests are made while the first round trip handles its events, so only another
    // one waits for their answers.
    wl_display_roundtrip(outputs.display);
    return info;
}

WaylandDesktopInfo::~WaylandDesktopInfo() = default;

std::vector<DesktopScreen> WaylandDesktopInfo::screens()
{
    std::vector<DesktopScreen> screens;
    // A failed connection gives an empty list, not the screens known before.
    if (wl_display_roundtrip(outputs_->display) < 0) {
        return screens;
    }
    for (const auto& output : outputs_->outputs) {
        // A default QSize is -1 x -1 and counts as empty, so an output without a current mode is
        // left out.
        if (output->modeSize.isEmpty()) {
            continue;
        }
        DesktopScreen screen;
        screen.displayID = output->globalName;
        screen.name = output->name.isEmpty() ? QStringLiteral("Display") : output->name;
        screen.pixelRect = QRect(output->position, output->modeSize);
        screen.workArea = screen.pixelRect;
        // Wayland reports millihertz: 59940 becomes 59.94.
        screen.refreshRate = double(output->refreshMilliHz) / 1000.0;
        // Read before push_back(), so the first screen kept is the primary one, even if an earlier
        // output was skipped.
        screen.isPrimary = screens.empty();
        screens.push_back(screen);
    }
    return screens;
}

} // namespace vorlen
