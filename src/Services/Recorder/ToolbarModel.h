#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace vorlen {

// An application running on the desktop, as the system-audio choices see it.
struct RunningApplication {
    std::optional<QString> bundleID;
    std::optional<QString> name;
    // Shown in the task bar (not a background agent or accessory).
    bool isRegular = true;
    // The name of its icon in the desktop's icon theme.
    std::optional<QString> iconName;

    bool operator==(const RunningApplication&) const = default;
};

// The devices and applications the toolbar's labels are derived from.
// Thread: main thread only.
class ToolbarDevices {
public:
    virtual ~ToolbarDevices() = default;
    // The camera's name for an ID: none for the empty ID, the default camera for "default", else the camera with
    // that unique ID; absent when there is none.
    virtual std::optional<QString> cameraName(const QString& id) const = 0;
    // The microphone with that unique ID, else the default input; absent without any input device.
    virtual std::optional<QString> microphoneName(const QString& id) const = 0;
    // In the order the desktop lists them.
    virtual std::vector<RunningApplication> runningApplications() const = 0;
};

// The state behind the recording toolbar: the capture mode, the labels and on/off states of camera, microphone and
// system audio, the two live levels, and the callbacks of its buttons. Views observe it through onChange, which
// follows every assignment of a shown field, also of an equal value.
// Thread: main thread only.
class ToolbarModel {
public:
    enum class Mode { display, window, area, screenshot, device };

    // "display", "window", "area", "screenshot", "device".
    static QString rawValue(Mode mode);
    // Exactly one of the five raw values (case-sensitive), else absent.
    static std::optional<Mode> modeFromRaw(const QString& text);
    static const std::vector<Mode>& allModes();

    Mode mode() const { return mode_; }
    const QString& cameraName() const { return cameraName_; }
    bool cameraOn() const { return cameraOn_; }
    const QString& systemAudioName() const { return systemAudioName_; }
    bool systemAudioOn() const { return systemAudioOn_; }
    const QString& micName() const { return micName_; }
    bool micOn() const { return micOn_; }
    // 0 to 1.
    double micLevel() const { return micLevel_; }
    double systemLevel() const { return systemLevel_; }

    void setMode(Mode mode);
    void setMicLevel(double level);
    void setSystemLevel(double level);

    // Re-derives the six source fields from the preferences ("recording.cameraID", "recording.systemAudio",
    // "recording.micID") and the present devices; sets micLevel to 0 when the microphone is off.
    void refreshDevices(const ToolbarDevices& devices);

    // The label of a device name for `limit` characters (user-perceived, limit ≥ 1): the name when it fits, else
    // its first word with "..." when that fits and is shorter, else the first limit − 1 characters with "...".
    static QString shortName(const QString& name, int limit);

    std::function<void()> onChange;
    // The buttons; each does nothing until set.
    std::function<void()> onClose = [] {};
    std::function<void(Mode)> onMode = [](Mode) {};
    std::function<void()> onCamera = [] {};
    std::function<void()> onSystemAudio = [] {};
    std::function<void()> onMicrophone = [] {};
    std::function<void()> onFolder = [] {};
    std::function<void()> onTextCapture = [] {};
    std::function<void()> onSettings = [] {};

private:
    template <class T> void assign(T& field, T value);

    Mode mode_ = Mode::display;
    QString cameraName_ = QStringLiteral("No camera");
    bool cameraOn_ = false;
    QString systemAudioName_ = QStringLiteral("All apps");
    bool systemAudioOn_ = true;
    QString micName_ = QStringLiteral("Default");
    bool micOn_ = true;
    double micLevel_ = 0;
    double systemLevel_ = 0;
};

} // namespace vorlen
