/*
 * Builds each pop-up as a flat list of entries in display order, using small makers for items,
 * separators, headers and notes. Check marks come from comparing the stored ID or source with an
 * item's value, and that value is what a choice hands back. The system-audio menu takes two steps:
 * systemAudioCandidates filters, sorts and cuts the applications, and systemAudioMenu turns the
 * result into items. For phones, deviceMenu picks windows through isMirrorWindow, and deviceTarget
 * or simulatorTarget describes the chosen source for capture.
 */
#include "Services/Recorder/ToolbarMenus.h"

#include <QFileInfo>

#include <algorithm>

namespace vorlen::ToolbarMenus {
namespace {

Entry menuItem(QString title, bool checked, QString value)
{
    return Entry{Entry::Kind::item, std::move(title), checked, true, QString(), std::move(value)};
}

Entry menuSeparator()
{
    return Entry{Entry::Kind::separator, QString(), false, false, QString(), QString()};
}

Entry menuHeader(QString title)
{
    // Headers, like notes and separators, are disabled and carry an empty value, so only items
    // stand for a choice.
    return Entry{Entry::Kind::header, std::move(title), false, false, QString(), QString()};
}

Entry menuNote(QString title)
{
    return Entry{Entry::Kind::note, std::move(title), false, false, QString(), QString()};
}

// Unicode scalar values of the canonically composed text.
std::vector<char32_t> menuSortKey(const std::optional<QString>& name)
{
    // Composing first makes an accented letter sort the same whether it is stored as one code
    // point or as letter plus accent. Whole code points are compared because UTF-16 units would
    // put characters above U+FFFF before some below it. Case counts: "Zoom" (Z is 90) comes before
    // "audacity" (a is 97).
    const QList<uint> scalars = name.value_or(QString()).normalized(QString::NormalizationForm_C).toUcs4();
    return std::vector<char32_t>(scalars.begin(), scalars.end());
}

} // namespace

std::vector<Entry> cameraMenu(const QString& storedID, const std::vector<Device>& cameras, bool previewOn)
{
    // An empty stored ID checks this first item. When the stored camera is not in the list, no
    // camera item is checked, which shows that the choice is currently absent.
    std::vector<Entry> entries{menuItem(QStringLiteral("No camera"), storedID.isEmpty(), QString()), menuSeparator()};
    for (const Device& camera : cameras) {
        entries.push_back(menuItem(camera.name, camera.uniqueID == storedID, camera.uniqueID));
    }
    entries.push_back(menuSeparator());
    // This check mark follows previewOn alone, independent of which camera is chosen.
    entries.push_back(menuItem(QStringLiteral("Show Camera Preview"), previewOn, kPreviewToggle));
    return entries;
}

std::vector<Entry> microphoneMenu(const QString& storedID, const std::vector<Device>& microphones)
{
    std::vector<Entry> entries{
        menuItem(QStringLiteral("No microphone"), storedID.isEmpty(), QString()), menuSeparator(),
        menuItem(QStringLiteral("Default"), storedID == QStringLiteral("default"), QStringLiteral("default"))};
    for (const Device& microphone : microphones) {
        entries.push_back(menuItem(microphone.name, microphone.uniqueID == storedID, microphone.uniqueID));
    }
    return entries;
}

std::vector<RunningApplication> systemAudioCandidates(const std::vector<RunningApplication>& applications,
                                                      const QString& ownBundleID)
{
    // Sorted through pointers: the applications themselves are copied once, in their final order.
    std::vector<const RunningApplication*> order;
    for (const RunningApplication& app : applications) {
        // An application without an identifier is dropped, as its menu item would have no value to
        // store. An empty ownBundleID excludes nothing.
        if (app.isRegular && app.bundleID && (ownBundleID.isEmpty() || *app.bundleID != ownBundleID)) {
            order.push_back(&app);
        }
    }
    // The pointers refer into `applications`, which stays unchanged for the whole call. The stable
    // sort is what keeps equal names in their incoming order.
    std::stable_sort(order.begin(), order.end(), [](const RunningApplication* a, const RunningApplication* b) {
        return menuSortKey(a->name) < menuSortKey(b->name);
    });
    std::vector<RunningApplication> kept;
    // The cut comes after the sort, so the 20 kept are the first by name and not the first the
    // desktop listed.
    for (std::size_t i = 0; i < order.size() && i < 20; ++i) {
        kept.push_back(*order[i]);
    }
    return kept;
}

std::vector<Entry> systemAudioMenu(const QString& source, const std::vector<RunningApplication>& candidates)
{
    std::vector<Entry> entries{
        menuItem(QStringLiteral("All apps"), source == QStringLiteral("all"), QStringLiteral("all")),
        menuItem(QStringLiteral("No system audio"), source == QStringLiteral("none"), QStringLiteral("none"))};
    // Returns early so that the separator and header never stand above an empty section.
    if (candidates.empty()) {
        return entries;
    }
    entries.push_back(menuSeparator());
    entries.push_back(menuHeader(QStringLiteral("Only this app")));
    for (const RunningApplication& app : candidates) {
        // Candidates from systemAudioCandidates have an identifier; the fallback to an empty one
        // covers lists built another way.
        const QString id = app.bundleID.value_or(QString());
        Entry item = menuItem(app.name.value_or(id), id == source, id);
        item.iconName = app.iconName.value_or(QString());
        entries.push_back(item);
    }
    return entries;
}

bool isMirrorWindow(const WindowInfo& window)
{
    // Only the owner is lowercased, so "Scrcpy" matches as well, and "qemu-system-x86_64" matches
    // by its prefix. The title test stays case-sensitive.
    const QString owner = window.ownerName.toLower();
    return owner == QStringLiteral("scrcpy") || owner == QStringLiteral("emulator") ||
           owner.startsWith(QStringLiteral("qemu-system")) ||
           window.title.startsWith(QStringLiteral("Android Emulator"));
}

std::vector<Entry> deviceMenu(const std::vector<Device>& devices, const std::vector<WindowInfo>& windows)
{
    std::vector<Entry> entries;
    if (!devices.empty()) {
        entries.push_back(menuHeader(QStringLiteral("Devices")));
        for (const Device& device : devices) {
            // Device and mirror items are never checked, since this menu is given no stored choice
            // to compare with.
            Entry entry = menuItem(device.name, false, device.uniqueID);
            entry.symbol = QStringLiteral("iphone");
            entries.push_back(entry);
        }
        entries.push_back(menuSeparator());
    }
    // A phone's screen reaches this desktop as a window: a mirror over USB or an emulator.
    entries.push_back(menuHeader(QStringLiteral("Phone mirrors & emulators")));
    bool anyMirror = false;
    for (const WindowInfo& window : windows) {
        if (!isMirrorWindow(window)) {
            continue;
        }
        anyMirror = true;
        // The window's number travels as decimal text, so ID 42 becomes "42" and has to be parsed
        // back to find the window.
        Entry entry = menuItem(window.title.isEmpty() ? QStringLiteral("Phone") : window.title, false,
                               QString::number(window.id));
        entry.symbol = QStringLiteral("iphone.gen3");
        entries.push_back(entry);
    }
    // Keeps the header from standing alone when no window passed the test.
    if (!anyMirror) {
        entries.push_back(menuNote(QStringLiteral("Mirror a phone with scrcpy or start an Android emulator")));
    }
    return entries;
}

CaptureTarget deviceTarget(const Device& device, std::uint32_t mainDisplayID)
{
    // The kind and device ID identify the source. The window ID and rectangle are cleared because
    // neither applies to a device, and the main display fills the display field.
    CaptureTarget target;
    target.kind = CaptureTarget::Kind::device;
    target.displayID = mainDisplayID;
    target.windowID = 0;
    target.rect = QRectF();
    target.name = device.name;
    target.deviceID = device.uniqueID;
    return target;
}

CaptureTarget simulatorTarget(const WindowInfo& window, const std::vector<DisplayInfo>& displays,
                              std::uint32_t mainDisplayID)
{
    // The general window target supplies every field; only the name is replaced, with the same
    // "Phone" fallback as the menu item, so both show one name.
    CaptureTarget target = CaptureTarget::window(window, displays, mainDisplayID);
    target.name = window.title.isEmpty() ? QStringLiteral("Phone") : window.title;
    return target;
}

std::vector<Entry> folderMenu(const std::vector<QString>& projectBundles, bool offersLibraryAndQuit)
{
    std::vector<Entry> entries{
        menuItem(QStringLiteral("Open Projects Folder"), false, QStringLiteral("projectsFolder")),
        menuItem(QStringLiteral("Open…"), false, QStringLiteral("open"))};
    if (!projectBundles.empty()) {
        entries.push_back(menuSeparator());
        entries.push_back(menuHeader(QStringLiteral("Recent Projects")));
        // The order is taken as given: with 25 projects the first 10 are listed, so the caller
        // must pass the newest first.
        const std::size_t count = std::min<std::size_t>(projectBundles.size(), 10);
        for (std::size_t i = 0; i < count; ++i) {
            // Only the last suffix is removed, so a bundle "Demo.v2.ext" is titled "Demo.v2",
            // while the value keeps the full path needed to open it.
            entries.push_back(menuItem(QFileInfo(projectBundles[i]).completeBaseName(), false, projectBundles[i]));
        }
    }
    if (offersLibraryAndQuit) {
        entries.push_back(menuSeparator());
        entries.push_back(menuItem(QStringLiteral("Show Library"), false, QStringLiteral("library")));
        entries.push_back(menuItem(QStringLiteral("Quit Vorlen"), false, QStringLiteral("quit")));
    }
    return entries;
}

} // namespace vorlen::ToolbarMenus
