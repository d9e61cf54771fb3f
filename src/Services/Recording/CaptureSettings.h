#pragma once

#include "Core/Input/KeyCombo.h"
#include "Services/Recording/CaptureFilters.h"
#include "Services/Recording/TakeSaver.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace vorlen {

// What the input recording of a take is told by the user's settings.
struct EventSettings {
    // The held modifier that marks a manual zoom (KeyEvent masks); absent: no zoom holds.
    std::optional<std::uint64_t> zoomFlag;
    bool recordKeys = true;
    bool maskPasswordFields = true;
    // Off: a key typed without Ctrl, Alt or Super is stored as "•" with no key code and no modifiers.
    bool recordTypedText = false;
    // The combinations of the application's own global hot keys: pressing one is no keystroke of the take.
    std::vector<KeyCombo> hotKeys;

    bool operator==(const EventSettings&) const = default;
};

// Every preference a take reads, resolved once where the recorder starts a take and handed down by value, so the
// recording code never reaches into the preference store and a take keeps the settings it began with. The
// defaults are the preferences' own.
// Thread: a plain value.
struct CaptureSettings {
    // "export.folder" expanded: where takes are saved and their work folders live.
    QString projectsFolder;

    // The take's options ("recording.*"); RecordingOptions::fromSettings applies them.
    QString codec = QStringLiteral("h264");
    std::int64_t frameRate = 60;
    QString systemAudioSource = QStringLiteral("all");
    QString microphoneID = QStringLiteral("default");
    bool micStereo = false;
    QString cameraID;
    QString cameraResolution = QStringLiteral("auto");
    std::int64_t cameraFrameRate = 30;
    bool includeMenuBar = true;
    bool hideSelf = true;
    bool newClipOnResume = true;
    bool matchRefreshRate = true;

    CaptureFilters::ExclusionSettings exclusions;
    EventSettings events;
    // What saving reads; its projectsFolder is the one above.
    TakeSaver::Settings saving;

    // The preferences now; the only place the recording code reads them.
    static CaptureSettings read();
};

} // namespace vorlen
