#pragma once

#include "Base/Result.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QSocketNotifier;
struct xcb_connection_t;

namespace vorlen {

// System-wide hot keys on an X server: passive key grabs on the root window of every screen, so a press reaches
// this object whichever application is in front.
//
// A hot key is a keysym with an exact set of core modifiers. It is grabbed on every key code that produces the
// keysym in the current keyboard mapping, each four times: as given, with Caps Lock, with Num Lock and with both,
// so that neither lock stops it. A hot key is registered whole or not at all: when the server refuses one of its
// grabs (another client holds that combination), the grabs it did get are released and its outcome says which
// states failed. When the keyboard mapping changes (another layout, a remapped key, Num Lock moved to another
// modifier) every hot key is grabbed again and regrabbed() fires.
//
// The grabs are made on a connection of this object's own: its errors, key presses and mapping notices come to
// this object alone, whatever platform Qt runs on. (Qt's own connection takes the keyboard extension's mapping
// events, after which the server no longer sends it the core mapping notice this object listens for.)
// Thread: main thread only; presses and mapping notices arrive through the Qt event loop.
class X11HotKeyGrab : public QObject {
    Q_OBJECT

public:
    // Core modifier masks of the X protocol.
    static constexpr std::uint16_t shiftMask = 1 << 0;
    static constexpr std::uint16_t lockMask = 1 << 1;
    static constexpr std::uint16_t controlMask = 1 << 2;
    static constexpr std::uint16_t mod1Mask = 1 << 3; // Alt
    static constexpr std::uint16_t mod2Mask = 1 << 4; // Num Lock, as a rule
    static constexpr std::uint16_t mod4Mask = 1 << 6; // Super

    struct HotKey {
        std::uint32_t id = 0;        // reported by pressed(); any value
        std::uint32_t keysym = 0;    // an X11 keysym, e.g. 0x6d for m
        std::uint16_t modifiers = 0; // the core modifiers held with it, e.g. controlMask | mod1Mask

        bool operator==(const HotKey&) const = default;
    };

    enum class Status {
        registered, // every grab made
        taken,      // another client holds the combination in at least one lock state
        noKey,      // no key of the current keyboard mapping produces the keysym
        duplicate,  // an earlier hot key of the same list already grabbed this key and modifiers
        refused,    // the server refused a grab for another reason, or the connection is gone; see `detail`
    };

    struct Outcome {
        std::uint32_t id = 0;
        Status status = Status::registered;
        // For taken and refused: the full modifier states (the hot key's modifiers with the lock bits) whose grab
        // failed, without repeats, in the order tried.
        std::vector<std::uint16_t> failedStates;
        // For duplicate: the id of the earlier hot key. For refused: the server's error, for the log.
        std::uint32_t duplicateOf = 0;
        QString detail;

        bool operator==(const Outcome&) const = default;
    };

    // Connects to `displayName` (":1"; empty: $DISPLAY). Fails when no X server answers there, naming the display.
    [[nodiscard]] static Result<std::unique_ptr<X11HotKeyGrab>> open(const QString& displayName = {});
    // Releases every grab and closes the connection.
    ~X11HotKeyGrab() override;
    X11HotKeyGrab(const X11HotKeyGrab&) = delete;
    X11HotKeyGrab& operator=(const X11HotKeyGrab&) = delete;

    // Grabs `hotKeys` in order, then releases every grab made before that none of them holds (one both hold stays
    // held throughout). Returns one outcome per hot key, in the same
    // order. Blocks for one round trip to the server per hot key. pressed() is never emitted from inside this call.
    std::vector<Outcome> grab(const std::vector<HotKey>& hotKeys);
    // The outcomes of the last grab(), or of the grabbing again after the last mapping change.
    const std::vector<Outcome>& outcomes() const { return outcomes_; }
    // ":1", as connected to.
    const QString& displayName() const { return displayName_; }

Q_SIGNALS:
    // A registered hot key was pressed: once per press, however long the key is held; the release is not reported.
    void pressed(std::uint32_t id);
    // The keyboard mapping changed and every hot key was grabbed again; outcomes() holds the new results.
    void regrabbed();

private:
    struct Grab {
        std::uint32_t id = 0;
        std::uint8_t keycode = 0;
        std::uint16_t modifiers = 0;
    };

    X11HotKeyGrab() = default;

    // Grabs hotKeys_ under the current lock states, then releases what was held under `heldLockStates` and is
    // no longer wanted.
    std::vector<Outcome> grabAll(const std::vector<std::uint16_t>& heldLockStates);
    Outcome grabOne(const HotKey& hotKey);
    void releaseAll();
    std::vector<std::uint8_t> keycodesOf(std::uint32_t keysym) const;
    std::uint16_t findNumLockMask() const;
    std::vector<std::uint16_t> lockStates() const;
    void readEvents();
    void keyPressed(std::uint8_t keycode, std::uint16_t state);

    xcb_connection_t* connection_ = nullptr;
    struct KeySymbols;
    std::unique_ptr<KeySymbols> symbols_;
    QString displayName_;
    std::vector<std::uint32_t> roots_;
    std::uint16_t numLockMask_ = mod2Mask;
    QSocketNotifier* notifier_ = nullptr;
    std::vector<HotKey> hotKeys_;
    std::vector<Outcome> outcomes_;
    // Every key code and modifier set held for a registered hot key (without the lock bits).
    std::vector<Grab> grabs_;
    struct KeyRelease {
        std::uint8_t keycode = 0;
        std::uint32_t time = 0;
    };
    // The last release of a grabbed key, to tell the server's repeats of a held key from new presses.
    KeyRelease lastRelease_;
};

} // namespace vorlen
