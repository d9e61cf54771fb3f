#include "Platform/Capture/X11Gestures.h"

#include "Platform/Capture/X11Reply.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>

namespace vorlen::X11Gestures {

bool serverDeliversPinch(const QString& displayName)
{
    const QByteArray name = displayName.toLocal8Bit();
    xcb_connection_t* connection = xcb_connect(displayName.isEmpty() ? nullptr : name.constData(), nullptr);
    bool delivers = false;
    if (xcb_connection_has_error(connection) == 0) {
        const xcb_query_extension_reply_t* input = xcb_get_extension_data(connection, &xcb_input_id);
        if (input != nullptr && input->present != 0) {
            const X11Reply<xcb_input_xi_query_version_reply_t> reply(
                xcb_input_xi_query_version_reply(connection, xcb_input_xi_query_version(connection, 2, 4), nullptr));
            delivers = reply && (reply->major_version > 2 || (reply->major_version == 2 && reply->minor_version >= 4));
        }
    }
    xcb_disconnect(connection);
    return delivers;
}

} // namespace vorlen::X11Gestures
