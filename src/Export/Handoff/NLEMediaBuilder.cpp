/*
 * Fills the hand-off folder with copies, stills and audio stems and returns an NLEMedia that
 * describes them. build() works in a fixed order: the recording, the played media, the microphone
 * and system stems, the music stems, then the stills and layers, which are handed the media
 * gathered so far. copyVideo() and writeWAV() return an asset without id or name, and their
 * callers set both. Cancellation is polled between items and inside the sample loop, and the first
 * error ends the build; build() itself removes nothing that was already written.
 */
#include "Export/Handoff/NLEMediaBuilder.h"

#include "Core/Bundle/FileCopy.h"
#include "Core/Bundle/ProjectBundle.h"
#include "Export/Exporter.h"
#include "Export/Handoff/AlphaLayerWriter.h"
#include "Export/Handoff/HandoffLayout.h"
#include "Export/Handoff/HandoffStills.h"
#include "Export/Handoff/MaskedScreen.h"
#include "Export/Handoff/WavHeader.h"
#include "Platform/Media/AudioReader.h"
#include "Platform/Media/MediaProbe.h"
#include "Platform/Media/TemporaryOutput.h"
#include "Render/FrameRenderer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <set>

namespace vorlen {

namespace {

// Frames asked for per turn of the loop in writeWAV(), which is also the most that is read between
// two cancellation checks. In stereo the sample buffer holds 96000 floats, and a full chunk
// becomes 288000 bytes of 24-bit PCM.
constexpr std::int64_t kChunkFrames = 48000;

// FFmpeg's names of colour primaries, transfers and matrices to their code points (ISO/IEC 23001-8, the numbers
// FFmpeg's enums carry); 2 ("unspecified") for the rest.
int colorCode(const QString& name, std::initializer_list<std::pair<const char*, int>> codes)
{
    for (const auto& [known, code] : codes) {
        if (name == QLatin1String(known)) {
            return code;
        }
    }
    return 2;
}

int primariesCode(const QString& name)
{
    return colorCode(name, {{"bt709", 1}, {"bt470bg", 5}, {"smpte170m", 6}, {"bt2020", 9}, {"smpte432", 12}});
}

int transferCode(const QString& name)
{
    return colorCode(
        name,
        {{"bt709", 1}, {"smpte170m", 6}, {"linear", 8}, {"iec61966-2-1", 13}, {"smpte2084", 16}, {"arib-std-b67", 18}});
}

int matrixCode(const QString& name)
{
    return colorCode(name, {{"bt709", 1}, {"bt470bg", 5}, {"smpte170m", 6}, {"bt2020nc", 9}});
}

// "1-1-1 (Rec. 709)" for Rec. 709 or untagged files, otherwise the three code points joined by "-".
QString colorSpace(const VideoTrackInfo& track)
{
    if (track.colorPrimaries.isEmpty() && track.colorTransfer.isEmpty() && track.colorMatrix.isEmpty()) {
        return QStringLiteral("1-1-1 (Rec. 709)");
    }
    // A missing tag counts as Rec. 709 (1), while a tag that is present but not in the table
    // becomes 2. Primaries "smpte432" with transfer "bt709" and no matrix tag give "12-1-1";
    // "bt2020", "smpte2084" and "bt2020nc" give "9-16-9".
    const int primaries = track.colorPrimaries.isEmpty() ? 1 : primariesCode(track.colorPrimaries);
    const int transfer = track.colorTransfer.isEmpty() ? 1 : transferCode(track.colorTransfer);
    const int matrix = track.colorMatrix.isEmpty() ? 1 : matrixCode(track.colorMatrix);
    if (primaries == 1 && transfer == 1 && matrix == 1) {
        return QStringLiteral("1-1-1 (Rec. 709)");
    }
    return QStringLiteral("%1-%2-%3").arg(primaries).arg(transfer).arg(matrix);
}

// The first group of a UUID has eight hex digits, so the cut falls just before the first hyphen.
// Callers put a prefix in front ("media-", "media-audio-", "music-"), which keeps the ids of one
// item's copy and stems apart.
QString shortID(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).left(8).toLower();
}

// A file name of its own in the folder for each media item: two items whose names clean to the same text get
// "name 2", "name 3"...
QString uniqueName(const QString& base, const QString& suffix, QSet<QString>& taken)
{
    // Names are compared in lower case because a case-insensitive file system would treat
    // "clip-Intro.mov" and "clip-intro.mov" as one file; the second becomes "clip-intro 2.mov".
    // The suffix takes part in the comparison, so "clip-Intro.mov" and "clip-Intro.mp4" both keep
    // their names.
    QString candidate = base + suffix;
    for (int counter = 2; taken.contains(candidate.toLower()); ++counter) {
        candidate = base + QLatin1Char(' ') + QString::number(counter) + suffix;
    }
    taken.insert(candidate.toLower());
    return candidate;
}

// A media item's name without its last extension, made file-safe; "Media" when nothing is left.
QString mediaFileBase(const QString& name)
{
    // "take.1.mov" gives "take.1". A name without a dot, or one like ".png", leaves an empty stem,
    // and then the whole name is used.
    const QString stem = name.section(QLatin1Char('.'), 0, -2);
    const QString base = ProjectBundle::sanitize(stem.isEmpty() ? name : stem);
    return base.isEmpty() ? QStringLiteral("Media") : base;
}

} // namespace

NLEMediaBuilder::NLEMediaBuilder(const NLEPlan& plan, QString bundlePath, QString folder, IsCancelled isCancelled,
                                 Progress progress, NLEOptions options)
    : plan_(plan), bundlePath_(std::move(bundlePath)), folder_(std::move(folder)), isCancelled_(std::move(isCancelled)),
      progress_(std::move(progress)), options_(std::move(options))
{
}

Result<QString> NLEMediaBuilder::resolve(const QString& storedPath) const
{
    return ProjectBundle::resolve(bundlePath_, storedPath);
}

Result<NLEAsset> NLEMediaBuilder::copyVideo(const QString& source, const QString& destination)
{
    const Result<MediaInfo> info = probeMedia(source);
    if (!info) {
        return info.error();
    }
    // Checked before the copy, so a source without a video track fails without leaving a file in
    // the folder.
    if (info->videoTracks.empty()) {
        return ExportError::failed(QStringLiteral("%1 has no video").arg(quotedForMessage(source)));
    }
    if (Result<void> copied = copyFileThroughTemporary(source, destination); !copied) {
        return copied.error();
    }
    // The copy is probed rather than the source, so the path and the properties of the asset
    // belong to the file the timelines will refer to.
    return describeVideo(destination);
}

Result<NLEAsset> NLEMediaBuilder::describeVideo(const QString& path)
{
    const Result<MediaInfo> info = probeMedia(path);
    if (!info) {
        return info.error();
    }
    NLEAsset asset;
    asset.path = path;
    asset.kind = NLEAsset::Kind::video;
    asset.duration = NLETime::fromSeconds(info->durationSeconds, 1000000);
    // Only the first video track and the first audio track are described. A file without video
    // keeps the default size, frame rate and colour space, which is not an error here; copyVideo()
    // rejects such sources itself.
    if (!info->videoTracks.empty()) {
        const VideoTrackInfo& track = info->videoTracks.front();
        asset.size = QSizeF(track.naturalWidth, track.naturalHeight);
        asset.frameRate = track.nominalFrameRate;
        asset.hasAlpha = track.hasAlpha;
        asset.colorSpace = colorSpace(track);
    }
    if (!info->audioTracks.empty()) {
        asset.hasAudio = true;
        asset.audioChannels = info->audioTracks.front().channels;
        asset.sampleRate = info->audioTracks.front().sampleRate > 0 ? info->audioTracks.front().sampleRate : 48000;
    }
    return asset;
}

bool NLEMediaBuilder::needsMasking(const Project& project)
{
    const std::vector<Overlay> masks = project.redactionOverlays();
    // One masking overlay anywhere is enough to send the whole recording down the masked path.
    // Overlays without redaction data are passed over, and a project without redactions gives
    // false.
    return std::any_of(masks.begin(), masks.end(),
                       [](const Overlay& overlay) { return overlay.redaction && overlay.redaction->isMasking(); });
}

Result<NLEAsset> NLEMediaBuilder::writeScreen(const QString& source) const
{
    // Without masks the take is copied and keeps its own extension, with "mov" for a source that
    // has none. With masks it is rendered anew, and the result is screen.mov whatever the source
    // was. Both ways end in the id "screen".
    if (!needsMasking(plan_.project)) {
        progress_(0.01, QStringLiteral("Copying the recording"));
        const QString extension =
            QFileInfo(source).suffix().isEmpty() ? QStringLiteral("mov") : QFileInfo(source).suffix();
        Result<NLEAsset> copy = copyVideo(source, QDir(folder_).filePath(QStringLiteral("screen.") + extension));
        if (copy) {
            copy->id = QStringLiteral("screen");
            copy->name = QStringLiteral("Screen (as recorded)");
        }
        return copy;
    }
    // Copying the take as recorded would hand the masked secrets to whoever gets the folder.
    progress_(0.01, maskingProgressLabel());
    const QString destination = QDir(folder_).filePath(QStringLiteral("screen.mov"));
    if (Result<void> masked = writeMaskedScreen(source, destination, plan_.project, isCancelled_, progress_); !masked) {
        return masked.error();
    }
    Result<NLEAsset> asset = describeVideo(destination);
    if (asset) {
        asset->id = QStringLiteral("screen");
        asset->name = QStringLiteral("Screen (Secret Shield masks applied)");
    }
    return asset;
}

Result<NLEAsset> NLEMediaBuilder::writeWAV(const QString& source, const QString& destination,
                                           const IsCancelled& isCancelled)
{
    const Result<MediaInfo> info = probeMedia(source);
    if (!info) {
        return info.error();
    }
    if (info->audioTracks.empty()) {
        return ExportError::failed(QStringLiteral("%1 has no audio").arg(quotedForMessage(source)));
    }
    // Mono stays mono; any other channel count is read as stereo, so a six-channel source gives a
    // two-channel stem.
    const int channels = info->audioTracks.front().channels == 1 ? 1 : 2;
    const int sourceRate = info->audioTracks.front().sampleRate;
    // The source's own rate is kept while it lies within 8000 to 384000, so 44100 stays 44100. A
    // rate outside that range, including 0 for an unknown one, falls back to the reader's default.
    // The reader, the header and the asset must all use this one value, or the stem would play at
    // the wrong speed.
    const int sampleRate = sourceRate >= 8000 && sourceRate <= 384000 ? sourceRate : AudioReader::kSampleRate;
    Result<AudioReader> reader = AudioReader::open(source, channels, 0, sampleRate);
    if (!reader) {
        return reader.error();
    }
    Result<TemporaryOutput> output = TemporaryOutput::create(destination);
    if (!output) {
        return output.error();
    }
    // Samples go to the temporary path, and the destination is left to commit() at the end. The
    // error and cancel returns before that point leave the function without committing a
    // half-written stem.
    QFile file(output->path());
    const auto writeFailed = [&] {
        return Error::make(Error::Code::io, QStringLiteral("Could not write %1.").arg(quotedForMessage(destination)),
                           file.errorString());
    };
    // The frame count is not known yet, so a header for zero bytes of data holds the place. It has
    // the same fixed size as the final one, which is later written over it without touching the
    // first sample.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(WavHeader::make(channels, sampleRate, 0)) != WavHeader::kSize) {
        return writeFailed();
    }
    std::vector<float> samples(size_t(kChunkFrames * channels));
    QByteArray pcm;
    std::uint64_t frames = 0;
    while (true) {
        // The callback may be empty here. build() calls its own isCancelled_ and progress_ without
        // such a test, so those two must be callable.
        if (isCancelled && isCancelled()) {
            return ExportError::cancelled();
        }
        const Result<int64_t> read = reader->read(samples.data(), kChunkFrames);
        if (!read) {
            return read.error();
        }
        if (*read == 0) {
            break;
        }
        // The reader counts frames, the conversion counts samples: 48000 stereo frames are 96000
        // values. The last chunk may be shorter, so pcm is resized each time and no old bytes are
        // written after it.
        const size_t count = size_t(*read * channels);
        pcm.resize(qsizetype(count * 3));
        char* out = pcm.data();
        for (size_t i = 0; i < count; ++i) {
            // Decoded sound can go beyond full scale, and without the clamp such a value would
            // need more than 24 bits and wrap into loud noise. Scaling by 8388607 keeps both ends
            // symmetric: 1.0 becomes 0x7FFFFF and -1.0 becomes 0x800001.
            const float clamped = std::clamp(samples[i], -1.0f, 1.0f);
            const auto value = std::int32_t(std::lrint(double(clamped) * 8388607.0));
            // WAV stores the low byte first. A sample of 0.5 scales to 4194303.5, rounds to
            // 4194304 (0x400000) and is written as 00 00 40.
            out[3 * i] = char(value & 0xFF);
            out[3 * i + 1] = char((value >> 8) & 0xFF);
            out[3 * i + 2] = char((value >> 16) & 0xFF);
        }
        if (file.write(pcm) != pcm.size()) {
            return writeFailed();
        }
        // Kept in 64 bits because the data size is computed from it: one minute of stereo at 48000
        // is 2880000 frames, or 17280000 bytes.
        frames += std::uint64_t(*read);
    }
    // Past 4 GiB of samples the header turns into RF64 in the room it reserved. The header and the last samples
    // may still sit in QFile's buffer; a full disk shows only at the flush.
    if (!file.seek(0) || file.write(WavHeader::make(channels, sampleRate, frames * channels * 3)) != WavHeader::kSize ||
        !file.flush()) {
        return writeFailed();
    }
    // Closed before the commit, so this function no longer holds the file open when the temporary
    // output is finished.
    file.close();
    if (Result<void> committed = output->commit(); !committed) {
        return committed.error();
    }
    NLEAsset asset;
    asset.path = destination;
    asset.kind = NLEAsset::Kind::audio;
    // The length comes from the frames actually written, not from the probed duration, so it is an
    // exact fraction that matches the file.
    asset.duration = NLETime(std::int64_t(frames), sampleRate);
    asset.hasAudio = true;
    asset.audioChannels = channels;
    asset.sampleRate = sampleRate;
    return asset;
}

Result<NLEMedia> NLEMediaBuilder::build()
{
    const Project& project = plan_.project;
    // A recording is the one required input. Microphone, system sound, played media and music may
    // each be absent.
    if (!project.recording) {
        return ExportError::failed(QStringLiteral("Project has no recording"));
    }
    if (!QDir().mkpath(folder_)) {
        return Error::make(Error::Code::io,
                           QStringLiteral("Could not create the folder %1.").arg(quotedForMessage(folder_)));
    }
    NLEMedia media;
    media.folder = folder_;
    const RecordingInfo& recording = *project.recording;

    const Result<QString> screenPath = resolve(recording.screenFile);
    if (!screenPath) {
        return screenPath.error();
    }
    Result<NLEAsset> screen = writeScreen(*screenPath);
    if (!screen) {
        return screen.error();
    }
    // The recording's sound reaches the timelines through the stems, not the screen copy.
    screen->hasAudio = false;
    screen->audioChannels = 0;
    media.screen = *screen;

    // A set, because several segments can play the same media item and it should be copied once.
    // Segments without a media id add nothing, and items that no segment plays are left out of the
    // folder unless a music track uses them.
    std::set<QUuid> played;
    for (const NLESegment& segment : plan_.segments) {
        if (const auto id = mediaID(segment.clip.source)) {
            played.insert(*id);
        }
    }
    // Shared by the clip copies, their sound stems and the music stems, so a name given to one is
    // not reused by another. The fixed names such as screen.mov and mic.wav need no entry, since
    // the names made here start with "clip-" or "music-".
    QSet<QString> taken;
    double step = 0;
    for (const MediaItem& item : project.media) {
        if (!played.count(item.id)) {
            continue;
        }
        if (isCancelled_()) {
            return ExportError::cancelled();
        }
        // Moves from 0.02 towards 0.04: with four played items the steps report 0.02, 0.025, 0.03
        // and 0.035. The division is reached only for a played item, so the set is not empty.
        progress_(0.02 + 0.02 * step++ / double(played.size()), QStringLiteral("Copying media"));
        const Result<QString> source = resolve(item.path);
        if (!source) {
            return source.error();
        }
        const QFileInfo info(*source);
        const QString base = mediaFileBase(item.name);
        const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
        const QString name = uniqueName(QStringLiteral("clip-") + base, suffix, taken);
        const QString destination = QDir(folder_).filePath(name);
        if (item.kind == MediaItem::Kind::image) {
            QImageReader image(*source);
            // Reads the dimensions without decoding the picture. An invalid size means the format
            // or the file cannot be read, and the item is refused before it is copied.
            const QSize size = image.size();
            if (!size.isValid()) {
                return ExportError::failed(QStringLiteral("Unreadable image %1").arg(quotedForMessage(*source)));
            }
            if (Result<void> copied = copyFileThroughTemporary(*source, destination); !copied) {
                return copied.error();
            }
            NLEAsset asset;
            asset.id = QStringLiteral("media-") + shortID(item.id);
            asset.name = item.name;
            asset.path = destination;
            asset.kind = NLEAsset::Kind::still;
            asset.size = QSizeF(size);
            // Transfer 13 is the code that transferCode() gives for iec61966-2-1, the sRGB curve;
            // primaries and matrix are those of Rec. 709.
            asset.colorSpace = QStringLiteral("1-13-1");
            media.mediaVideo[item.id] = asset;
            continue;
        }
        if (item.kind == MediaItem::Kind::video) {
            Result<NLEAsset> asset = copyVideo(*source, destination);
            if (!asset) {
                return asset.error();
            }
            asset->id = QStringLiteral("media-") + shortID(item.id);
            asset->name = item.name;
            media.mediaVideo[item.id] = *asset;
            // A silent video is finished here. One with sound goes on to get a stem as well, so
            // the same item id then has an entry in both mediaVideo and mediaAudio. Items that are
            // neither image nor video skip the copy and get just the stem.
            if (!asset->hasAudio) {
                continue;
            }
        }
        const QString stemName =
            uniqueName(QStringLiteral("clip-") + base + QStringLiteral("-audio"), QStringLiteral(".wav"), taken);
        Result<NLEAsset> stem = writeWAV(*source, QDir(folder_).filePath(stemName), isCancelled_);
        if (!stem) {
            return stem.error();
        }
        stem->id = QStringLiteral("media-audio-") + shortID(item.id);
        stem->name = item.name + QStringLiteral(" (audio)");
        media.mediaAudio[item.id] = *stem;
    }

    progress_(0.04, QStringLiteral("Writing audio stems"));
    // An empty result is not an error: it means that no file was recorded for this source or that
    // the file is no longer there. A path that cannot be resolved or a stem that cannot be written
    // still stops the build.
    const auto stem = [&](const std::optional<QString>& stored, const QString& fileName, const QString& id,
                          const QString& name) -> Result<std::optional<NLEAsset>> {
        if (!stored) {
            return std::optional<NLEAsset>();
        }
        const Result<QString> source = resolve(*stored);
        if (!source) {
            return source.error();
        }
        if (!QFileInfo::exists(*source)) {
            return std::optional<NLEAsset>();
        }
        if (isCancelled_()) {
            return ExportError::cancelled();
        }
        Result<NLEAsset> asset = writeWAV(*source, QDir(folder_).filePath(fileName), isCancelled_);
        if (!asset) {
            return asset.error();
        }
        asset->id = id;
        asset->name = name;
        return std::optional<NLEAsset>(*asset);
    };
    Result<std::optional<NLEAsset>> mic =
        stem(recording.microphoneFile, QStringLiteral("mic.wav"), QStringLiteral("mic"), QStringLiteral("Microphone"));
    if (!mic) {
        return mic.error();
    }
    media.mic = *mic;
    progress_(0.06, QStringLiteral("Writing audio stems"));
    Result<std::optional<NLEAsset>> system = stem(recording.systemAudioFile, QStringLiteral("system.wav"),
                                                  QStringLiteral("system"), QStringLiteral("System Audio"));
    if (!system) {
        return system.error();
    }
    media.system = *system;
    for (const ExtraAudioTrack& track : project.audio.extraTracks) {
        // Several tracks may play the same file; the first one writes the stem and the others
        // share it through the media id. A track whose media item is not in the project is skipped
        // below.
        if (media.music.count(track.mediaID)) {
            continue;
        }
        if (isCancelled_()) {
            return ExportError::cancelled();
        }
        const auto item = std::find_if(project.media.begin(), project.media.end(),
                                       [&](const MediaItem& candidate) { return candidate.id == track.mediaID; });
        if (item == project.media.end()) {
            continue;
        }
        const Result<QString> source = resolve(item->path);
        if (!source) {
            return source.error();
        }
        // An item that is both played as a clip and used as music gets two stems, with different
        // prefixes in file name and id, so the two can be looked up separately.
        const QString stemName =
            uniqueName(QStringLiteral("music-") + mediaFileBase(item->name), QStringLiteral(".wav"), taken);
        Result<NLEAsset> music = writeWAV(*source, QDir(folder_).filePath(stemName), isCancelled_);
        if (!music) {
            return music.error();
        }
        music->id = QStringLiteral("music-") + shortID(item->id);
        music->name = item->name;
        media.music[track.mediaID] = *music;
    }
    if (isCancelled_()) {
        return ExportError::cancelled();
    }

    // One renderer serves the three steps below through the context. Their order matters:
    // writeLayers() returns the camera source that writeFreezeStills() takes.
    FrameRenderer renderer(bundlePath_);
    const NLEBuildContext context{plan_, renderer, bundlePath_, folder_, isCancelled_, progress_};
    if (Result<void> stills = HandoffStills::writeStills(context, media); !stills) {
        return stills.error();
    }
    Result<std::optional<HandoffStills::CameraLayerSource>> camera =
        AlphaLayerWriter::writeLayers(context, options_, media);
    if (!camera) {
        return camera.error();
    }
    // The star unwraps the Result, not the optional inside it, so without a camera source the
    // freeze step receives an empty optional.
    if (Result<void> freeze = HandoffStills::writeFreezeStills(context, *camera, media); !freeze) {
        return freeze.error();
    }
    return media;
}

} // namespace vorlen
