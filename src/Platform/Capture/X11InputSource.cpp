#include "Platform/Capture/X11InputSource.h"

#include "Platform/Capture/CursorShapes.h"
#include "Platform/Capture/X11Connection.h"
#include "Platform/Capture/X11Reply.h"
#include "Platform/Process/HostClock.h"
#include "Platform/Process/ThreadName.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xfixes.h>
#include <xcb/xinput.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace vorlen {

namespace {

// The X server stamps events with its own millisecond clock, which Xorg and Xvfb take from CLOCK_MONOTONIC. A
// stamp within a few seconds before now is taken as such; anything else (another clock) falls back to now.
double hostTimeOfServerTime(std::uint32_t serverMilliseconds)
{
    const double now = hostTimeNow();
    const auto nowMilliseconds = std::uint32_t(std::int64_t(now * 1000.0));
    const std::uint32_t age = nowMilliseconds - serverMilliseconds;
    return age < 5000 ? now - age / 1000.0 : now;
}

// The text a keysym types, for the keys that type one.
QString charactersOfKeysym(xcb_keysym_t keysym)
{
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) {
        return QString(QChar(char16_t(keysym)));
    }
    if (keysym >= 0x01000100 && keysym <= 0x0110FFFF) {
        const char32_t codePoint = keysym - 0x01000000;
        return QString::fromUcs4(&codePoint, 1);
    }
    return {};
}

struct EventFd {
    int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    ~EventFd()
    {
        if (fd >= 0) {
            close(fd);
        }
    }
};

// What the X server gives a glyph cursor of the core cursor font: the mask glyph's box (it covers the picture's),
// the hot spot at the glyph's origin, moved inside the box when the glyph starts right of its origin.
CursorSignature glyphCursorSignature(const xcb_charinfo_t& box)
{
    const int left = box.left_side_bearing;
    const int width = left > 0 ? box.right_side_bearing : box.right_side_bearing - left;
    return CursorSignature::of(left > 0 ? 0 : -left, box.ascent, width, box.ascent + box.descent);
}

// The signatures of the shapes the core cursor font draws, leaving out those that another of its cursors shares
// (the font's cursors come in few sizes): such a signature cannot tell the shape.
std::vector<std::pair<CursorSignature, QString>> cursorFontSignatures(xcb_connection_t* c)
{
    std::vector<std::pair<CursorSignature, QString>> known;
    const xcb_font_t font = xcb_generate_id(c);
    if (const X11Reply<xcb_generic_error_t> error(xcb_request_check(c, xcb_open_font_checked(c, font, 6, "cursor")));
        error) {
        return known;
    }
    const X11Reply<xcb_query_font_reply_t> reply(xcb_query_font_reply(c, xcb_query_font(c, font), nullptr));
    xcb_close_font(c, font);
    if (!reply) {
        return known;
    }
    const xcb_charinfo_t* infos = xcb_query_font_char_infos(reply.get());
    const int count = xcb_query_font_char_infos_length(reply.get());
    // The cursor font is a single row of glyph pairs, picture then mask: glyph n is entry n − min_char_or_byte2.
    const int first = reply->min_char_or_byte2;
    const auto signatureOf = [&](int glyph) -> std::optional<CursorSignature> {
        const int mask = glyph + 1 - first;
        if (glyph - first < 0 || mask >= count) {
            return std::nullopt;
        }
        return glyphCursorSignature(infos[mask]);
    };
    std::vector<CursorSignature> all;
    for (int glyph = first + (first % 2); glyph + 1 - first < count; glyph += 2) {
        if (const std::optional<CursorSignature> signature = signatureOf(glyph)) {
            all.push_back(*signature);
        }
    }
    for (const CursorFontShape& entry : cursorFontShapes()) {
        const std::optional<CursorSignature> signature = signatureOf(entry.glyph);
        if (signature && std::count(all.begin(), all.end(), *signature) == 1) {
            known.emplace_back(*signature, QString::fromLatin1(entry.shape));
        }
    }
    return known;
}

struct KeySymbolsDeleter {
    void operator()(xcb_key_symbols_t* symbols) const noexcept { xcb_key_symbols_free(symbols); }
};

} // namespace

struct X11InputSource::Reader {
    std::unique_ptr<X11Connection> events;  // the reader thread's own
    std::unique_ptr<X11Connection> queries; // pointer() and cursorShape()
    std::unique_ptr<xcb_key_symbols_t, KeySymbolsDeleter> symbols;
    EventHandler onEvent;
    // Modifier index (0 Shift ... 7 Mod5) of each key code that is a modifier; -1 for the others.
    std::array<int, 256> modifierOfKey{};
    std::array<int, 8> heldPerModifier{};
    std::set<std::uint32_t> keysDown;
    EventFd wake;
    std::thread thread;
    std::atomic<bool> stopping{false};
    bool isStopped = false;
    std::mutex queryMutex;
    // Guarded by queryMutex: the core font cursors' signatures, made at the first unnamed cursor.
    std::optional<std::vector<std::pair<CursorSignature, QString>>> fontSignatures;

    void readModifierMap();
    void run();
    void handle(const xcb_ge_generic_event_t& event);
    std::uint16_t modifierState() const;
    QPoint pointerPosition();
};

void X11InputSource::Reader::readModifierMap()
{
    modifierOfKey.fill(-1);
    xcb_connection_t* c = events->get();
    const X11Reply<xcb_get_modifier_mapping_reply_t> map(
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
    if (!map) {
        return;
    }
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(map.get());
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < map->keycodes_per_modifier; ++i) {
            const xcb_keycode_t code = codes[modifier * map->keycodes_per_modifier + i];
            if (code != 0) {
                modifierOfKey[code] = modifier;
            }
        }
    }
}

std::uint16_t X11InputSource::Reader::modifierState() const
{
    std::uint16_t state = 0;
    for (int modifier = 0; modifier < 8; ++modifier) {
        // Caps Lock is a toggle, not a held key.
        if (modifier != 1 && heldPerModifier[modifier] > 0) {
            state |= std::uint16_t(1u << modifier);
        }
    }
    return state;
}

QPoint X11InputSource::Reader::pointerPosition()
{
    xcb_connection_t* c = events->get();
    const X11Reply<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, events->root()), nullptr));
    return reply ? QPoint(reply->root_x, reply->root_y) : QPoint();
}

void X11InputSource::Reader::handle(const xcb_ge_generic_event_t& event)
{
    InputEvent input;
    switch (event.event_type) {
    case XCB_INPUT_RAW_BUTTON_PRESS:
    case XCB_INPUT_RAW_BUTTON_RELEASE: {
        const auto& raw = reinterpret_cast<const xcb_input_raw_button_press_event_t&>(event);
        // Buttons 4 to 7 are the wheel's steps.
        if (raw.detail == 0 || (raw.detail >= 4 && raw.detail <= 7)) {
            return;
        }
        input.kind =
            event.event_type == XCB_INPUT_RAW_BUTTON_PRESS ? InputEvent::Kind::buttonDown : InputEvent::Kind::buttonUp;
        input.button = int(raw.detail);
        input.hostTime = hostTimeOfServerTime(raw.time);
        break;
    }
    case XCB_INPUT_RAW_KEY_PRESS:
    case XCB_INPUT_RAW_KEY_RELEASE: {
        const auto& raw = reinterpret_cast<const xcb_input_raw_key_press_event_t&>(event);
        const bool isPress = event.event_type == XCB_INPUT_RAW_KEY_PRESS;
        const std::uint32_t code = raw.detail;
        input.kind = isPress ? InputEvent::Kind::keyDown : InputEvent::Kind::keyUp;
        input.x11Keycode = code;
        input.hostTime = hostTimeOfServerTime(raw.time);
        input.isRepeat = isPress && ((raw.flags & XCB_INPUT_KEY_EVENT_FLAGS_KEY_REPEAT) || keysDown.count(code) > 0);
        const int modifier = code < modifierOfKey.size() ? modifierOfKey[code] : -1;
        input.isModifierKey = modifier >= 0;
        if (isPress && !input.isRepeat) {
            keysDown.insert(code);
            if (modifier >= 0) {
                ++heldPerModifier[modifier];
            }
        } else if (!isPress && keysDown.erase(code) > 0 && modifier >= 0) {
            heldPerModifier[modifier] = std::max(0, heldPerModifier[modifier] - 1);
        }
        input.keysym = xcb_key_symbols_get_keysym(symbols.get(), xcb_keycode_t(code), 0);
        input.characters = charactersOfKeysym(input.keysym);
        break;
    }
    default:
        return;
    }
    input.x11State = modifierState();
    input.position = pointerPosition();
    onEvent(input);
}

void X11InputSource::Reader::run()
{
    nameCurrentThread("vorlen-x11-input");
    xcb_connection_t* c = events->get();
    pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {wake.fd, POLLIN, 0}};
    while (!stopping.load()) {
        while (X11Reply<xcb_generic_event_t> event{xcb_poll_for_event(c)}) {
            const std::uint8_t type = event->response_type & 0x7F;
            if (type == XCB_GE_GENERIC) {
                const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event.get());
                if (generic->extension == events->inputOpcode()) {
                    handle(*generic);
                }
            } else if (type == XCB_MAPPING_NOTIFY) {
                xcb_refresh_keyboard_mapping(symbols.get(), reinterpret_cast<xcb_mapping_notify_event_t*>(event.get()));
                readModifierMap();
            }
        }
        if (!events->isAlive()) {
            return;
        }
        poll(fds, 2, -1);
    }
}

X11InputSource::X11InputSource(QString displayName) : displayName_(std::move(displayName)) {}

X11InputSource::~X11InputSource()
{
    stop();
}

Result<void> X11InputSource::start(EventHandler onEvent, bool withKeys)
{
    Q_ASSERT(!reader_);
    auto events = X11Connection::open(displayName_);
    if (!events) {
        return events.error();
    }
    if (auto ready = (*events)->require({X11Extension::input2, X11Extension::fixes},
                                        QStringLiteral("recording clicks, keys and the pointer"));
        !ready) {
        return ready.error();
    }
    auto queries = X11Connection::open(displayName_);
    if (!queries) {
        return queries.error();
    }
    auto reader = std::make_unique<Reader>();
    reader->events = std::move(*events);
    reader->queries = std::move(*queries);
    reader->onEvent = std::move(onEvent);
    xcb_connection_t* c = reader->events->get();
    reader->symbols.reset(xcb_key_symbols_alloc(c));
    reader->readModifierMap();

    struct {
        xcb_input_event_mask_t head;
        std::uint32_t mask;
    } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
                XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE};
    if (withKeys) {
        selection.mask |= XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE;
    }
    const X11Reply<xcb_generic_error_t> error(
        xcb_request_check(c, xcb_input_xi_select_events_checked(c, reader->events->root(), 1, &selection.head)));
    if (error) {
        return Error::make(
            Error::Code::unsupported,
            QStringLiteral("The X server at %1 refused to report clicks and keys.").arg(reader->events->displayName()),
            QStringLiteral("XISelectEvents error %1").arg(error->error_code));
    }
    reader_ = std::move(reader);
    reader_->thread = std::thread([reader = reader_.get()] { reader->run(); });
    return {};
}

void X11InputSource::stop()
{
    if (!reader_ || reader_->isStopped) {
        return;
    }
    reader_->isStopped = true;
    reader_->stopping = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(reader_->wake.fd, &one, sizeof one);
    if (reader_->thread.joinable()) {
        reader_->thread.join();
    }
}

std::optional<PointerState> X11InputSource::pointer()
{
    if (!reader_) {
        return std::nullopt;
    }
    const std::scoped_lock lock(reader_->queryMutex);
    xcb_connection_t* c = reader_->queries->get();
    const X11Reply<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, reader_->queries->root()), nullptr));
    if (!reply) {
        return std::nullopt;
    }
    // The button bits above the modifiers are not modifiers.
    return PointerState{QPoint(reply->root_x, reply->root_y), std::uint16_t(reply->mask & 0xFF)};
}

std::optional<QString> X11InputSource::cursorShape()
{
    if (!reader_) {
        return std::nullopt;
    }
    const std::scoped_lock lock(reader_->queryMutex);
    xcb_connection_t* c = reader_->queries->get();
    const X11Reply<xcb_xfixes_get_cursor_image_and_name_reply_t> reply(
        xcb_xfixes_get_cursor_image_and_name_reply(c, xcb_xfixes_get_cursor_image_and_name(c), nullptr));
    if (!reply) {
        return std::nullopt;
    }
    const QString name = QString::fromLatin1(xcb_xfixes_get_cursor_image_and_name_name(reply.get()),
                                             xcb_xfixes_get_cursor_image_and_name_name_length(reply.get()));
    if (std::optional<QString> shape = cursorShapeForName(name)) {
        return shape;
    }
    // A cursor made from the core font carries no name unless its maker set one; its hot spot and size tell it.
    if (!reader_->fontSignatures) {
        reader_->fontSignatures = cursorFontSignatures(c);
    }
    return cursorShapeForSignature(CursorSignature::of(reply->xhot, reply->yhot, reply->width, reply->height),
                                   *reader_->fontSignatures);
}

} // namespace vorlen
