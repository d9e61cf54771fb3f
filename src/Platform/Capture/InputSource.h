#pragma once

#include "Base/Result.h"

#include <QPoint>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace vorlen {

// One global mouse-button or key event, whichever application has the focus.
struct InputEvent {
    enum class Kind { buttonDown, buttonUp, keyDown, keyUp };

    Kind kind = Kind::buttonDown;
    double hostTime = 0; // CLOCK_MONOTONIC seconds of the event
    // Buttons: 1 left, 2 middle, 3 right, 8 and up extra buttons; wheel steps are no events here.
    int button = 0;
    // Keys: the X key code (evdev code + 8), the characters the key gives without modifiers (empty for keys
    // that type none), whether it is the automatic repeat of a held key, and whether it is a modifier key.
    std::uint32_t x11Keycode = 0;
    // The X keysym the key gives without modifiers (0 when unknown): what a hot-key grab names.
    std::uint32_t keysym = 0;
    QString characters;
    bool isRepeat = false;
    bool isModifierKey = false;
    // The core modifier state (ShiftMask 1, LockMask 2, ControlMask 4, Mod1Mask 8 ... Mod5Mask 128) once the
    // event has happened: a press of Shift already holds ShiftMask.
    std::uint16_t x11State = 0;
    // The pointer when the event arrived, in the X screen's pixels (origin top left).
    QPoint position;
};

// The pointer and the modifiers held right now.
struct PointerState {
    QPoint position; // X screen pixels, origin top left
    std::uint16_t x11State = 0;
};

// Global input: every click and key of the session (not only of our windows), the pointer and its shape.
// Implementations: X11 (XInput 2 raw events, XFixes) now, a Wayland one later; tests use a fake.
// Thread: start and stop from the owner's thread; events arrive on the source's own thread; pointer() and
// cursorShape() from any one thread at a time, also while events flow.
class InputSource {
public:
    using EventHandler = std::function<void(const InputEvent& event)>;

    virtual ~InputSource() = default;

    // Starts delivering events to `onEvent`. `withKeys` false: no key events at all (the user turned keystroke
    // recording off). Fails when the server lacks what is needed, naming it. Call once.
    [[nodiscard]] virtual Result<void> start(EventHandler onEvent, bool withKeys) = 0;
    // Returns after the last handler call has returned. Idempotent.
    virtual void stop() = 0;

    // Absent when the server does not answer.
    virtual std::optional<PointerState> pointer() = 0;
    // The shape of the pointer on screen as one of the recorder's names ("arrow", "ibeam", "pointer",
    // "crosshair", "openHand", "closedHand", "resizeLeftRight", "resizeUpDown", "notAllowed", "ibeamVertical");
    // absent for any other pointer.
    virtual std::optional<QString> cursorShape() = 0;
};

} // namespace vorlen
