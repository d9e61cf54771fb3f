#include "Platform/Capture/X11Connection.h"

#include "Platform/Capture/X11Reply.h"

#include <QStringList>

#include <xcb/composite.h>
#include <xcb/damage.h>
#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>
#include <xcb/xinput.h>

#include <cstring>

namespace vorlen {

namespace {

struct ExtensionName {
    X11Extension extension;
    const char* name;
};

constexpr ExtensionName kExtensionNames[] = {
    {X11Extension::sharedMemory, "MIT-SHM"}, {X11Extension::damage, "DAMAGE"},
    {X11Extension::composite, "Composite"},  {X11Extension::fixes, "XFIXES"},
    {X11Extension::randr, "RANDR"},          {X11Extension::input2, "XInputExtension"},
};

const xcb_query_extension_reply_t* present(xcb_connection_t* connection, xcb_extension_t* extension)
{
    const xcb_query_extension_reply_t* data = xcb_get_extension_data(connection, extension);
    return data && data->present ? data : nullptr;
}

QString joinedNames(const QStringList& names)
{
    if (names.size() == 1) {
        return names.front();
    }
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.back();
}

} // namespace

Result<std::unique_ptr<X11Connection>> X11Connection::open(const QString& displayName)
{
    const QByteArray name = displayName.toLocal8Bit();
    const QString shownName = displayName.isEmpty() ? qEnvironmentVariable("DISPLAY") : displayName;
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(name.isEmpty() ? nullptr : name.constData(), &screenNumber);
    if (!connection || xcb_connection_has_error(connection)) {
        const int code = connection ? xcb_connection_has_error(connection) : 0;
        if (connection) {
            xcb_disconnect(connection);
        }
        return Error::make(Error::Code::unsupported,
                           shownName.isEmpty()
                               ? QStringLiteral("No X display is set (DISPLAY is empty); screen capture needs X11.")
                               : QStringLiteral("The X server at %1 cannot be reached.").arg(shownName),
                           QStringLiteral("xcb connection error %1").arg(code));
    }

    std::unique_ptr<X11Connection> result(new X11Connection);
    result->connection_ = connection;
    result->displayName_ = shownName;

    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    if (screens.rem == 0) {
        return Error::make(Error::Code::unsupported,
                           QStringLiteral("The X server at %1 has no screen.").arg(shownName));
    }
    result->root_ = screens.data->root;
    result->rootWidth_ = screens.data->width_in_pixels;
    result->rootHeight_ = screens.data->height_in_pixels;
    result->rootDepth_ = screens.data->root_depth;
    result->rootVisual_ = screens.data->root_visual;

    // Every presence query first, then the answers: one round trip instead of six.
    xcb_prefetch_extension_data(connection, &xcb_shm_id);
    xcb_prefetch_extension_data(connection, &xcb_damage_id);
    xcb_prefetch_extension_data(connection, &xcb_composite_id);
    xcb_prefetch_extension_data(connection, &xcb_xfixes_id);
    xcb_prefetch_extension_data(connection, &xcb_randr_id);
    xcb_prefetch_extension_data(connection, &xcb_input_id);

    const auto* shm = present(connection, &xcb_shm_id);
    const auto* damage = present(connection, &xcb_damage_id);
    const auto* composite = present(connection, &xcb_composite_id);
    const auto* fixes = present(connection, &xcb_xfixes_id);
    const auto* randr = present(connection, &xcb_randr_id);
    const auto* input = present(connection, &xcb_input_id);

    // Each extension answers only to clients that stated the version they speak. A request of an extension the
    // server lacks would close the connection, so only present ones are asked.
    std::uint32_t found = 0;
    if (shm) {
        const auto cookie = xcb_shm_query_version(connection);
        if (X11Reply<xcb_shm_query_version_reply_t>(xcb_shm_query_version_reply(connection, cookie, nullptr))) {
            found |= std::uint32_t(X11Extension::sharedMemory);
        }
    }
    if (damage) {
        const auto cookie = xcb_damage_query_version(connection, 1, 1);
        if (X11Reply<xcb_damage_query_version_reply_t>(xcb_damage_query_version_reply(connection, cookie, nullptr))) {
            found |= std::uint32_t(X11Extension::damage);
            result->damageFirstEvent_ = damage->first_event;
        }
    }
    if (composite) {
        const X11Reply<xcb_composite_query_version_reply_t> reply(
            xcb_composite_query_version_reply(connection, xcb_composite_query_version(connection, 0, 4), nullptr));
        // Window pixmaps need 0.2.
        if (reply && (reply->major_version > 0 || reply->minor_version >= 2)) {
            found |= std::uint32_t(X11Extension::composite);
        }
    }
    if (fixes) {
        const X11Reply<xcb_xfixes_query_version_reply_t> reply(
            xcb_xfixes_query_version_reply(connection, xcb_xfixes_query_version(connection, 5, 0), nullptr));
        // Cursor names need 2.0.
        if (reply && reply->major_version >= 2) {
            found |= std::uint32_t(X11Extension::fixes);
            result->fixesFirstEvent_ = fixes->first_event;
        }
    }
    if (randr) {
        const X11Reply<xcb_randr_query_version_reply_t> reply(
            xcb_randr_query_version_reply(connection, xcb_randr_query_version(connection, 1, 5), nullptr));
        // Outputs and CRTCs need 1.2.
        if (reply && (reply->major_version > 1 || reply->minor_version >= 2)) {
            found |= std::uint32_t(X11Extension::randr);
            result->randrFirstEvent_ = randr->first_event;
        }
    }
    if (input) {
        const X11Reply<xcb_input_xi_query_version_reply_t> reply(
            xcb_input_xi_query_version_reply(connection, xcb_input_xi_query_version(connection, 2, 2), nullptr));
        // Raw events on the root for every client need 2.1; servers offer 2.2 or later since 2012.
        if (reply && (reply->major_version > 2 || (reply->major_version == 2 && reply->minor_version >= 1))) {
            found |= std::uint32_t(X11Extension::input2);
            result->inputOpcode_ = input->major_opcode;
        }
    }
    result->extensions_ = found;
    return result;
}

X11Connection::~X11Connection()
{
    if (connection_) {
        xcb_disconnect(connection_);
    }
}

bool X11Connection::has(X11Extension extension) const
{
    return (extensions_ & std::uint32_t(extension)) != 0;
}

Result<void> X11Connection::require(std::initializer_list<X11Extension> extensions, const QString& purpose) const
{
    QStringList missing;
    for (const ExtensionName& entry : kExtensionNames) {
        if (std::find(extensions.begin(), extensions.end(), entry.extension) != extensions.end() &&
            !has(entry.extension)) {
            missing << QString::fromLatin1(entry.name);
        }
    }
    if (missing.isEmpty()) {
        return {};
    }
    return Error::make(Error::Code::unsupported, QStringLiteral("The X server at %1 lacks %2, which %3 needs.")
                                                     .arg(displayName_, joinedNames(missing), purpose));
}

std::uint32_t X11Connection::atom(const char* name)
{
    const std::scoped_lock lock(atomMutex_);
    const auto known = atoms_.find(name);
    if (known != atoms_.end()) {
        return known->second;
    }
    const X11Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, std::uint16_t(std::strlen(name)), name), nullptr));
    const std::uint32_t value = reply ? reply->atom : 0;
    atoms_.emplace(name, value);
    return value;
}

bool X11Connection::isAlive() const
{
    return xcb_connection_has_error(connection_) == 0;
}

} // namespace vorlen
