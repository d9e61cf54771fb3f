#pragma once

#include <QCoreApplication>
#include <QString>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

namespace vorlen::test {

// Another program on a test display, holding key grabs of its own or changing the keyboard mapping.
class OtherXClient {
public:
    explicit OtherXClient(const QString& display)
    {
        connection_ = xcb_connect(display.toLocal8Bit().constData(), nullptr);
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
    ~OtherXClient() { xcb_disconnect(connection_); }
    OtherXClient(const OtherXClient&) = delete;
    OtherXClient& operator=(const OtherXClient&) = delete;

    // The first key code that types `keysym` now; 0 when none does.
    std::uint8_t keycodeOf(std::uint32_t keysym) const
    {
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection_);
        xcb_keycode_t* found = xcb_key_symbols_get_keycode(symbols, keysym);
        const std::uint8_t keycode = found ? found[0] : 0;
        std::free(found);
        xcb_key_symbols_free(symbols);
        return keycode;
    }

    // Grabs `keysym` with exactly `state` (lock bits included) on the root window; false when the server refuses.
    bool grab(std::uint32_t keysym, std::uint16_t state)
    {
        xcb_generic_error_t* error =
            xcb_request_check(connection_, xcb_grab_key_checked(connection_, 1, root_, state, keycodeOf(keysym),
                                                                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        std::free(error);
        return error == nullptr;
    }

    // A key code no key symbol is on, from the top of the range; 0 when every one is used.
    std::uint8_t unusedKeycode() const
    {
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
            connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, static_cast<std::uint8_t>(count)),
            nullptr);
        const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping);
        const int perKeycode = mapping->keysyms_per_keycode;
        std::uint8_t unused = 0;
        for (int index = count - 1; index >= 0 && unused == 0; --index) {
            bool empty = true;
            for (int column = 0; column < perKeycode; ++column) {
                empty = empty && keysyms[index * perKeycode + column] == 0;
            }
            if (empty) {
                unused = static_cast<std::uint8_t>(setup->min_keycode + index);
            }
        }
        std::free(mapping);
        return unused;
    }

    // Puts `keysym` (0: nothing) on `keycode` in every column, as a layout switch or a remapping tool does.
    void mapKeycode(std::uint8_t keycode, std::uint32_t keysym)
    {
        const std::vector<xcb_keysym_t> keysyms(2, keysym);
        std::free(xcb_request_check(connection_,
                                    xcb_change_keyboard_mapping_checked(connection_, 1, keycode, 2, keysyms.data())));
    }

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
};

// Runs the Qt event loop until `condition` holds or `timeout` passes (a generous one: the machine may be busy).
inline bool processEventsUntil(const std::function<bool()>& condition,
                               std::chrono::milliseconds timeout = std::chrono::milliseconds(15000))
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace vorlen::test
