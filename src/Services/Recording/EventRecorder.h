#pragma once

#include "Base/Result.h"
#include "Core/Input/KeyCombo.h"
#include "Services/Recording/CaptureSettings.h"
#include "Services/Recording/EventNormalizer.h"

#include <QRectF>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vorlen {

class InputSource;
class SecureFieldProbe;
struct InputEvent;

struct EventRecorderOptions {
    // The captured area at the start, global points (origin bottom left of the primary screen, y up).
    QRectF rect;
    // The current captured area when it can move (a window's frame); absent keeps the last one.
    std::function<std::optional<QRectF>()> rectProvider;
    // The primary screen's height in points, to turn the input source's top-down positions into global points.
    double primaryHeight = 0;
    // The held modifier that marks a manual zoom (KeyEvent masks); absent: no zoom holds.
    std::optional<std::uint64_t> zoomFlag;
    bool recordKeys = true;
    bool maskPasswordFields = true;
    // Off: a key typed without Ctrl, Alt or Super is stored as "•" with no key code and no modifiers.
    bool recordTypedText = false;
    // The application's own global hot keys: a press of one, with the modifier presses that led to it and the
    // releases that follow, is not stored.
    std::vector<KeyCombo> hotKeys;

    // The zoom key, keystrokes, password masks, typed text and hot keys as the user's settings say.
    static EventRecorderOptions fromSettings(QRectF rect, std::function<std::optional<QRectF>()> rectProvider,
                                             double primaryHeight, const EventSettings& settings);
};

// Collects the input of one take, raw, on the host clock and in global points: the pointer 60 times a second with
// its shape and the captured area, every click, every key (as the stored format codes it), holds of the zoom
// modifier, and sightings of a focused password field.
//
// Presses of the application's own hot keys are the person working the recorder, not the take's typing: they are
// dropped together with their modifiers' presses and releases.
//
// Keys are held back until the password-field poll has looked on both sides of them: a key is kept only when
// neither the poll before it nor the one after it saw a password field, so nothing typed into one is stored even
// when the focus moved in or out between two polls. Modifier changes are always kept.
//
// Thread: start, stop and events from the owner's thread. Samples are taken on a thread of its own
// ("vorlen-events"), the password-field poll on another ("vorlen-secure"), events arrive on the input source's.
// The input source and the probe are borrowed and must outlive the recorder.
class EventRecorder {
public:
    using Options = EventRecorderOptions;

    // `probe` may be null (no accessibility interface): no password fields are seen then.
    EventRecorder(InputSource& input, SecureFieldProbe* probe, Options options);
    // Stops.
    ~EventRecorder();
    EventRecorder(const EventRecorder&) = delete;
    EventRecorder& operator=(const EventRecorder&) = delete;

    // Starts sampling, events and the poll. Fails when the input source cannot start; pointer samples then
    // still run. Call once.
    [[nodiscard]] Result<void> start();
    // Stops everything and closes an open zoom hold; the lists stay readable. Idempotent.
    void stop();

    // What was collected so far; complete after stop().
    EventNormalizer::RawEvents events() const;
    // What was collected since the last call (since the start for the first), handed over: events() no longer holds
    // it. Keys still waiting for the password-field poll, and presses of a hot key's modifiers that no key has
    // followed yet, come with a later call.
    EventNormalizer::RawEvents takeEvents();

    // The stored modifier flag of a modifier key's stored code; absent for other codes.
    static std::optional<std::uint64_t> flagForModifierKeyCode(std::int64_t keyCode);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace vorlen
