/*
 * Creates a project, totals its timeline and converts the whole document to and from JSON. Each
 * nested part is coded by its own type, so this code fixes only the top-level keys and which of
 * them may be absent. A failure in a nested part therefore comes from that type's own rules.
 */
#include "Core/Document/Project.h"

namespace vorlen {

Project::Project(QString name) : name(std::move(name)), createdAt(nowWholeSeconds()) {}

// Clips lie end to end, so the sum is also the end of the timeline: 10 source seconds at speed 2
// and a 3 second freeze make 8. No clips give 0.
double Project::duration() const
{
    double total = 0;
    for (const Clip& clip : clips) {
        total += clip.timelineDuration();
    }
    return total;
}

JSONValue Project::toJSON() const
{
    // Values are written as they stand; mask times, for one, are not brought up to date with the
    // clips here.
    return EncodeObject()
        .set("version", version)
        .set("id", id)
        .set("name", name)
        .set("createdAt", createdAt)
        .setOptional("recording", recording)
        .set("media", media)
        .set("clips", clips)
        .set("zooms", zooms)
        .set("markers", markers)
        .set("markerTags", markerTags)
        .set("overlays", overlays)
        .set("scenes", scenes)
        .set("captions", captions)
        .set("canvas", canvas)
        .set("background", background)
        .set("screen", screen)
        .set("cursor", cursor)
        .set("camera", camera)
        .set("keystrokes", keystrokes)
        .set("audio", audio)
        .set("autoZoom", autoZoom)
        .set("motion", motion)
        .setOptional("inPoint", inPoint)
        .setOptional("outPoint", outPoint)
        .setOptional("thumbnailTime", thumbnailTime)
        .setOptional("secretScan", secretScan)
        .done();
}

Project Project::fromJSON(const DecodeNode& node)
{
    // The constructor wants a name and stamps the current time; both are placeholders that the
    // stored values replace below.
    Project project{QString()};
    // Kept as read and written back by toJSON; the fields below are read the same way whatever its
    // value.
    project.version = node.get<std::int64_t>("version");
    project.id = node.get<QUuid>("id");
    project.name = node.get<QString>("name");
    project.createdAt = node.get<QDateTime>("createdAt");
    project.recording = node.getOptional<RecordingInfo>("recording");
    project.media = node.get<std::vector<MediaItem>>("media");
    // The order of the array is the order on the timeline, so it must be preserved.
    project.clips = node.get<std::vector<Clip>>("clips");
    project.zooms = node.get<std::vector<ZoomSegment>>("zooms");
    project.markers = node.get<std::vector<Marker>>("markers");
    project.markerTags = node.get<std::vector<QString>>("markerTags");
    project.overlays = node.get<std::vector<Overlay>>("overlays");
    project.scenes = node.get<std::vector<CameraScene>>("scenes");
    project.captions = node.get<CaptionTrack>("captions");
    project.canvas = node.get<CanvasSettings>("canvas");
    project.background = node.get<BackgroundSettings>("background");
    project.screen = node.get<ScreenStyle>("screen");
    // The "cursor" key itself is required, although CursorSettings tolerates missing keys inside
    // it.
    project.cursor = node.get<CursorSettings>("cursor");
    project.camera = node.get<CameraSettings>("camera");
    project.keystrokes = node.get<KeystrokeSettings>("keystrokes");
    project.audio = node.get<AudioSettings>("audio");
    project.autoZoom = node.get<AutoZoomSettings>("autoZoom");
    project.motion = node.get<MotionSettings>("motion");
    // The remaining keys may be missing or null, which leaves the value unset rather than 0, a
    // valid time.
    project.inPoint = node.getOptional<double>("inPoint");
    project.outPoint = node.getOptional<double>("outPoint");
    project.thumbnailTime = node.getOptional<double>("thumbnailTime");
    project.secretScan = node.getOptional<SecretScanInfo>("secretScan");
    return project;
}

} // namespace vorlen
