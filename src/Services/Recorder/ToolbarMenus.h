#pragma once

#include "Services/Recorder/ToolbarModel.h"
#include "Services/Recording/CaptureContent.h"
#include "Services/Recording/CaptureTarget.h"

#include <QString>

#include <cstdint>
#include <vector>

// The toolbar's pop-up menus as data: titles, check marks, enabled states and the value each choice stores or
// opens. The menu view builds its items from these and runs the choice; nothing here reads the desktop.
// Thread: any (pure functions).
namespace vorlen::ToolbarMenus {

struct Entry {
    enum class Kind { item, separator, header, note };

    Kind kind = Kind::item;
    QString title;
    bool checked = false;
    bool enabled = true;
    // The symbol name shown before the title, if any.
    QString symbol;
    // What choosing the item means: the device ID, source, project path or choice name it stands for.
    QString value;
    // Without a symbol, the name of an icon of the desktop's icon theme shown before the title, if any.
    QString iconName;

    bool operator==(const Entry&) const = default;
};

// A camera or microphone the desktop lists.
struct Device {
    QString uniqueID;
    QString name;

    bool operator==(const Device&) const = default;
};

// The value of the camera menu's preview toggle and of "No camera" / "No microphone" (the empty ID).
inline const QString kPreviewToggle = QStringLiteral("preview");

// "No camera" (value ""), a separator, one item per camera, a separator, "Show Camera Preview" (value
// kPreviewToggle). An item is checked when its ID is the stored one.
std::vector<Entry> cameraMenu(const QString& storedID, const std::vector<Device>& cameras, bool previewOn);

// "No microphone" (value ""), a separator, "Default" (value "default"), then one item per microphone.
std::vector<Entry> microphoneMenu(const QString& storedID, const std::vector<Device>& microphones);

// The applications the system-audio menu offers: regular ones with an identifier other than `ownBundleID`, sorted
// by name (plain code-point order of the normalised names, case-sensitive; no name sorts first; ties keep the
// desktop's order), the first 20.
std::vector<RunningApplication> systemAudioCandidates(const std::vector<RunningApplication>& applications,
                                                      const QString& ownBundleID);

// "All apps" ("all"), "No system audio" ("none"), then with candidates a separator, the header "Only this app"
// and one item per candidate titled with its name (its identifier when it has none), with its icon.
std::vector<Entry> systemAudioMenu(const QString& source, const std::vector<RunningApplication>& candidates);

// With devices, the header "Devices", one item per device (value its unique ID) and a separator; then the header
// "Phone mirrors & emulators" and one item per such window among `windows` (value its window ID), or a note on
// how to get one.
std::vector<Entry> deviceMenu(const std::vector<Device>& devices, const std::vector<WindowInfo>& windows);
// A window that shows a phone's screen: a scrcpy mirror or an Android emulator.
bool isMirrorWindow(const WindowInfo& window);

// The capture target of a device the device menu offers.
CaptureTarget deviceTarget(const Device& device, std::uint32_t mainDisplayID);
// The capture target of a mirror window: the window's target renamed after its title, or "Phone".
CaptureTarget simulatorTarget(const WindowInfo& window, const std::vector<DisplayInfo>& displays,
                              std::uint32_t mainDisplayID);

// "Open Projects Folder" (value "projectsFolder"), "Open…" (value "open"), then with projects a separator, the
// header "Recent Projects" and the first 10 of `projectBundles` (newest first; value the path, title the file
// name without its extension). With `offersLibraryAndQuit` (no tray icon leads to them) a separator, "Show Library"
// (value "library") and "Quit Vorlen" (value "quit") end it.
std::vector<Entry> folderMenu(const std::vector<QString>& projectBundles, bool offersLibraryAndQuit = false);

} // namespace vorlen::ToolbarMenus
