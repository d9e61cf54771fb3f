/*
 * Flattens a plan and its media into one list of timeline items, each with its place in frames,
 * its source position and its picture or sound settings. The plan's segments are walked in order,
 * and each one adds its picture layers from bottom to top and then its sound. Titles and music
 * follow, since they run across segments and carry their own times. A layer whose media is absent,
 * or whose source has run out, gives no item, so the writers need not test for it. Titles that
 * overlap are spread over tracks in a separate step.
 */
#include "Export/Handoff/NLEItem.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace vorlen {

namespace {

// The rectangle is in fractions of the frame. The tolerance of 0.0005 is less than one pixel on a
// 1920-pixel side, so rounding noise around a full frame does not count as a crop.
bool isCropInUse(const QRectF& crop)
{
    // Either edge inset counts: a crop can start inside the frame and still run to its far edge.
    return crop.x() > 0.0005 || crop.y() > 0.0005 || crop.width() < 0.9995 || crop.height() < 0.9995;
}

// Caps a fade at half its clip, so that fades at both ends have room: a 2 s fade on a 3 s clip at
// 30 fps becomes 1.5 s, or 45 frames. A negative fade counts as none.
std::int64_t fadeFrames(double fadeSeconds, double clipSeconds, const NLERate& fps)
{
    const double seconds = std::min(std::max(fadeSeconds, 0.0), clipSeconds / 2);
    return std::int64_t(std::round(seconds * fps.value()));
}

// The frames a segment can show of an asset: its own length, cut where the source runs out.
std::int64_t availableFrames(const NLESegment& segment, const NLEAsset& asset, const NLERate& fps)
{
    // A held picture has no running source that could end early, so it fills the whole segment.
    if (segment.isFreeze || asset.kind == NLEAsset::Kind::still) {
        return segment.frames();
    }
    const double remaining = (asset.duration - segment.sourceStart).seconds();
    // The segment starts at or after the end of the source. The callers drop an item with no
    // frames.
    if (remaining <= 0) {
        return 0;
    }
    // Durations probed to the microsecond may fall a hair short of a whole number of NTSC frames (1001/30000 s
    // is no whole number of microseconds): a thousandth of a frame counts as the whole frame.
    const double frames = remaining / segment.speed.value() * fps.value() + 1e-3;
    // Rounds down, so an item does not ask for a frame the source lacks: 3 s left at speed 2 and
    // 30 fps give 45 frames, even if the segment is 60 long.
    return std::min(segment.frames(), std::int64_t(std::floor(frames)));
}

// Fills in what picture and sound items share. The frame count may come out as 0, which the
// callers must test before they add the item. A still starts at source time zero, and a freeze
// gets the default ratio instead of the clip's speed.
NLEItem baseItem(NLEItem::Role role, const NLESegment& segment, const NLEAsset& asset, const NLERate& fps)
{
    NLEItem item;
    item.role = role;
    item.asset = asset;
    item.segment = segment.index;
    item.start = segment.start;
    item.frames = availableFrames(segment, asset, fps);
    item.sourceStart = asset.kind == NLEAsset::Kind::still ? NLETime() : segment.sourceStart;
    item.speed = segment.isFreeze ? NLERatio() : segment.speed;
    return item;
}

// A muted item is kept but disabled, so the editor can switch it back on.
void addAudio(std::vector<NLEItem>& items, NLEItem::Role role, const NLESegment& segment, const NLEAsset& asset,
              const QString& name, double volume, bool muted, const NLEPlan& plan)
{
    const NLERate fps = plan.fps;
    NLEItem item = baseItem(role, segment, asset, fps);
    if (item.frames < 1) {
        return;
    }
    item.name = name;
    item.volume = volume;
    item.enabled = !muted;
    // Fades belong to the whole clip, which may be split into several segments. They are therefore
    // measured on the clip's length, and only its first and last segments carry them.
    const double clipSeconds = segment.clip.timelineDuration();
    if (segment.firstOfClip) {
        // The clip's fade can be longer than this one segment: a 30-frame fade in a 20-frame first
        // segment is cut to 20.
        item.fadeIn = std::min(fadeFrames(segment.clip.fadeIn, clipSeconds, fps), item.frames);
    }
    if (segment.lastOfClip) {
        item.fadeOut = std::min(fadeFrames(segment.clip.fadeOut, clipSeconds, fps), item.frames);
    }
    // The microphone and clip audio are not dipped under speech. Music gets its gain where its
    // items are made.
    if (role == NLEItem::Role::system) {
        item.gain = plan.duckGain(item.start, item.frames);
    }
    items.push_back(std::move(item));
}

} // namespace

// These strings serve as track keys in trackKey(), so they have to differ from role to role. A
// role without a case here would get a null string.
QString caseName(NLEItem::Role role)
{
    switch (role) {
    case NLEItem::Role::background:
        return QStringLiteral("background");
    case NLEItem::Role::shadow:
        return QStringLiteral("shadow");
    case NLEItem::Role::screen:
        return QStringLiteral("screen");
    case NLEItem::Role::corners:
        return QStringLiteral("corners");
    case NLEItem::Role::cursor:
        return QStringLiteral("cursor");
    case NLEItem::Role::camera:
        return QStringLiteral("camera");
    case NLEItem::Role::title:
        return QStringLiteral("title");
    case NLEItem::Role::mic:
        return QStringLiteral("mic");
    case NLEItem::Role::system:
        return QStringLiteral("system");
    case NLEItem::Role::clipAudio:
        return QStringLiteral("clipAudio");
    case NLEItem::Role::music:
        return QStringLiteral("music");
    }
    return {};
}

// The names a user sees. Caption and text titles share the role title, so both fall under
// "Captions".
QString roleName(NLEItem::Role role)
{
    switch (role) {
    case NLEItem::Role::background:
        return QStringLiteral("Background");
    case NLEItem::Role::shadow:
        return QStringLiteral("Screen Shadow");
    case NLEItem::Role::screen:
        return QStringLiteral("Screen");
    case NLEItem::Role::corners:
        return QStringLiteral("Screen Corners");
    case NLEItem::Role::cursor:
        return QStringLiteral("Cursor");
    case NLEItem::Role::camera:
        return QStringLiteral("Camera");
    case NLEItem::Role::title:
        return QStringLiteral("Captions");
    case NLEItem::Role::mic:
        return QStringLiteral("Microphone");
    case NLEItem::Role::system:
        return QStringLiteral("System Audio");
    case NLEItem::Role::clipAudio:
        return QStringLiteral("Clip Audio");
    case NLEItem::Role::music:
        return QStringLiteral("Music");
    }
    return {};
}

// Music alone can have several numbered tracks, so its key carries the number, as in "music-1".
// Other roles have one key each.
QString NLEItem::trackKey() const
{
    return role == Role::music ? QStringLiteral("music-") + QString::number(track) : caseName(role);
}

// Track numbers start at 0 and the first track stays plain: 0 gives "Music", 1 gives "Music 2".
QString NLEItem::trackName() const
{
    if (role == Role::music && track >= 1) {
        return QStringLiteral("Music ") + QString::number(track + 1);
    }
    return roleName(role);
}

// Meaningful for sound items only: the default case serves clipAudio, but a picture role would get
// the same text.
QString NLEItem::audioRole() const
{
    switch (role) {
    case Role::mic:
        return QStringLiteral("dialogue.Microphone");
    case Role::system:
        return QStringLiteral("effects.System Audio");
    case Role::music:
        return QStringLiteral("music.Music");
    default:
        return QStringLiteral("dialogue.Clip Audio");
    }
}

std::vector<NLEItem> NLEItem::items(const NLEPlan& plan, const NLEMedia& media)
{
    std::vector<NLEItem> items;
    const AudioSettings& audio = plan.project.audio;
    const QRectF crop = plan.project.screen.crop.rect();
    // Scale 1 around the centre of the canvas, for layers that are as large as the canvas: (960,
    // 540) at 1920×1080.
    const NLEPlacement fullFrame{QSizeF(1, 1), QPointF(plan.size.width() / 2, plan.size.height() / 2)};
    for (const NLESegment& segment : plan.segments) {
        // Adds one picture layer for the current segment. A null asset means that the layer does
        // not exist here. Without a base placement, the asset is fitted into the scene by its own
        // size, or by the plan's source size if its own is empty.
        const auto addVideo = [&](Role role, const NLEAsset* asset, const QString& name,
                                  const std::optional<NLEPlacement>& base, bool zooms) {
            if (asset == nullptr) {
                return;
            }
            NLEItem item = baseItem(role, segment, *asset, plan.fps);
            if (item.frames < 1) {
                return;
            }
            item.name = name;
            const NLEPlacement placement =
                base ? *base
                     : plan.screenPlacement(segment.scene, asset->size.isEmpty() ? plan.sourceSize : asset->size);
            const std::vector<NLEKeyframe> keys =
                zooms ? plan.zoomKeyframes(placement, segment) : std::vector<NLEKeyframe>{{0, placement}};
            // Keys past the item's end are left out, while one exactly at the end stays. If the
            // source stops at frame 60 of a 90-frame segment, a key at 60 is kept and one at 90 is
            // not.
            std::copy_if(keys.begin(), keys.end(), std::back_inserter(item.keyframes),
                         [&](const NLEKeyframe& key) { return key.frame <= item.frames; });
            // An item has to have a placement, so the first key stands in if none was kept. This
            // relies on zoomKeyframes returning at least one key.
            if (item.keyframes.empty()) {
                item.keyframes.push_back(keys.front());
            }
            if (role == Role::screen && isCropInUse(crop)) {
                item.crop = crop;
            }
            items.push_back(std::move(item));
        };
        // Finds the still of one layer by segment index and layer name. Null leads to a missing
        // layer, not an error.
        const auto freezeStill = [&](const char* layer) -> const NLEAsset* {
            const auto stills = media.freeze.find(segment.index);
            if (stills == media.freeze.end()) {
                return nullptr;
            }
            const auto found = stills->second.find(QLatin1String(layer));
            return found != stills->second.end() ? &found->second : nullptr;
        };
        const auto stillFor = [&](const std::map<CameraScene::Layout, NLEAsset>& stills) -> const NLEAsset* {
            const auto found = stills.find(segment.scene);
            return found != stills.end() ? &found->second : nullptr;
        };
        // A camera-only scene has no screen, so the shadow, corners and cursor that go with it are
        // left out too.
        const bool showsScreen = segment.scene != CameraScene::Layout::cameraOnly;
        addVideo(Role::background, media.background ? &*media.background : nullptr, roleName(Role::background),
                 fullFrame, true);
        if (showsScreen) {
            addVideo(Role::shadow, stillFor(media.shadow), roleName(Role::shadow), fullFrame, true);
            // Three sources can fill the screen layer: the still of a freeze, the recording, or
            // the imported video of the clip. If none fits, the pointer stays null and addVideo
            // adds nothing.
            const NLEAsset* screen = nullptr;
            if (segment.isFreeze) {
                screen = freezeStill("screen");
            } else if (segment.isRecording()) {
                screen = media.screen ? &*media.screen : nullptr;
            } else if (const auto id = mediaID(segment.clip.source); id && media.mediaVideo.count(*id)) {
                screen = &media.mediaVideo.at(*id);
            }
            addVideo(Role::screen, screen,
                     segment.isFreeze ? QStringLiteral("Freeze Frame")
                     : screen         ? screen->name
                                      : QString(),
                     std::nullopt, true);
            addVideo(Role::corners, stillFor(media.corners), roleName(Role::corners), fullFrame, true);
        }
        if (showsScreen && segment.isRecording() && !segment.clip.hideCursor) {
            // A freeze takes its still. Otherwise the raw cursor is used if the clip turned
            // smoothing off and a raw version exists, and the smoothed one in the remaining cases.
            const NLEAsset* cursor = segment.isFreeze                                      ? freezeStill("cursor")
                                     : segment.clip.disableSmoothCursor && media.cursorRaw ? &*media.cursorRaw
                                     : media.cursor                                        ? &*media.cursor
                                                                                           : nullptr;
            if (cursor != nullptr) {
                // The cursor movie is larger than the screen by a margin on each side, so the
                // placement is worked out for the inner size: 2000×1160 with a margin of 40 counts
                // as 1920×1080. Using the full size would scale the cursor differently from the
                // screen.
                const double margin = 2 * media.cursorMargin;
                const QSizeF inner(cursor->size.width() - margin, cursor->size.height() - margin);
                addVideo(Role::cursor, cursor, roleName(Role::cursor), plan.screenPlacement(segment.scene, inner),
                         true);
            }
        }
        // The camera passes false for zooms, so it holds one placement for the whole segment while
        // the screen below it moves.
        if (segment.isRecording() && segment.scene != CameraScene::Layout::screenOnly) {
            const NLEAsset* camera = segment.isFreeze ? freezeStill("camera") : media.camera ? &*media.camera : nullptr;
            addVideo(Role::camera, camera, roleName(Role::camera),
                     plan.cameraPlacement(segment.scene, media.cameraBubble), false);
        }
        // A freeze holds a picture only; there is no sound to play while time stands still.
        if (segment.isFreeze) {
            continue;
        }
        const Clip& clip = segment.clip;
        if (segment.isRecording()) {
            if (media.mic) {
                // The track's volume and the clip's multiply, so 0.8 and 0.5 give 0.4, and muting
                // either one disables the item.
                addAudio(items, Role::mic, segment, *media.mic, media.mic->name, audio.micVolume * clip.volume,
                         clip.muted || audio.micMuted, plan);
            }
            if (media.system) {
                addAudio(items, Role::system, segment, *media.system, media.system->name,
                         audio.systemVolume * clip.volume, clip.muted || audio.systemMuted, plan);
            }
        } else if (const auto id = mediaID(clip.source); id && media.mediaAudio.count(*id)) {
            const NLEAsset& stem = media.mediaAudio.at(*id);
            const auto video = media.mediaVideo.find(*id);
            const QString name = video != media.mediaVideo.end() ? video->second.name + QStringLiteral(" Audio")
                                                                 : QStringLiteral("Clip Audio");
            addAudio(items, Role::clipAudio, segment, stem, name, clip.volume, clip.muted, plan);
        }
    }
    for (const NLETitle& title : plan.titles) {
        NLEItem item;
        item.role = Role::title;
        item.name = title.kind == NLETitle::Kind::caption ? QStringLiteral("Caption") : QStringLiteral("Text");
        // The segment is looked up by start frame. A title that lies in no segment is assigned to
        // segment 0.
        const NLESegment* segment = plan.segment(title.start);
        item.segment = segment ? segment->index : 0;
        item.start = title.start;
        // The end frame is exclusive: a title from 30 to 90 lasts 60 frames.
        item.frames = title.end - title.start;
        item.enabled = title.enabled;
        item.title = title;
        items.push_back(std::move(item));
    }
    // Only music that has an asset gets a length here. The pieces planned from these lengths must
    // name those ids alone, because at() below throws for an unknown one.
    std::map<QUuid, double> lengths;
    for (const auto& [id, asset] : media.music) {
        lengths[id] = asset.duration.seconds();
    }
    for (const NLEMusicPiece& piece : plan.musicPieces(lengths)) {
        const NLEAsset& asset = media.music.at(piece.mediaID);
        NLEItem item;
        item.role = Role::music;
        item.name = asset.name;
        item.asset = asset;
        const NLESegment* segment = plan.segment(piece.start);
        item.segment = segment ? segment->index : 0;
        item.start = piece.start;
        item.frames = piece.frames;
        item.volume = piece.volume;
        // Already counted in frames by the plan, so it does not go through fadeFrames like a
        // clip's fade.
        item.fadeOut = piece.fadeOutFrames;
        item.track = piece.track;
        item.gain = plan.duckGain(piece.start, piece.frames);
        items.push_back(std::move(item));
    }
    return items;
}

// Puts each title on the first track that is free at its start. With titles at 0–30, 10–40 and
// 30–50, the first and third share a track and the second gets its own. The result points into the
// given items, so that vector must stay alive and unchanged while it is used.
std::vector<std::vector<const NLEItem*>> NLEItem::titleTracks(const std::vector<NLEItem>& items)
{
    std::vector<const NLEItem*> titles;
    for (const NLEItem& item : items) {
        if (item.role == Role::title && item.title) {
            titles.push_back(&item);
        }
    }
    // Sorting by start is what makes it enough to compare with the last title of a track. Titles
    // that start together keep their order in the list.
    std::stable_sort(titles.begin(), titles.end(),
                     [](const NLEItem* a, const NLEItem* b) { return a->start < b->start; });
    std::vector<std::vector<const NLEItem*>> tracks;
    for (const NLEItem* title : titles) {
        const auto free = std::find_if(tracks.begin(), tracks.end(),
                                       [&](const auto& track) { return track.back()->end() <= title->start; });
        if (free == tracks.end()) {
            // A track is created together with its first title, so back() in the search above
            // never meets an empty one.
            tracks.push_back({title});
        } else {
            free->push_back(title);
        }
    }
    return tracks;
}

} // namespace vorlen
