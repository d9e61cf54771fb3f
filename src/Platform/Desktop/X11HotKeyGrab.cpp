#include "Platform/Desktop/X11HotKeyGrab.h"

#include "Platform/Capture/X11Reply.h"

#include <QMetaObject>
#include <QSocketNotifier>
#include <QStringList>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <utility>

namespace vorlen {

namespace {

constexpr std::uint32_t kNumLockKeysym = 0xff7f;
constexpr std::uint8_t kBadAccessError = 10;
// The eight core modifiers; a press's state also carries the mouse buttons above them.
constexpr std::uint16_t kCoreModifierBits = 0xff;

QString xcbErrorName(std::uint8_t code)
{
    switch (code) {
    case kBadAccessError:
        return QStringLiteral("BadAccess");
    case 2:
        return QStringLiteral("BadValue");
    case 3:
        return QStringLiteral("BadWindow");
    default:
        return QStringLiteral("X error %1").arg(code);
    }
}

} // namespace

struct X11HotKeyGrab::KeySymbols {
    xcb_key_symbols_t* table = nullptr;
    ~KeySymbols()
    {
        if (table) {
            xcb_key_symbols_free(table);
        }
    }
};

Result<std::unique_ptr<X11HotKeyGrab>> X11HotKeyGrab::open(const QString& displayName)
{
    const QByteArray name = displayName.toLocal8Bit();
    const QString shownName = displayName.isEmpty() ? qEnvironmentVariable("DISPLAY") : displayName;
    xcb_connection_t* connection = xcb_connect(name.isEmpty() ? nullptr : name.constData(), nullptr);
    if (!connection || xcb_connection_has_error(connection)) {
        const int code = connection ? xcb_connection_has_error(connection) : 0;
        if (connection) {
            xcb_disconnect(connection);
        }
        return Error::make(
            Error::Code::unsupported,
            shownName.isEmpty()
                ? QStringLiteral("No X display is set (DISPLAY is empty); global hot keys need X11.")
                : QStringLiteral("The X server at %1 cannot be reached for global hot keys.").arg(shownName),
            QStringLiteral("xcb connection error %1").arg(code));
    }

    std::unique_ptr<X11HotKeyGrab> grab(new X11HotKeyGrab);
    grab->connection_ = connection;
    grab->displayName_ = shownName;
    for (xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection)); screens.rem > 0;
         xcb_screen_next(&screens)) {
        grab->roots_.push_back(screens.data->root);
    }
    grab->symbols_ = std::make_unique<KeySymbols>();
    grab->symbols_->table = xcb_key_symbols_alloc(connection);
    grab->numLockMask_ = grab->findNumLockMask();
    grab->notifier_ = new QSocketNotifier(xcb_get_file_descriptor(connection), QSocketNotifier::Read, grab.get());
    QObject::connect(grab->notifier_, &QSocketNotifier::activated, grab.get(), &X11HotKeyGrab::readEvents);
    return grab;
}

X11HotKeyGrab::~X11HotKeyGrab()
{
    releaseAll();
    symbols_.reset();
    xcb_disconnect(connection_);
}

std::vector<X11HotKeyGrab::Outcome> X11HotKeyGrab::grab(const std::vector<HotKey>& hotKeys)
{
    hotKeys_ = hotKeys;
    outcomes_ = grabAll(lockStates());
    // The round trips may have queued events that the socket will not announce again.
    QMetaObject::invokeMethod(this, &X11HotKeyGrab::readEvents, Qt::QueuedConnection);
    return outcomes_;
}

std::vector<X11HotKeyGrab::Outcome> X11HotKeyGrab::grabAll(const std::vector<std::uint16_t>& heldLockStates)
{
    // The new grabs are made before the old ones are released, and a combination held before and after is never
    // released: a grab the server already holds for this client is replaced in place. Releasing first left every
    // hot key without a grab for a few round trips, and a keyboard announces a new mapping (a switch to another
    // keyboard, xdotool's virtual one included) right before its first key arrives: that press went elsewhere.
    const std::vector<Grab> held = std::exchange(grabs_, {});
    std::vector<Outcome> outcomes;
    outcomes.reserve(hotKeys_.size());
    for (const HotKey& hotKey : hotKeys_) {
        outcomes.push_back(grabOne(hotKey));
    }
    const std::vector<std::uint16_t> locks = lockStates();
    const auto isStillHeld = [&](std::uint8_t keycode, std::uint16_t state) {
        return std::any_of(grabs_.begin(), grabs_.end(), [&](const Grab& grab) {
            return grab.keycode == keycode && std::any_of(locks.begin(), locks.end(), [&](std::uint16_t lock) {
                       return (grab.modifiers | lock) == state;
                   });
        });
    };
    for (const std::uint32_t root : roots_) {
        for (const Grab& old : held) {
            for (const std::uint16_t lock : heldLockStates) {
                const auto state = static_cast<std::uint16_t>(old.modifiers | lock);
                if (!isStillHeld(old.keycode, state)) {
                    xcb_ungrab_key(connection_, old.keycode, root, state);
                }
            }
        }
    }
    xcb_flush(connection_);
    return outcomes;
}

X11HotKeyGrab::Outcome X11HotKeyGrab::grabOne(const HotKey& hotKey)
{
    Outcome outcome{hotKey.id, Status::registered, {}, 0, {}};
    if (xcb_connection_has_error(connection_)) {
        outcome.status = Status::refused;
        outcome.detail = QStringLiteral("the connection to the X server at %1 is closed").arg(displayName_);
        return outcome;
    }
    const std::vector<std::uint8_t> keycodes = keycodesOf(hotKey.keysym);
    if (keycodes.empty()) {
        outcome.status = Status::noKey;
        return outcome;
    }
    for (const Grab& held : grabs_) {
        if (held.modifiers == hotKey.modifiers &&
            std::find(keycodes.begin(), keycodes.end(), held.keycode) != keycodes.end()) {
            outcome.status = Status::duplicate;
            outcome.duplicateOf = held.id;
            return outcome;
        }
    }

    struct Request {
        xcb_void_cookie_t cookie;
        std::uint16_t state;
    };
    std::vector<Request> requests;
    for (const std::uint32_t root : roots_) {
        for (const std::uint8_t keycode : keycodes) {
            for (const std::uint16_t lock : lockStates()) {
                const auto state = static_cast<std::uint16_t>(hotKey.modifiers | lock);
                requests.push_back({xcb_grab_key_checked(connection_, 1, root, state, keycode, XCB_GRAB_MODE_ASYNC,
                                                         XCB_GRAB_MODE_ASYNC),
                                    state});
            }
        }
    }
    bool accessDenied = false;
    QStringList errors;
    for (const Request& request : requests) {
        const X11Reply<xcb_generic_error_t> error(xcb_request_check(connection_, request.cookie));
        if (!error) {
            continue;
        }
        accessDenied = accessDenied || error->error_code == kBadAccessError;
        if (std::find(outcome.failedStates.begin(), outcome.failedStates.end(), request.state) ==
            outcome.failedStates.end()) {
            outcome.failedStates.push_back(request.state);
        }
        const QString name = xcbErrorName(error->error_code);
        if (!errors.contains(name)) {
            errors.push_back(name);
        }
    }
    if (xcb_connection_has_error(connection_)) {
        outcome.status = Status::refused;
        outcome.detail = QStringLiteral("the connection to the X server at %1 broke").arg(displayName_);
        return outcome;
    }
    if (!outcome.failedStates.empty()) {
        // Whole or not at all: a hot key that works only while Num Lock is on would puzzle more than one that is
        // reported as taken.
        for (const std::uint32_t root : roots_) {
            for (const std::uint8_t keycode : keycodes) {
                for (const std::uint16_t lock : lockStates()) {
                    xcb_ungrab_key(connection_, keycode, root, hotKey.modifiers | lock);
                }
            }
        }
        outcome.status = accessDenied ? Status::taken : Status::refused;
        outcome.detail = errors.join(QStringLiteral(", "));
        return outcome;
    }
    for (const std::uint8_t keycode : keycodes) {
        grabs_.push_back({hotKey.id, keycode, hotKey.modifiers});
    }
    return outcome;
}

void X11HotKeyGrab::releaseAll()
{
    if (grabs_.empty()) {
        return;
    }
    for (const std::uint32_t root : roots_) {
        for (const Grab& held : grabs_) {
            for (const std::uint16_t lock : lockStates()) {
                xcb_ungrab_key(connection_, held.keycode, root, held.modifiers | lock);
            }
        }
    }
    grabs_.clear();
    xcb_flush(connection_);
}

std::vector<std::uint8_t> X11HotKeyGrab::keycodesOf(std::uint32_t keysym) const
{
    std::vector<std::uint8_t> keycodes;
    if (keysym == 0) {
        return keycodes;
    }
    const X11Reply<xcb_keycode_t> found(xcb_key_symbols_get_keycode(symbols_->table, keysym));
    for (const xcb_keycode_t* keycode = found.get(); keycode && *keycode != XCB_NO_SYMBOL; ++keycode) {
        if (std::find(keycodes.begin(), keycodes.end(), *keycode) == keycodes.end()) {
            keycodes.push_back(*keycode);
        }
    }
    return keycodes;
}

std::uint16_t X11HotKeyGrab::findNumLockMask() const
{
    const std::vector<std::uint8_t> numLockKeys = keycodesOf(kNumLockKeysym);
    const X11Reply<xcb_get_modifier_mapping_reply_t> mapping(
        xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), nullptr));
    if (mapping && !numLockKeys.empty()) {
        const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(mapping.get());
        const int perModifier = mapping->keycodes_per_modifier;
        for (int modifier = 0; modifier < 8; ++modifier) {
            for (int slot = 0; slot < perModifier; ++slot) {
                const xcb_keycode_t keycode = keycodes[modifier * perModifier + slot];
                if (keycode != 0 && std::find(numLockKeys.begin(), numLockKeys.end(), keycode) != numLockKeys.end()) {
                    return static_cast<std::uint16_t>(1 << modifier);
                }
            }
        }
    }
    // Not on any modifier: then it sets none, and grabbing Mod2 as well costs nothing.
    return mod2Mask;
}

std::vector<std::uint16_t> X11HotKeyGrab::lockStates() const
{
    return {0, lockMask, numLockMask_, static_cast<std::uint16_t>(lockMask | numLockMask_)};
}

void X11HotKeyGrab::readEvents()
{
    bool mappingChanged = false;
    while (const X11Reply<xcb_generic_event_t> event{xcb_poll_for_event(connection_)}) {
        switch (event->response_type & 0x7f) {
        case XCB_KEY_PRESS: {
            const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event.get());
            // A key held down repeats as a release and a press with one time stamp (the core protocol has no
            // repeat flag); only the first press counts.
            const bool isRepeat = press->detail == lastRelease_.keycode && press->time == lastRelease_.time;
            if (!isRepeat) {
                keyPressed(press->detail, press->state);
            }
            break;
        }
        case XCB_KEY_RELEASE: {
            const auto* release = reinterpret_cast<const xcb_key_release_event_t*>(event.get());
            lastRelease_ = {release->detail, release->time};
            break;
        }
        case XCB_MAPPING_NOTIFY: {
            auto* mapping = reinterpret_cast<xcb_mapping_notify_event_t*>(event.get());
            if (mapping->request == XCB_MAPPING_KEYBOARD || mapping->request == XCB_MAPPING_MODIFIER) {
                xcb_refresh_keyboard_mapping(symbols_->table, mapping);
                mappingChanged = true;
            }
            break;
        }
        default:
            break;
        }
    }
    if (xcb_connection_has_error(connection_)) {
        notifier_->setEnabled(false);
        return;
    }
    if (mappingChanged) {
        // Released under the old Num Lock modifier, grabbed again under the new one.
        const std::vector<std::uint16_t> heldLockStates = lockStates();
        numLockMask_ = findNumLockMask();
        outcomes_ = grabAll(heldLockStates);
        // Grabbing again took round trips; anything they queued is read on the next turn of the loop.
        QMetaObject::invokeMethod(this, &X11HotKeyGrab::readEvents, Qt::QueuedConnection);
        Q_EMIT regrabbed();
    }
}

void X11HotKeyGrab::keyPressed(std::uint8_t keycode, std::uint16_t state)
{
    const auto held = static_cast<std::uint16_t>(state & kCoreModifierBits & ~(lockMask | numLockMask_));
    const auto found = std::find_if(grabs_.begin(), grabs_.end(), [&](const Grab& grab) {
        return grab.keycode == keycode && grab.modifiers == held;
    });
    if (found != grabs_.end()) {
        Q_EMIT pressed(found->id);
    }
}

} // namespace vorlen
