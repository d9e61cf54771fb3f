#pragma once

#include "Base/JSONValue.h"
#include "Services/Recording/CaptureTarget.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace vorlen {

struct CaptureSettings;

// Whether the user lets this program use the microphone and the camera. The desktop grants both unless a sandbox
// or portal says otherwise; the options leave out a device that is not granted.
struct CaptureAccess {
    bool microphone = true;
    bool camera = true;
};

// What one take is made from. The recording engine copies it at construction and never changes it.
// Thread: a plain value.
struct RecordingOptions {
    CaptureTarget target;
    // "h264", "hevc" or "prores"; the writer interprets it.
    QString codec = QStringLiteral("h264");
    // 24, 25, 30, 50, 60 or 120 when read from the preferences.
    std::int64_t frameRate = 60;
    // "none", "all" or one application's identifier.
    QString systemAudioSource = QStringLiteral("all");
    // A microphone's unique ID or "default"; absent for no microphone.
    std::optional<QString> microphoneID;
    bool micStereo = false;
    // A camera's unique ID; absent for no camera.
    std::optional<QString> cameraID;
    QString cameraResolution = QStringLiteral("auto");
    std::int64_t cameraFrameRate = 30;
    bool includeMenuBar = true;
    bool hideSelf = true;
    bool ownAppOnly = false;
    bool excludeOwnAudio = true;
    bool applyExclusions = true;
    bool recordEvents = true;
    bool newClipOnResume = true;
    bool matchRefreshRate = false;
    // Where the saved take goes; absent: the projects folder of the preferences, read when the take is saved.
    std::optional<QString> projectsFolder;
    // The take's own folder while it records: hidden, beside the projects, so the media stays on the file system
    // it ends up on and survives a restart ("<projects>/.vorlen-takes/Vorlen-Recording-<UUID>"). Not created here.
    QString workFolder;

    // The defaults above for `target`, with a new work folder under `projectsFolder` (the system's temporary
    // folder when empty).
    explicit RecordingOptions(CaptureTarget target, const QString& projectsFolder = {});

    bool operator==(const RecordingOptions&) const = default;

    // The options of a take the user starts: codec, frame rate, audio, camera and capture flags from the
    // preferences (an unsupported frame rate becomes 60), all system audio when `forceSystemAudio`, the microphone
    // and camera only when chosen and granted by `access`, matching the refresh rate unless switched off.
    static RecordingOptions fromSettings(const CaptureTarget& target, bool forceSystemAudio, CaptureAccess access,
                                         const CaptureSettings& settings);
    // fromSettings() with CaptureSettings::read(), for the recorder where it starts a take.
    static RecordingOptions fromPrefs(const CaptureTarget& target, bool forceSystemAudio, CaptureAccess access = {});

    // The codec the recorder uses when the preference names none: one this machine's CPU encodes in real time.
    static constexpr const char* kDefaultCodec = "h264";

    // Every field, for the take's manifest.
    JSONValue toJSON() const;
    // The inverse of toJSON(); missing or mistyped values keep the defaults of RecordingOptions(target).
    static RecordingOptions fromJSON(const JSONValue& value);
};

} // namespace vorlen
