#include "Platform/Capture/X11DisplayModes.h"

#include "Platform/Capture/X11Connection.h"
#include "Platform/Capture/X11RandR.h"
#include "Platform/Capture/X11Reply.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>

namespace vorlen {

namespace {

struct OutputState {
    X11Reply<xcb_randr_get_screen_resources_current_reply_t> resources;
    X11Reply<xcb_randr_get_output_info_reply_t> output;
    X11Reply<xcb_randr_get_crtc_info_reply_t> crtc;
};

OutputState readOutput(X11Connection& connection, std::uint32_t displayID)
{
    xcb_connection_t* c = connection.get();
    OutputState state;
    state.resources.reset(xcb_randr_get_screen_resources_current_reply(
        c, xcb_randr_get_screen_resources_current(c, connection.root()), nullptr));
    if (!state.resources) {
        return state;
    }
    state.output.reset(xcb_randr_get_output_info_reply(
        c, xcb_randr_get_output_info(c, displayID, state.resources->config_timestamp), nullptr));
    if (state.output && state.output->crtc != XCB_NONE) {
        state.crtc.reset(xcb_randr_get_crtc_info_reply(
            c, xcb_randr_get_crtc_info(c, state.output->crtc, state.resources->config_timestamp), nullptr));
    }
    return state;
}

std::optional<DisplayMode> modeOf(const xcb_randr_get_screen_resources_current_reply_t& resources, std::uint32_t modeID)
{
    const xcb_randr_mode_info_t* modes = xcb_randr_get_screen_resources_current_modes(&resources);
    for (int i = 0; i < xcb_randr_get_screen_resources_current_modes_length(&resources); ++i) {
        if (modes[i].id == modeID) {
            return DisplayMode{modes[i].id, modes[i].width, modes[i].height, X11RandR::refreshOf(modes[i])};
        }
    }
    return std::nullopt;
}

} // namespace

Result<std::unique_ptr<X11DisplayModes>> X11DisplayModes::open(const QString& displayName)
{
    auto connection = X11Connection::open(displayName);
    if (!connection) {
        return connection.error();
    }
    if (auto ready = (*connection)->require({X11Extension::randr}, QStringLiteral("matching the refresh rate"));
        !ready) {
        return ready.error();
    }
    X11RandR::pollOutputs((*connection)->get(), (*connection)->root());
    return std::unique_ptr<X11DisplayModes>(new X11DisplayModes(std::move(*connection)));
}

X11DisplayModes::X11DisplayModes(std::unique_ptr<X11Connection> connection) : connection_(std::move(connection)) {}

X11DisplayModes::~X11DisplayModes() = default;

QString X11DisplayModes::displayName() const
{
    return connection_->displayName();
}

std::optional<DisplayMode> X11DisplayModes::currentMode(std::uint32_t displayID)
{
    const std::scoped_lock lock(mutex_);
    const OutputState state = readOutput(*connection_, displayID);
    if (!state.crtc || state.crtc->mode == XCB_NONE) {
        return std::nullopt;
    }
    return modeOf(*state.resources, state.crtc->mode);
}

std::vector<DisplayMode> X11DisplayModes::modes(std::uint32_t displayID)
{
    const std::scoped_lock lock(mutex_);
    const OutputState state = readOutput(*connection_, displayID);
    std::vector<DisplayMode> result;
    if (!state.output) {
        return result;
    }
    const xcb_randr_mode_t* ids = xcb_randr_get_output_info_modes(state.output.get());
    for (int i = 0; i < xcb_randr_get_output_info_modes_length(state.output.get()); ++i) {
        if (const std::optional<DisplayMode> mode = modeOf(*state.resources, ids[i])) {
            result.push_back(*mode);
        }
    }
    return result;
}

bool X11DisplayModes::apply(std::uint32_t displayID, std::uint32_t modeID)
{
    const std::scoped_lock lock(mutex_);
    xcb_connection_t* c = connection_->get();
    const OutputState state = readOutput(*connection_, displayID);
    if (!state.crtc) {
        return false;
    }
    const std::optional<DisplayMode> mode = modeOf(*state.resources, modeID);
    if (!mode) {
        return false;
    }
    // The X screen must hold the CRTC at its new size; it only grows here, so other displays stay where they are.
    // Its size now, not when connected: an earlier switch may have changed it.
    const X11Reply<xcb_get_geometry_reply_t> root(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, connection_->root()), nullptr));
    const int rootWidth = root ? root->width : connection_->rootWidth();
    const int rootHeight = root ? root->height : connection_->rootHeight();
    const int neededWidth = std::max(rootWidth, state.crtc->x + mode->width);
    const int neededHeight = std::max(rootHeight, state.crtc->y + mode->height);
    if (neededWidth != rootWidth || neededHeight != rootHeight) {
        // Servers that size the screen with the CRTC (Xephyr) refuse this; the CRTC's own change below still
        // fails when the screen cannot hold it.
        const X11Reply<xcb_generic_error_t> refused(
            xcb_request_check(c, xcb_randr_set_screen_size_checked(c, connection_->root(), std::uint16_t(neededWidth),
                                                                   std::uint16_t(neededHeight), 0, 0)));
    }
    const X11Reply<xcb_randr_set_crtc_config_reply_t> reply(xcb_randr_set_crtc_config_reply(
        c,
        xcb_randr_set_crtc_config(c, state.output->crtc, XCB_CURRENT_TIME, state.resources->config_timestamp,
                                  state.crtc->x, state.crtc->y, modeID, state.crtc->rotation,
                                  std::uint32_t(xcb_randr_get_crtc_info_outputs_length(state.crtc.get())),
                                  xcb_randr_get_crtc_info_outputs(state.crtc.get())),
        nullptr));
    return reply && reply->status == XCB_RANDR_SET_CONFIG_SUCCESS;
}

} // namespace vorlen
