/*
 * Adds generated music or a generated sound effect to the project as an extra audio track. Each
 * handler checks its arguments first, then has a worker make the sound file and copy it into the
 * bundle, and only then edits the document through addBed(). Workers receive plain copies and
 * never touch the context. The genre and effect names in the schemas, the name lookup and the
 * error messages come from the same case arrays, so they cannot drift apart.
 */
#include "Agent/Tools/CameraAndSoundTools.h"

#include "Agent/Context/AgentContext.h"
#include "Agent/Framework/AgentSummary.h"
#include "Agent/Framework/ProgressThrottle.h"
#include "Agent/Framework/ToolCall.h"
#include "Agent/Framework/ToolHelpers.h"
#include "Agent/Framework/ToolSchema.h"
#include "Base/Coding.h"
#include "Core/Bundle/MediaImport.h"
#include "Core/Document/AudioSettings.h"
#include "Core/Document/MediaItem.h"
#include "Render/Music/MusicGenerator.h"
#include "Render/Music/MusicGenre.h"
#include "Render/Music/SoundEffect.h"
#include "Render/Music/SoundEffectFile.h"

#include <QDir>
#include <QFile>
#include <QFuture>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace vorlen::AgentToolbox {

namespace {

// Raw texts in array order, used both as the choices in a schema and in the message for an unknown
// name.
template <class E, std::size_t N> QStringList rawNames(const std::array<E, N>& cases)
{
    QStringList names;
    for (const E value : cases) {
        names << rawValue(value);
    }
    return names;
}

// The case whose raw text equals `word` once both are normalised.
template <class E, std::size_t N> std::optional<E> byRawName(const std::array<E, N>& cases, const QString& word)
{
    const QString wanted = AgentTool::normalize(word);
    for (const E value : cases) {
        // Both sides go through the same normalisation, so spellings that normalise alike match;
        // the first match wins.
        if (AgentTool::normalize(rawValue(value)) == wanted) {
            return value;
        }
    }
    return std::nullopt;
}

// The media file and its bed appended to the project as one step. When the step fails the copied file is removed
// again, so a failed call leaves no stray file in the bundle.
AgentResult<bool> addBed(AgentContext& context, const QString& label, const MediaItem& item, double start,
                         double volume, bool loop)
{
    // The track refers to the media item by id, so the item has to go into the project too.
    ExtraAudioTrack bed(item.id);
    bed.start = start;
    bed.volume = volume;
    bed.loop = loop;
    const AgentResult<bool> changed = context.applyEdit(label, [&item, &bed](Project& project) {
        // Both entries go in with one step; a bed without its item would point at an id the
        // project does not know.
        project.media.push_back(item);
        project.audio.extraTracks.push_back(bed);
        return AgentResult<void>{};
    });
    if (!changed) {
        // Reached on an error only: `!changed` asks whether the result holds an error, not whether
        // the flag inside is false. The item's path is relative to the bundle.
        QFile::remove(QDir(context.bundleURL()).filePath(item.path));
    }
    return changed;
}

void report(ToolCall& call, ProgressThrottle& throttle, double fraction, const QString& message)
{
    if (throttle.shouldReport(fraction)) {
        call.progress(fraction, message);
    }
}

// Arguments are settled before the first await, so a wrong genre costs no rendering and leaves no
// file. A failure in either worker ends the call before the document is touched.
QCoro::Task<AgentResult<ToolOutput>> addMusic(ToolCall& call)
{
    const AgentResult<std::shared_ptr<AgentContext>> found = call.context();
    if (!found) {
        co_return found.error();
    }
    const std::shared_ptr<AgentContext> context = found.value();
    const AgentResult<QString> word = call.args.requireString(QStringLiteral("genre"));
    if (!word) {
        co_return word.error();
    }
    const std::optional<MusicGenre> genre = byRawName(kMusicGenres, word.value());
    if (!genre) {
        co_return AgentError::invalidArgument(QStringLiteral("genre must be one of ") +
                                              rawNames(kMusicGenres).join(QStringLiteral(", ")));
    }
    // Callers count tracks from 1, the array from 0. A missing number gives index 0, 0 is raised
    // to 1 and gives index 0, and 7 is lowered to 3 and gives index 2.
    std::int64_t trackIndex = 0;
    if (const std::optional<std::int64_t> number = call.args.intValue(QStringLiteral("track"))) {
        trackIndex = std::clamp<std::int64_t>(*number, 1, 3) - 1;
    }
    const MusicTrack track = tracks(*genre)[static_cast<size_t>(trackIndex)];
    const double volume = std::clamp(call.args.doubleValue(QStringLiteral("volume")).value_or(0.25), 0.0, 1.0);
    // Taken out as text before the awaits, so the workers need no access to the context.
    const QString bundle = context->bundleURL();

    // Rendering a track the first time takes seconds; it runs on a worker so the main thread keeps serving.
    ProgressThrottle throttle;
    report(call, throttle, 0, QStringLiteral("Making the music"));
    QFuture<Result<QString>> rendering = QtConcurrent::run([track] { return MusicGenerator::file(track); });
    const Result<QString> file = co_await std::move(rendering);
    if (!file) {
        co_return AgentError::fromError(file.error());
    }
    report(call, throttle, 0.9, QStringLiteral("Copying the music into the project"));
    const QString source = file.value();
    const QString name = track.name;
    QFuture<Result<MediaItem>> copying = QtConcurrent::run(
        [source, name, bundle] { return MediaImport::copyAudio(source, name, QStringLiteral("Music"), bundle); });
    const Result<MediaItem> item = co_await std::move(copying);
    if (!item) {
        co_return AgentError::fromError(item.error());
    }
    // Start 0 and loop true make this a bed from the beginning on, in contrast to the single
    // effect below.
    const AgentResult<bool> changed = addBed(*context, QStringLiteral("Add music"), item.value(), 0, volume, true);
    if (!changed) {
        co_return changed.error();
    }
    report(call, throttle, 1, QStringLiteral("Music added"));

    const double length = track.duration();
    // Whole seconds by truncation: 125.7 becomes 125 and is shown as 2:05, the seconds padded to
    // two digits.
    const auto wholeSeconds = static_cast<std::int64_t>(length);
    const QString summary = QStringLiteral("Added %1 track “%2” (%3:%4, loops)")
                                .arg(title(*genre), track.name)
                                .arg(wholeSeconds / 60)
                                .arg(wholeSeconds % 60, 2, 10, QLatin1Char('0'));
    const JSONValue trackSummary = JSONValue::object({{QStringLiteral("name"), track.name},
                                                      {QStringLiteral("genre"), rawValue(*genre)},
                                                      {QStringLiteral("duration"), AgentSummary::r3(length)},
                                                      {QStringLiteral("volume"), AgentSummary::r3(volume)}});
    // No previous duration is given, because a new audio track adds no clip to the timeline.
    co_return ToolHelpers::edited(*context, summary, changed.value(), std::nullopt,
                                  {{QStringLiteral("track"), trackSummary}});
}

// Follows addMusic but without progress reports, and with making and copying joined in one worker
// job.
QCoro::Task<AgentResult<ToolOutput>> addSoundEffect(ToolCall& call)
{
    const AgentResult<std::shared_ptr<AgentContext>> found = call.context();
    if (!found) {
        co_return found.error();
    }
    const std::shared_ptr<AgentContext> context = found.value();
    const AgentResult<QString> word = call.args.requireString(QStringLiteral("effect"));
    if (!word) {
        co_return word.error();
    }
    const std::optional<SoundEffect> effect = byRawName(kSoundEffects, word.value());
    if (!effect) {
        co_return AgentError::invalidArgument(QStringLiteral("effect must be one of ") +
                                              rawNames(kSoundEffects).join(QStringLiteral(", ")));
    }
    // Anything that is not a number counts as 0 here. On a 10 s timeline 12 ends up at 9.95 and -1
    // at 0; on an empty one the start is 0.
    const double at = call.args.doubleValue(QStringLiteral("at")).value_or(0);
    const double duration = context->project().duration();
    const double volume = std::clamp(call.args.doubleValue(QStringLiteral("volume")).value_or(0.8), 0.0, 1.0);
    const QString bundle = context->bundleURL();
    const QString name = title(*effect);
    const SoundEffect chosen = *effect;

    // The return type is spelled out because the lambda returns an error in one branch and a
    // MediaItem result in the other.
    QFuture<Result<MediaItem>> making = QtConcurrent::run([chosen, name, bundle]() -> Result<MediaItem> {
        const Result<QString> source = file(chosen);
        if (!source) {
            return source.error();
        }
        return MediaImport::copyAudio(source.value(), name, QStringLiteral("Sound effects"), bundle);
    });
    const Result<MediaItem> item = co_await std::move(making);
    if (!item) {
        co_return AgentError::fromError(item.error());
    }
    // Never in the last 0.05 s, where the closing fade would swallow it.
    const double start = std::min(std::max(at, 0.0), std::max(duration - 0.05, 0.0));
    const AgentResult<bool> changed =
        addBed(*context, QStringLiteral("Add ") + name, item.value(), start, volume, false);
    if (!changed) {
        co_return changed.error();
    }
    const QString summary = QStringLiteral("Added %1 at %2 s").arg(name, fmt(start));
    co_return ToolHelpers::edited(
        *context, summary, changed.value(), std::nullopt,
        {{QStringLiteral("effect"), rawValue(*effect)}, {QStringLiteral("at"), AgentSummary::r3(start)}});
}

} // namespace

// The genre list is built from kMusicGenres when the entry is made, so a new genre appears in the
// schema by itself. The volume default matches the fallback in addMusic and has to change with it.
AgentTool addMusicTool()
{
    AgentTool tool;
    tool.name = QStringLiteral("add_music");
    tool.title = QStringLiteral("Add background music");
    tool.description = QStringLiteral(
        "Adds background music made on this computer (royalty-free, offline): picks a genre and one of its 3 tracks, "
        "loops it under the whole video at a low volume. Turn on ducking with set_audio to lower it while someone "
        "speaks.");
    tool.kind = AgentTool::Kind::edit;
    tool.needsProject = true;
    tool.properties = {
        {QStringLiteral("genre"), ToolSchema::string(QStringLiteral("Music genre"), rawNames(kMusicGenres))},
        {QStringLiteral("track"), ToolSchema::integer(QStringLiteral("Track 1–3 of the genre"), 1, 3)},
        {QStringLiteral("volume"), ToolSchema::number(QStringLiteral("Volume 0–1"), 0, 1, 0.25)},
    };
    tool.required = {QStringLiteral("genre")};
    tool.run = addMusic;
    return tool;
}

// The 0.8 announced for the volume matches the fallback in addSoundEffect. The time has a lower
// bound alone; its upper bound depends on the project and is applied in the handler.
AgentTool addSoundEffectTool()
{
    AgentTool tool;
    tool.name = QStringLiteral("add_sound_effect");
    tool.title = QStringLiteral("Add sound effect");
    tool.description = QStringLiteral("Adds a short sound effect made on this computer at a timeline time (e.g. a "
                                      "whoosh on a transition, a pop when something appears, a click on a button "
                                      "press).");
    tool.kind = AgentTool::Kind::edit;
    tool.needsProject = true;
    tool.properties = {
        {QStringLiteral("effect"), ToolSchema::string(QStringLiteral("Sound effect"), rawNames(kSoundEffects))},
        {QStringLiteral("at"), ToolSchema::number(QStringLiteral("Timeline seconds"), 0)},
        {QStringLiteral("volume"), ToolSchema::number(QStringLiteral("Volume 0–1"), 0, 1, 0.8)},
    };
    tool.required = {QStringLiteral("effect"), QStringLiteral("at")};
    tool.run = addSoundEffect;
    return tool;
}

} // namespace vorlen::AgentToolbox
