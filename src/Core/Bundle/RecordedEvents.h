#pragma once

#include "Base/Coding.h"
#include "Base/Result.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// The input a take recorded beside its screen movie (the pointer, mouse buttons and keyboard), stored in the
// bundle as events.json. Every time `t` is a second of recording time: the screen movie's clock, 0 at its first
// frame, pauses not counted; timeline edits never move these events.
// Positions are fractions of the captured area, origin top left, y downward, not clamped.
// Thread: plain values; use on any thread.
namespace vorlen {

// One pointer position.
struct CursorSample {
    // The pointer shapes a recorder names; any other shape is stored as an absent `shape`.
    static constexpr std::array<const char*, 10> shapeNames{
        "arrow",      "ibeam",           "pointer",      "crosshair",  "openHand",
        "closedHand", "resizeLeftRight", "resizeUpDown", "notAllowed", "ibeamVertical",
    };

    double t = 0;
    double x = 0;
    double y = 0;
    std::optional<QString> shape;

    bool operator==(const CursorSample&) const = default;

    JSONValue toJSON() const;
    // "shape" may be missing or null; every other key is required.
    static CursorSample fromJSON(const DecodeNode& node);
};

// One mouse button press or release.
struct ClickEvent {
    double t = 0;
    double x = 0;
    double y = 0;
    std::int64_t button = 0; // 0 left (primary), 1 right, 2 any other
    bool isDown = true;      // false for a release

    bool operator==(const ClickEvent&) const = default;

    JSONValue toJSON() const;
    // Strict: every key required, also those with an in-memory default.
    static ClickEvent fromJSON(const DecodeNode& node);
};

// One key press, release or modifier change. Key codes and modifier bits are the stored format's own (the
// virtual key codes and event flags of the platform the format was made on); recorders translate to them.
struct KeyEvent {
    static constexpr std::uint64_t shiftMask = 0x20000;
    static constexpr std::uint64_t controlMask = 0x40000;
    static constexpr std::uint64_t optionMask = 0x80000;
    static constexpr std::uint64_t commandMask = 0x100000;
    // The function (fn) key; only modifierHolds reads it.
    static constexpr std::uint64_t functionMask = 0x800000;
    // Key codes of the modifier keys, both ends included: right command, command, shift, caps lock, option,
    // control, right shift, right option, right control, function.
    static constexpr std::int64_t firstModifierKeyCode = 54;
    static constexpr std::int64_t lastModifierKeyCode = 63;

    double t = 0;
    std::int64_t keyCode = 0;
    // The key's text with no modifier but shift applied; empty for a modifier key.
    QString characters;
    // Modifier bits held after the event; the low 16 bits are clear.
    std::uint64_t modifiers = 0;
    // Ordinary key: true on press, false on release. Modifier key: true while that modifier is now held.
    bool isDown = true;

    bool operator==(const KeyEvent&) const = default;

    // The held modifiers as shortcuts show them (KeyCombo::display: "Ctrl", "Alt", "Shift", "Super"), then
    // displayName(), joined by "+": command-shift-a reads "Ctrl+Shift+A".
    QString label() const;
    // True for keys shown by a word (Enter, Space, PgUp …) rather than a character or an arrow.
    static bool isNamedKey(std::int64_t keyCode);
    // True when control, option or command is held; shift alone does not count.
    bool hasCommandLikeModifier() const;
    bool isModifierKey() const { return keyCode >= firstModifierKeyCode && keyCode <= lastModifierKeyCode; }

    // Fixed names for return, tab, space, delete, escape, the navigation and arrow keys ("Enter", "Space", "PgUp",
    // "Backspace", "←" ...); any other key shows `characters` without leading and trailing control and format
    // characters, in upper case, or "#" and the key code when nothing is left.
    static QString displayName(std::int64_t keyCode, const QString& characters);

    JSONValue toJSON() const;
    // Strict: every key required; "modifiers" must be a non-negative integer.
    static KeyEvent fromJSON(const DecodeNode& node);
};

// A closed range of recording seconds, lower <= upper.
struct RecordingSecondsRange {
    double lower = 0;
    double upper = 0;
    bool operator==(const RecordingSecondsRange&) const = default;
};

// Bounds on reading events, which are outside input. The defaults are generous: a day of recording, more than a
// day of pointer samples at 60 per second.
struct EventsReadLimits {
    static constexpr double kDefaultMaxRecordingSeconds = 24.0 * 60 * 60;

    qint64 maxFileBytes = qint64(1) << 30;
    std::size_t maxEntriesPerList = 8'000'000;
    double maxRecordingSeconds = kDefaultMaxRecordingSeconds;
};

// The events of one take: three lists, each in time order.
//
// Reading is strict (a single missing or mistyped value fails the whole file) and bounded by EventsReadLimits:
// a larger file fails; entries whose time is not within [0, maxRecordingSeconds] are dropped; each list keeps at
// most maxEntriesPerList entries (the first ones in file order); each list is then stable-sorted by time, so
// equal times keep their recorded order.
struct RecordingEvents {
    // Times past this are not recording times (the default read limit).
    static constexpr double kMaxRecordingSeconds = EventsReadLimits::kDefaultMaxRecordingSeconds;

    std::vector<CursorSample> cursor;
    std::vector<ClickEvent> clicks;
    std::vector<KeyEvent> keys;

    bool operator==(const RecordingEvents&) const = default;

    // The events in the file at `path`, or three empty lists when the file is missing, unreadable, too large or
    // does not decode. Never fails; memory stays within a small multiple of the file's size.
    static RecordingEvents load(const QString& path);
    // Like load(), but says why: Error::Code::notFound or io for the file (its path in the message), decoding for
    // the content (the key path, e.g. "clicks[3].isDown", or the byte offset of bad JSON).
    [[nodiscard]] static Result<RecordingEvents> read(const QString& path, const EventsReadLimits& limits = {});
    // Decodes the bytes of an events file.
    [[nodiscard]] static Result<RecordingEvents> decode(const QByteArray& utf8, const EventsReadLimits& limits = {});

    // Compact JSON with keys in declared order ("cursor", "clicks", "keys"; "t", "x", "y", "shape" ...), "shape"
    // left out when absent. Fails with Error::Code::encoding, naming the path, on a NaN or infinite number.
    [[nodiscard]] Result<QByteArray> encode() const;
    // Writes encode() to `path` atomically (a temporary file in the same folder replaces the target); on any
    // failure the previous file stays as it was. Blocks on disk.
    [[nodiscard]] Result<void> save(const QString& path) const;

    // The stretches during which a modifier was held, each from `minimumSeconds` after it went down to its
    // release. `key` picks the bit: "control", "command" or "fn", anything else (exact text) the option bit.
    // Only modifier-key events count, tested on the bit, so tapping shift while option is held keeps the hold;
    // a hold shorter than the minimum, or still open after the last event, yields nothing. The result is in time
    // order, without overlaps. `events` need not be sorted (a stable sort by time is applied).
    static std::vector<RecordingSecondsRange> modifierHolds(const std::vector<KeyEvent>& events, const QString& key,
                                                            double minimumSeconds);

    // A recorder's rounding of t, x and y: four decimals, halves away from zero.
    static double roundedToFourDecimals(double value);

    JSONValue toJSON() const;
    // Strict, like decode(), with the default limits on times and counts.
    static RecordingEvents fromJSON(const DecodeNode& node);
};

} // namespace vorlen
