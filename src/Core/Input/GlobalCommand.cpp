#include "Core/Input/GlobalCommand.h"

#include "Core/Input/CommandTable.h"

#include <array>

namespace vorlen {

namespace {

struct Row {
    GlobalCommand::Case command;
    const char* rawValue;
    const char* title;
    int section;              // index into kSections
    const char* defaultCombo; // text form; empty for none
};

constexpr std::array<const char*, 6> kSections{
    "Panel", "Recording", "Start Recording", "Record with Picker", "Screenshot", "Tools",
};

using C = GlobalCommand;

constexpr std::array kRows = std::to_array<Row>({
    {C::openMainPanel, "openMainPanel", "Open Main Panel", 0, ""},
    {C::showRecordingToolbar, "showRecordingToolbar", "Show Recording Toolbar", 0, "ctrl+cmd+return"},
    {C::stopRecording, "stopRecording", "Stop Recording", 1, ""},
    {C::pauseResume, "pauseResume", "Pause / Resume", 1, ""},
    {C::flagMistake, "flagMistake", "Flag a Mistake", 1, "ctrl+opt+m"},
    {C::recordSystemAudio, "recordSystemAudio", "System Audio", 2, ""},
    {C::recordCurrentScreen, "recordCurrentScreen", "Current Screen", 2, ""},
    {C::recordTopmostWindow, "recordTopmostWindow", "Topmost Window", 2, ""},
    {C::recordSelectArea, "recordSelectArea", "Select Area", 2, ""},
    {C::pickerDisplay, "pickerDisplay", "Record Display", 3, "ctrl+opt+cmd+3"},
    {C::pickerWindow, "pickerWindow", "Record Window", 3, "ctrl+opt+cmd+4"},
    {C::pickerArea, "pickerArea", "Record Area", 3, "ctrl+opt+cmd+5"},
    {C::captureDisplay, "captureDisplay", "Capture Display", 4, ""},
    {C::captureWindow, "captureWindow", "Capture Window", 4, ""},
    {C::captureArea, "captureArea", "Capture Area", 4, ""},
    {C::captureAreaWithControls, "captureAreaWithControls", "Area with Controls", 4, ""},
    {C::scrollCapture, "scrollCapture", "Scroll Capture", 4, ""},
    {C::captureText, "captureText", "Capture Text", 4, ""},
    {C::pinLastScreenshot, "pinLastScreenshot", "Pin Last Screenshot", 4, ""},
    {C::toggleMagnifier, "toggleMagnifier", "Toggle Screen Magnifier", 5, ""},
    {C::toggleTeleprompter, "toggleTeleprompter", "Toggle Teleprompter", 5, "opt+cmd+."},
});

static_assert(kRows.size() == 21);
static_assert(CommandTable::rowsFollowEnumeration(kRows));

const Row& rowOf(GlobalCommand command)
{
    return CommandTable::rowOf(kRows, command);
}

} // namespace

std::optional<GlobalCommand> GlobalCommand::fromRawValue(QStringView rawValue)
{
    return CommandTable::fromRawValue<GlobalCommand>(kRows, rawValue);
}

const std::vector<GlobalCommand>& GlobalCommand::allCases()
{
    static const std::vector<GlobalCommand> cases = CommandTable::allCases<GlobalCommand>(kRows);
    return cases;
}

const QStringList& GlobalCommand::sections()
{
    static const QStringList names = CommandTable::texts(kSections);
    return names;
}

QString GlobalCommand::rawValue() const
{
    return QString::fromLatin1(rowOf(*this).rawValue);
}

QString GlobalCommand::title() const
{
    return QString::fromUtf8(rowOf(*this).title);
}

QString GlobalCommand::section() const
{
    return sections().at(rowOf(*this).section);
}

std::optional<KeyCombo> GlobalCommand::defaultCombo() const
{
    return KeyCombo::fromStorage(QString::fromLatin1(rowOf(*this).defaultCombo));
}

} // namespace vorlen
