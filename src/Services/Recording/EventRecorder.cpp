#include "Services/Recording/EventRecorder.h"

#include "Core/Bundle/RecordedEvents.h"
#include "Core/Input/KeyMapping.h"
#include "Platform/Capture/InputSource.h"
#include "Platform/Capture/SecureFieldProbe.h"
#include "Platform/Process/HostClock.h"
#include "Platform/Process/ThreadName.h"
#include "Services/Recording/CaptureGeometry.h"

#include <QPointF>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace vorlen {

namespace {

constexpr double kSamplePeriod = 1.0 / 60.0;
// The captured area and the pointer shape are looked up at most this often.
constexpr double kLookupPeriod = 0.1;
constexpr double kSecurePollPeriod = 0.2;
// What a masked key shows instead of its characters.
const QString kTypingMark = QStringLiteral("\u2022");

QPointF globalPoint(const QPoint& point, double primaryHeight)
{
    return QPointF(point.x(), primaryHeight - point.y());
}

constexpr std::uint64_t kHotKeyModifierBits =
    KeyCombo::shift | KeyCombo::control | KeyCombo::option | KeyCombo::command;

// A hot key as its grab takes it: the keysym of the combination's key and exactly its modifiers.
struct RecorderHotKey {
    std::uint16_t keyCode = 0;
    std::uint32_t keysym = 0;
    std::uint64_t modifiers = 0;
};

std::vector<RecorderHotKey> recorderHotKeys(const std::vector<KeyCombo>& combos)
{
    std::vector<RecorderHotKey> presses;
    for (const KeyCombo& combo : combos) {
        if (const std::optional<std::uint32_t> code = combo.keyCode()) {
            const auto keyCode = static_cast<std::uint16_t>(*code);
            presses.push_back(
                {keyCode, KeyMapping::keysymForKeyCode(keyCode).value_or(0), combo.modifiers & kHotKeyModifierBits});
        }
    }
    return presses;
}

} // namespace

EventRecorderOptions EventRecorderOptions::fromSettings(QRectF rect,
                                                        std::function<std::optional<QRectF>()> rectProvider,
                                                        double primaryHeight, const EventSettings& settings)
{
    EventRecorderOptions options;
    options.rect = rect;
    options.rectProvider = std::move(rectProvider);
    options.primaryHeight = primaryHeight;
    options.zoomFlag = settings.zoomFlag;
    options.recordKeys = settings.recordKeys;
    options.maskPasswordFields = settings.maskPasswordFields;
    options.recordTypedText = settings.recordTypedText;
    options.hotKeys = settings.hotKeys;
    return options;
}

struct EventRecorder::State {
    InputSource& input;
    SecureFieldProbe* probe;
    Options options;

    std::thread sampler;
    std::thread securePoll;
    std::mutex wakeMutex;
    std::condition_variable wake;
    bool stopping = false; // guarded by wakeMutex
    bool isStarted = false;
    bool isStopped = false;
    bool holdsKeys = false; // keys wait for the password-field poll

    mutable std::mutex mutex;
    // Guarded by mutex:
    EventNormalizer::RawEvents events;
    QRectF rect;
    std::vector<EventNormalizer::RawKey> pendingKeys;
    bool lastPollSawSecure = false;
    std::optional<double> holdStart;
    // A hot key being pressed: the X key code of its key until that key is let go, and its modifiers, whose
    // releases are dropped until the next press of any key.
    std::optional<std::uint32_t> hotKeyHeld;
    std::uint64_t hotKeyModifiers = 0;
    // When the last key that is no modifier went down or up.
    double lastKeyTime = 0;
    // The input has stopped: no hot key can follow the modifiers pressed last.
    bool inputStopped = false;

    const std::vector<RecorderHotKey> hotKeys;

    State(InputSource& input, SecureFieldProbe* probe, Options options)
        : input(input), probe(probe), options(std::move(options)), rect(this->options.rect),
          hotKeys(recorderHotKeys(this->options.hotKeys))
    {
    }

    void sample();
    void pollSecureFields();
    // Keeps or drops the held keys typed before `pollStart`, given what the poll that started then saw.
    void settlePendingKeysLocked(double pollStart, bool sawSecure);
    void handle(const InputEvent& event);
    void handleKey(const InputEvent& event);
    const RecorderHotKey* hotKeyOf(const InputEvent& event, std::uint16_t keyCode) const;
    // Whether the key event belongs to a press of a hot key (and so is not stored).
    bool isHotKeyEventLocked(const InputEvent& event, const EventNormalizer::RawKey& key);
    // Whether `stored` is a press of one of the modifiers `flags` at or after `since`, the last key that is no
    // modifier: it belongs to a hot key if one follows.
    static bool isModifierPressSince(const EventNormalizer::RawKey& stored, std::uint64_t flags, double since);
    bool waitUntil(double hostTime);
};

bool EventRecorder::State::waitUntil(double hostTime)
{
    std::unique_lock lock(wakeMutex);
    const double delay = std::max(0.0, hostTime - hostTimeNow());
    wake.wait_for(lock, std::chrono::duration<double>(delay), [&] { return stopping; });
    return !stopping;
}

void EventRecorder::State::sample()
{
    nameCurrentThread("vorlen-events");
    double lastRectPoll = 0;
    double lastShapePoll = 0;
    std::optional<QString> shape;
    const double start = hostTimeNow();
    for (std::int64_t tick = 0;; ++tick) {
        const double now = hostTimeNow();
        if (options.rectProvider && now - lastRectPoll > kLookupPeriod) {
            lastRectPoll = now;
            if (const std::optional<QRectF> current = options.rectProvider()) {
                const std::scoped_lock lock(mutex);
                rect = *current;
            }
        }
        if (now - lastShapePoll > kLookupPeriod) {
            lastShapePoll = now;
            shape = input.cursorShape();
        }
        if (const std::optional<PointerState> pointer = input.pointer()) {
            const std::uint64_t held = KeyMapping::modifierBitsForX11State(pointer->x11State);
            const std::scoped_lock lock(mutex);
            events.cursor.push_back({now, globalPoint(pointer->position, options.primaryHeight), rect, shape});
            if (options.zoomFlag) {
                const bool isHeld = (held & *options.zoomFlag) != 0;
                if (isHeld && !holdStart) {
                    holdStart = now;
                } else if (!isHeld && holdStart) {
                    events.zoomHolds.emplace_back(*holdStart, now);
                    holdStart.reset();
                }
            }
        }
        // Absolute deadlines: a slow lookup delays one sample, not all that follow.
        double next = start + double(tick + 1) * kSamplePeriod;
        if (next < hostTimeNow()) {
            tick = std::int64_t((hostTimeNow() - start) / kSamplePeriod);
            next = start + double(tick + 1) * kSamplePeriod;
        }
        if (!waitUntil(next)) {
            return;
        }
    }
}

void EventRecorder::State::settlePendingKeysLocked(double pollStart, bool sawSecure)
{
    auto kept = pendingKeys.begin();
    for (auto key = pendingKeys.begin(); key != pendingKeys.end(); ++key) {
        if (key->t >= pollStart) {
            *kept++ = std::move(*key);
            continue;
        }
        const bool isModifierChange = key->characters.isEmpty() && flagForModifierKeyCode(key->keyCode).has_value();
        if (isModifierChange || (!lastPollSawSecure && !sawSecure)) {
            events.keys.push_back(std::move(*key));
        }
    }
    pendingKeys.erase(kept, pendingKeys.end());
}

void EventRecorder::State::pollSecureFields()
{
    nameCurrentThread("vorlen-secure");
    bool isLast = false;
    while (!isLast) {
        const double pollStart = hostTimeNow();
        const std::optional<QRect> field = probe->focusedSecureField();
        const double seen = hostTimeNow();
        {
            const std::scoped_lock lock(mutex);
            if (field) {
                events.secureFields.push_back(
                    {seen, CaptureGeometry::flippedRect(QRectF(*field), options.primaryHeight), rect});
            }
            settlePendingKeysLocked(pollStart, field.has_value());
            lastPollSawSecure = field.has_value();
        }
        // After the stop one more poll settles the keys typed since the last one.
        isLast = !waitUntil(pollStart + kSecurePollPeriod);
        if (isLast) {
            const double finalStart = hostTimeNow();
            const bool sawSecure = probe->focusedSecureField().has_value();
            const std::scoped_lock lock(mutex);
            settlePendingKeysLocked(finalStart + 1.0, sawSecure);
        }
    }
}

void EventRecorder::State::handle(const InputEvent& event)
{
    switch (event.kind) {
    case InputEvent::Kind::buttonDown:
    case InputEvent::Kind::buttonUp: {
        // Left 0, right 1, every other button 2.
        const std::int64_t button = event.button == 1 ? 0 : event.button == 3 ? 1 : 2;
        const std::scoped_lock lock(mutex);
        events.clicks.push_back({event.hostTime, globalPoint(event.position, options.primaryHeight), rect, button,
                                 event.kind == InputEvent::Kind::buttonDown});
        return;
    }
    case InputEvent::Kind::keyDown:
    case InputEvent::Kind::keyUp:
        handleKey(event);
        return;
    }
}

void EventRecorder::State::handleKey(const InputEvent& event)
{
    const bool isDown = event.kind == InputEvent::Kind::keyDown;
    if (isDown && event.isRepeat) {
        return;
    }
    const std::uint16_t keyCode =
        KeyMapping::keyCodeForX11Keycode(event.x11Keycode).value_or(KeyMapping::kUnknownKeyCode);
    const std::uint64_t modifiers = KeyMapping::modifierBitsForX11State(event.x11State) & 0xFFFF0000u;
    EventNormalizer::RawKey key{event.hostTime, keyCode, event.characters, modifiers, isDown};
    if (event.isModifierKey) {
        const std::optional<std::uint64_t> flag = flagForModifierKeyCode(keyCode);
        key.characters.clear();
        key.isDown = flag && (modifiers & *flag) != 0;
    } else if (!options.recordTypedText && !key.characters.isEmpty() &&
               (modifiers & (KeyEvent::commandMask | KeyEvent::controlMask | KeyEvent::optionMask)) == 0) {
        key = EventNormalizer::RawKey{event.hostTime, KeyMapping::kUnknownKeyCode, kTypingMark, 0, isDown};
    }
    const std::scoped_lock lock(mutex);
    if (isHotKeyEventLocked(event, key)) {
        return;
    }
    if (holdsKeys && !event.isModifierKey) {
        pendingKeys.push_back(std::move(key));
    } else {
        events.keys.push_back(std::move(key));
    }
}

const RecorderHotKey* EventRecorder::State::hotKeyOf(const InputEvent& event, std::uint16_t keyCode) const
{
    const std::uint64_t held = KeyMapping::modifierBitsForX11State(event.x11State) & kHotKeyModifierBits;
    for (const RecorderHotKey& hotKey : hotKeys) {
        // The grab names the key by its symbol; a source that does not know it names the key's place.
        const bool isKey =
            event.keysym != 0 && hotKey.keysym != 0 ? event.keysym == hotKey.keysym : keyCode == hotKey.keyCode;
        if (isKey && held == hotKey.modifiers) {
            return &hotKey;
        }
    }
    return nullptr;
}

bool EventRecorder::State::isHotKeyEventLocked(const InputEvent& event, const EventNormalizer::RawKey& key)
{
    const bool isDown = event.kind == InputEvent::Kind::keyDown;
    if (event.isModifierKey) {
        const std::optional<std::uint64_t> flag = flagForModifierKeyCode(key.keyCode);
        if (isDown) {
            hotKeyModifiers = 0;
            return false;
        }
        return flag && (hotKeyModifiers & *flag) != 0;
    }
    const double keyTime = std::exchange(lastKeyTime, event.hostTime);
    if (!isDown) {
        if (hotKeyHeld == event.x11Keycode) {
            hotKeyHeld.reset();
            return true;
        }
        return false;
    }
    const std::uint16_t keyCode =
        KeyMapping::keyCodeForX11Keycode(event.x11Keycode).value_or(KeyMapping::kUnknownKeyCode);
    const RecorderHotKey* hotKey = hotKeyOf(event, keyCode);
    if (hotKey == nullptr) {
        hotKeyModifiers = 0;
        return false;
    }
    // The presses of its modifiers since the last key are part of the hot key. Keys held for the password-field
    // poll join the list later, so the list is not in time order.
    std::erase_if(events.keys, [&](const EventNormalizer::RawKey& stored) {
        return isModifierPressSince(stored, hotKey->modifiers, keyTime);
    });
    hotKeyHeld = event.x11Keycode;
    hotKeyModifiers = hotKey->modifiers;
    return true;
}

bool EventRecorder::State::isModifierPressSince(const EventNormalizer::RawKey& stored, std::uint64_t flags,
                                                double since)
{
    const std::optional<std::uint64_t> flag = flagForModifierKeyCode(stored.keyCode);
    return stored.isDown && stored.characters.isEmpty() && flag && (flags & *flag) != 0 && stored.t >= since;
}

EventRecorder::EventRecorder(InputSource& input, SecureFieldProbe* probe, Options options)
    : state_(std::make_unique<State>(input, probe, std::move(options)))
{
}

EventRecorder::~EventRecorder()
{
    stop();
}

Result<void> EventRecorder::start()
{
    Q_ASSERT(!state_->isStarted);
    state_->isStarted = true;
    State& state = *state_;
    const bool polls = state.options.maskPasswordFields && state.probe && state.probe->isAvailable();
    state.holdsKeys = polls && state.options.recordKeys;
    const Result<void> started =
        state.input.start([&state](const InputEvent& event) { state.handle(event); }, state.options.recordKeys);
    state.sampler = std::thread([&state] { state.sample(); });
    if (polls) {
        state.securePoll = std::thread([&state] { state.pollSecureFields(); });
    }
    return started;
}

void EventRecorder::stop()
{
    State& state = *state_;
    if (!state.isStarted || state.isStopped) {
        return;
    }
    state.isStopped = true;
    state.input.stop();
    {
        const std::scoped_lock lock(state.mutex);
        state.inputStopped = true;
    }
    {
        const std::scoped_lock lock(state.wakeMutex);
        state.stopping = true;
    }
    state.wake.notify_all();
    if (state.sampler.joinable()) {
        state.sampler.join();
    }
    if (state.securePoll.joinable()) {
        state.securePoll.join();
    }
    const std::scoped_lock lock(state.mutex);
    if (state.holdStart) {
        state.events.zoomHolds.emplace_back(*state.holdStart, hostTimeNow());
        state.holdStart.reset();
    }
}

EventNormalizer::RawEvents EventRecorder::events() const
{
    const std::scoped_lock lock(state_->mutex);
    return state_->events;
}

EventNormalizer::RawEvents EventRecorder::takeEvents()
{
    State& state = *state_;
    const std::scoped_lock lock(state.mutex);
    EventNormalizer::RawEvents taken = std::exchange(state.events, {});
    if (state.inputStopped) {
        return taken;
    }
    // Modifier presses since the last key stay until the next key says whether they were a hot key's, which is
    // dropped from the list; handed over, they would be kept.
    std::uint64_t hotKeyFlags = 0;
    for (const RecorderHotKey& hotKey : state.hotKeys) {
        hotKeyFlags |= hotKey.modifiers;
    }
    const auto held = std::stable_partition(taken.keys.begin(), taken.keys.end(), [&](const auto& key) {
        return !State::isModifierPressSince(key, hotKeyFlags, state.lastKeyTime);
    });
    state.events.keys.assign(std::make_move_iterator(held), std::make_move_iterator(taken.keys.end()));
    taken.keys.erase(held, taken.keys.end());
    return taken;
}

std::optional<std::uint64_t> EventRecorder::flagForModifierKeyCode(std::int64_t keyCode)
{
    switch (keyCode) {
    case 54:
    case 55:
        return KeyEvent::commandMask;
    case 56:
    case 60:
        return KeyEvent::shiftMask;
    case 57:
        return std::uint64_t(0x10000); // caps lock
    case 58:
    case 61:
        return KeyEvent::optionMask;
    case 59:
    case 62:
        return KeyEvent::controlMask;
    case 63:
        return KeyEvent::functionMask;
    default:
        return std::nullopt;
    }
}

} // namespace vorlen
