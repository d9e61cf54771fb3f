/*
 * Builds the description of one take and moves it to and from JSON. A take the user starts goes
 * through fromPrefs() to fromSettings(), which checks the preferences against the granted access
 * and the accepted frame rates; a stored take comes back through fromJSON(). Both paths begin with
 * the constructor, so a field they do not set keeps its default from the header. The helpers at
 * the top give the JSON reader fallbacks, so a damaged manifest still yields options instead of an
 * error.
 */
#include "Services/Recording/RecordingOptions.h"

#include "Services/Recording/CaptureSettings.h"
#include "Services/Recording/TakeFolder.h"

#include <QDir>

#include <algorithm>
#include <array>

namespace vorlen {

namespace {

// The rates fromSettings() lets through. fromJSON() does not consult this list and takes a stored
// integer as it stands.
constexpr std::array<std::int64_t, 6> kFrameRates{24, 25, 30, 50, 60, 120};

// Turns a preference into the form the options use: an empty ID or a refused device becomes
// absent, so later code tests one condition instead of two. The ID is not looked up here, so one
// for an unplugged device passes through.
std::optional<QString> chosenDevice(const QString& id, bool granted)
{
    if (id.isEmpty() || !granted) {
        return std::nullopt;
    }
    return id;
}

// The fallback covers two cases alike: the key is missing (a null pointer) or its value is not a
// string (an empty optional).
QString text(const JSONValue& object, const char* key, const QString& fallback)
{
    const JSONValue* value = object[key];
    return value ? value->stringValue().value_or(fallback) : fallback;
}

double number(const JSONValue& object, const char* key, double fallback)
{
    const JSONValue* value = object[key];
    return value ? value->doubleValue().value_or(fallback) : fallback;
}

// Bounded first: a damaged manifest must not make the conversion undefined.
std::uint32_t identifier(const JSONValue& object, const char* key)
{
    // An ID of -5 becomes 0 and 5000000000 becomes 4294967295, the largest 32-bit value; a missing
    // or mistyped one becomes 0.
    return static_cast<std::uint32_t>(std::clamp(number(object, key, 0), 0.0, 4294967295.0));
}

} // namespace

// Here `projectsFolder` is the parameter, which hides the field of the same name. It only decides
// where the work folder's path lies; the field stays absent unless a caller or fromJSON() fills
// it.
RecordingOptions::RecordingOptions(CaptureTarget target, const QString& projectsFolder)
    : target(std::move(target)),
      workFolder(TakeFolder::newWorkFolderPath(projectsFolder.isEmpty() ? QDir::tempPath() : projectsFolder))
{
}

// Own-app, own-audio, exclusion and event flags are not taken from the settings and keep their
// defaults, as does the absent `projectsFolder` field, although the settings' folder already
// shapes the work folder.
RecordingOptions RecordingOptions::fromSettings(const CaptureTarget& target, bool forceSystemAudio,
                                                CaptureAccess access, const CaptureSettings& settings)
{
    RecordingOptions options(target, settings.projectsFolder);
    options.codec = settings.codec;
    // find() returns end() for a rate outside the list, so 50 stays 50 while 48 or 144 becomes 60.
    options.frameRate = std::find(kFrameRates.begin(), kFrameRates.end(), settings.frameRate) != kFrameRates.end()
                            ? settings.frameRate
                            : 60;
    options.systemAudioSource = forceSystemAudio ? QStringLiteral("all") : settings.systemAudioSource;
    // Access is applied once, here: a microphone refused now is simply absent from the options,
    // and the stored preference is left alone.
    options.microphoneID = chosenDevice(settings.microphoneID, access.microphone);
    options.micStereo = settings.micStereo;
    options.cameraID = chosenDevice(settings.cameraID, access.camera);
    options.cameraResolution = settings.cameraResolution;
    options.cameraFrameRate = settings.cameraFrameRate;
    options.includeMenuBar = settings.includeMenuBar;
    options.hideSelf = settings.hideSelf;
    options.newClipOnResume = settings.newClipOnResume;
    options.matchRefreshRate = settings.matchRefreshRate;
    return options;
}

// The preferences are read anew on each call, so a change shows in the next take and not in
// options already built.
RecordingOptions RecordingOptions::fromPrefs(const CaptureTarget& target, bool forceSystemAudio, CaptureAccess access)
{
    return fromSettings(target, forceSystemAudio, access, CaptureSettings::read());
}

// The keys must match those in fromJSON() letter for letter. A key changed on one side only raises
// no error: the reader finds nothing and quietly keeps the default. A new field therefore needs a
// line in both.
JSONValue RecordingOptions::toJSON() const
{
    // An absent device or folder is written as an empty JSON value under its key, not left out, so
    // the manifest still lists the field.
    const auto optionalText = [](const std::optional<QString>& value) {
        return value ? JSONValue(*value) : JSONValue();
    };
    const JSONValue rect = JSONValue::object({{QStringLiteral("x"), target.rect.x()},
                                              {QStringLiteral("y"), target.rect.y()},
                                              {QStringLiteral("width"), target.rect.width()},
                                              {QStringLiteral("height"), target.rect.height()}});
    // The IDs go out as doubles, which hold every 32-bit integer exactly, so identifier() gets the
    // same number back.
    const JSONValue targetJSON =
        JSONValue::object({{QStringLiteral("kind"), CaptureTarget::rawValue(target.kind)},
                           {QStringLiteral("displayID"), static_cast<double>(target.displayID)},
                           {QStringLiteral("windowID"), static_cast<double>(target.windowID)},
                           {QStringLiteral("rect"), rect},
                           {QStringLiteral("name"), target.name},
                           {QStringLiteral("deviceID"), target.deviceID}});
    return JSONValue::object({{QStringLiteral("target"), targetJSON},
                              {QStringLiteral("codec"), codec},
                              {QStringLiteral("frameRate"), frameRate},
                              {QStringLiteral("systemAudioSource"), systemAudioSource},
                              {QStringLiteral("microphoneID"), optionalText(microphoneID)},
                              {QStringLiteral("micStereo"), micStereo},
                              {QStringLiteral("cameraID"), optionalText(cameraID)},
                              {QStringLiteral("cameraResolution"), cameraResolution},
                              {QStringLiteral("cameraFrameRate"), cameraFrameRate},
                              {QStringLiteral("includeMenuBar"), includeMenuBar},
                              {QStringLiteral("hideSelf"), hideSelf},
                              {QStringLiteral("ownAppOnly"), ownAppOnly},
                              {QStringLiteral("excludeOwnAudio"), excludeOwnAudio},
                              {QStringLiteral("applyExclusions"), applyExclusions},
                              {QStringLiteral("recordEvents"), recordEvents},
                              {QStringLiteral("newClipOnResume"), newClipOnResume},
                              {QStringLiteral("matchRefreshRate"), matchRefreshRate},
                              {QStringLiteral("projectsFolder"), optionalText(projectsFolder)},
                              {QStringLiteral("workFolder"), workFolder}});
}

// The target is read first because the constructor needs it; the remaining fields then overwrite
// the defaults one by one, each independently, so one bad value does not spoil the others.
RecordingOptions RecordingOptions::fromJSON(const JSONValue& value)
{
    CaptureTarget target;
    if (const JSONValue* targetJSON = value["target"]) {
        // A missing or unknown kind falls back to a display.
        target.kind =
            CaptureTarget::kindFromRaw(text(*targetJSON, "kind", QString())).value_or(CaptureTarget::Kind::display);
        target.displayID = identifier(*targetJSON, "displayID");
        target.windowID = identifier(*targetJSON, "windowID");
        // Without a rectangle the target keeps its default one; with a partial one, each missing
        // number counts as 0, so x, y and width alone give a height of 0.
        if (const JSONValue* rect = (*targetJSON)["rect"]) {
            target.rect = QRectF(number(*rect, "x", 0), number(*rect, "y", 0), number(*rect, "width", 0),
                                 number(*rect, "height", 0));
        }
        target.name = text(*targetJSON, "name", QString());
        target.deviceID = text(*targetJSON, "deviceID", QString());
    }
    RecordingOptions options(target);
    // The field's current value serves as its own fallback, so the defaults stay in the header
    // alone and are not repeated here.
    const auto readFlag = [&](const char* key, bool& field) {
        if (const JSONValue* flag = value[key]) {
            field = flag->boolValue().value_or(field);
        }
    };
    const auto readInteger = [&](const char* key, std::int64_t& field) {
        if (const JSONValue* integer = value[key]) {
            field = integer->intValue().value_or(field);
        }
    };
    // Unlike the two readers above, an entry that is present but not a string clears the field
    // instead of keeping it. This is how the empty value toJSON() writes for an absent device
    // reads back as absent.
    const auto readOptionalText = [&](const char* key, std::optional<QString>& field) {
        if (const JSONValue* entry = value[key]) {
            field = entry->stringValue();
        }
    };
    options.codec = text(value, "codec", options.codec);
    readInteger("frameRate", options.frameRate);
    options.systemAudioSource = text(value, "systemAudioSource", options.systemAudioSource);
    readOptionalText("microphoneID", options.microphoneID);
    readFlag("micStereo", options.micStereo);
    readOptionalText("cameraID", options.cameraID);
    options.cameraResolution = text(value, "cameraResolution", options.cameraResolution);
    readInteger("cameraFrameRate", options.cameraFrameRate);
    readFlag("includeMenuBar", options.includeMenuBar);
    readFlag("hideSelf", options.hideSelf);
    readFlag("ownAppOnly", options.ownAppOnly);
    readFlag("excludeOwnAudio", options.excludeOwnAudio);
    readFlag("applyExclusions", options.applyExclusions);
    readFlag("recordEvents", options.recordEvents);
    readFlag("newClipOnResume", options.newClipOnResume);
    readFlag("matchRefreshRate", options.matchRefreshRate);
    readOptionalText("projectsFolder", options.projectsFolder);
    // The constructor has just made up a new path under the temporary folder. The stored one must
    // replace it, or the options would point away from the folder holding the take's media; the
    // new path remains only when the manifest names none.
    options.workFolder = text(value, "workFolder", options.workFolder);
    return options;
}

} // namespace vorlen
