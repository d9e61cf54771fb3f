#pragma once

#include "Core/Input/KeyCombo.h"

#include <QHashFunctions>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace vorlen {

// One of the 21 commands registered as system-wide hot keys. The raw value (the case name) names the command in
// the preferences and in shortcut files, there behind "global."; it never changes. Converts to and from its Case,
// so it can be switched on and compared with the cases directly.
// Thread: a plain value.
class GlobalCommand {
public:
    // In enumeration order; each section's commands are contiguous.
    enum Case : std::uint8_t {
        // Panel
        openMainPanel,
        showRecordingToolbar,
        // Recording
        stopRecording,
        pauseResume,
        flagMistake,
        // Start Recording
        recordSystemAudio,
        recordCurrentScreen,
        recordTopmostWindow,
        recordSelectArea,
        // Record with Picker
        pickerDisplay,
        pickerWindow,
        pickerArea,
        // Screenshot
        captureDisplay,
        captureWindow,
        captureArea,
        captureAreaWithControls,
        scrollCapture,
        captureText,
        pinLastScreenshot,
        // Tools
        toggleMagnifier,
        toggleTeleprompter,
    };

    constexpr GlobalCommand(Case value) : value_(value) {}
    constexpr operator Case() const { return value_; }

    // The command whose raw value is exactly `rawValue` (case-sensitive), or nothing.
    static std::optional<GlobalCommand> fromRawValue(QStringView rawValue);
    // All 21 commands in enumeration order.
    static const std::vector<GlobalCommand>& allCases();
    // The six section headings in display order.
    static const QStringList& sections();

    QString rawValue() const;
    QString id() const { return rawValue(); }
    // Shown in the keyboard settings' global rows.
    QString title() const;
    // One of sections().
    QString section() const;
    // The built-in combination, or nothing.
    std::optional<KeyCombo> defaultCombo() const;

private:
    Case value_;
};

inline std::size_t qHash(GlobalCommand command, std::size_t seed = 0) noexcept
{
    return ::qHash(static_cast<uint>(static_cast<GlobalCommand::Case>(command)), seed);
}

} // namespace vorlen
