/*
 * Supplies the identifiers, titles, headings and built-in keys of the system-wide commands from a
 * constant table. A getter finds its command's row through globalRowOf and converts the stored
 * text, while the lookup by identifier and the list of cases walk the same rows. Lists that
 * callers share are created once, on first use, and handed out by reference. Rows have to stand in
 * the order of the enumeration, which is checked during the build.
 */
#include "Core/Input/GlobalCommand.h"

#include "Core/Input/CommandTable.h"

#include <array>

namespace vorlen {

namespace {

// Plain pointers and integers keep the table constexpr, which the checks below rely on.
struct GlobalRow {
    GlobalCommand::Case command;
    // Without the "global." that shortcut files put in front; code that reads such a file has to
    // strip it before calling fromRawValue.
    const char* rawValue;
    const char* title;
    // Must be 0 to 5, as section() uses it unchecked as a list position.
    int section; // index into kGlobalSections
    // Text form; empty for none. Super (the stored ctrl) is left to the desktop: GNOME, KDE and Xfce take it.
    const char* defaultCombo;
};

// The position is what rows store, so a reordering here has to be carried into their section
// numbers.
constexpr std::array<const char*, 6> kGlobalSections{
    "Panel", "Recording", "Start Recording", "Record with Picker", "Screenshot", "Tools",
};

using G = GlobalCommand;

// Titles are worded to be read under their heading: "System Audio" belongs to "Start Recording"
// and says little alone. An empty last field means that the command starts without a key.
constexpr std::array kGlobalRows = std::to_array<GlobalRow>({
    {G::openMainPanel, "openMainPanel", "Open Main Panel", 0, ""},
    {G::showRecordingToolbar, "showRecordingToolbar", "Show Recording Toolbar", 0, "opt+cmd+return"},
    {G::stopRecording, "stopRecording", "Stop Recording", 1, ""},
    {G::pauseResume, "pauseResume", "Pause / Resume", 1, ""},
    {G::flagMistake, "flagMistake", "Flag a Mistake", 1, "opt+cmd+m"},
    {G::recordSystemAudio, "recordSystemAudio", "System Audio", 2, ""},
    {G::recordCurrentScreen, "recordCurrentScreen", "Current Screen", 2, ""},
    {G::recordTopmostWindow, "recordTopmostWindow", "Topmost Window", 2, ""},
    {G::recordSelectArea, "recordSelectArea", "Select Area", 2, ""},
    {G::pickerDisplay, "pickerDisplay", "Record Display", 3, "shift+opt+cmd+3"},
    {G::pickerWindow, "pickerWindow", "Record Window", 3, "shift+opt+cmd+4"},
    {G::pickerArea, "pickerArea", "Record Area", 3, "shift+opt+cmd+5"},
    {G::captureDisplay, "captureDisplay", "Capture Display", 4, ""},
    {G::captureWindow, "captureWindow", "Capture Window", 4, ""},
    {G::captureArea, "captureArea", "Capture Area", 4, ""},
    {G::captureAreaWithControls, "captureAreaWithControls", "Area with Controls", 4, ""},
    {G::scrollCapture, "scrollCapture", "Scroll Capture", 4, ""},
    {G::captureText, "captureText", "Capture Text", 4, ""},
    {G::pinLastScreenshot, "pinLastScreenshot", "Pin Last Screenshot", 4, ""},
    {G::toggleMagnifier, "toggleMagnifier", "Toggle Screen Magnifier", 5, ""},
    {G::toggleTeleprompter, "toggleTeleprompter", "Toggle Teleprompter", 5, "opt+cmd+."},
});

// The array takes its size from the rows, so this figure is what catches a row that was left out
// or added twice.
static_assert(kGlobalRows.size() == 21);
// Catches swapped rows, which the count cannot see and which would bind a hot key to the wrong
// command's data.
static_assert(CommandTable::rowsFollowEnumeration(kGlobalRows));

// Returns a reference into the constant table, valid for the whole run.
const GlobalRow& globalRowOf(GlobalCommand command)
{
    return CommandTable::rowOf(kGlobalRows, command);
}

} // namespace

// Nothing is a normal result here, since the text can come from a file that names an unknown
// command.
std::optional<GlobalCommand> GlobalCommand::fromRawValue(QStringView rawValue)
{
    return CommandTable::fromRawValue<GlobalCommand>(kGlobalRows, rawValue);
}

const std::vector<GlobalCommand>& GlobalCommand::allCases()
{
    // Built by the first caller under the language's guarantee of a single initialisation; later
    // calls only return the reference.
    static const std::vector<GlobalCommand> cases = CommandTable::allCases<GlobalCommand>(kGlobalRows);
    return cases;
}

const QStringList& GlobalCommand::sections()
{
    static const QStringList names = CommandTable::texts(kGlobalSections);
    return names;
}

QString GlobalCommand::rawValue() const
{
    return QString::fromLatin1(globalRowOf(*this).rawValue);
}

QString GlobalCommand::title() const
{
    return QString::fromUtf8(globalRowOf(*this).title);
}

QString GlobalCommand::section() const
{
    // For flagMistake the row holds 1, which gives "Recording".
    return sections().at(globalRowOf(*this).section);
}

std::optional<KeyCombo> GlobalCommand::defaultCombo() const
{
    // "opt+cmd+m" becomes the key "m" with 0x80000 | 0x100000 = 0x180000. The empty text yields
    // nothing, so commands without a built-in key need no special case here.
    return KeyCombo::fromStorage(QString::fromLatin1(globalRowOf(*this).defaultCombo));
}

} // namespace vorlen
