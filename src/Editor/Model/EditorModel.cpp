/*
 * Holds one open recording project in memory together with its undo history, preview, playback
 * state and autosave. User edits, undo, redo, agent edits and documents changed on disk all end in
 * apply(), which swaps the project, updates the shared render context, rebuilds the composition or
 * just redraws the frame, and schedules a save. Slow work goes through inBackground(), and
 * generation counters drop composition builds and posters that newer ones have overtaken.
 * lastDiskSnapshot_ holds the project bytes last taken in or written; save() and reloadFromDisk()
 * compare the file with it to tell outside writes from their own. History must be recorded before
 * apply(), because apply() overwrites project_.
 */
#include "Editor/Model/EditorModel.h"

#include "Core/Bundle/FileCopy.h"
#include "Core/Bundle/ProjectBundle.h"
#include "Core/Document/AutoZoom.h"
#include "Core/Document/RepeatedFrames.h"
#include "Core/Document/TimeText.h"
#include "Core/Settings/Prefs.h"
#include "Core/Settings/PrefsDefaults.h"
#include "Editor/Model/ProjectMerge.h"
#include "Platform/Process/AtomicFile.h"
#include "Platform/Process/FolderFileWatch.h"
#include "Render/Audio/ClipTrackEnvelope.h"
#include "Render/Composition/CompositionBuilder.h"
#include "Render/Composition/VideoCompositor.h"
#include "Render/RenderContext.h"
#include "Services/Shield/SecretShield.h"

#include <QBuffer>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vorlen {

namespace {

// An unopenable file gives nullopt, while an empty file gives empty bytes. save() relies on the
// difference: nullopt leads straight to a fresh write, empty bytes are checked as an outside
// change.
std::optional<QByteArray> readEditorProjectFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return file.readAll();
}

// Collects the masks in overlay order, so apply() can compare two projects by their masks alone.
// Moving an unredacted overlay leaves the list equal; swapping two different masks does not.
std::vector<Redaction> editorMaskList(const Project& project)
{
    std::vector<Redaction> masks;
    for (const Overlay& overlay : project.overlays) {
        if (overlay.redaction) {
            masks.push_back(*overlay.redaction);
        }
    }
    return masks;
}

// An unset, empty or unresolvable stored name all give nullopt, so callers have one case to check
// for a file that is not available.
std::optional<QString> editorBundleFile(const QString& bundle, const std::optional<QString>& stored)
{
    if (!stored || stored->isEmpty()) {
        return std::nullopt;
    }
    auto resolved = ProjectBundle::resolve(bundle, *stored);
    if (!resolved) {
        return std::nullopt;
    }
    return *resolved;
}

} // namespace

// ---- Environment and opening

EditorEnvironment EditorEnvironment::standard(std::shared_ptr<EditorPlayer> player,
                                              std::shared_ptr<EditorDialogs> dialogs)
{
    // The callbacks set below capture nothing, so the model can copy them into background work
    // that does not refer back to the environment.
    EditorEnvironment environment;
    environment.player = std::move(player);
    environment.dialogs = std::move(dialogs);
    environment.clock = std::make_shared<SystemEditorClock>();
    environment.buildComposition = [](const Project& project, const QString& bundle,
                                      std::shared_ptr<RenderContext> context, QSizeF renderSize) {
        return CompositionBuilder::build(project, bundle, std::move(context), renderSize,
                                         EditorModel::kPreviewFrameRate);
    };
    environment.renderFrame = [](std::shared_ptr<const Composition> composition,
                                 double seconds) -> std::optional<QImage> {
        VideoCompositor compositor(std::move(composition));
        QImage frame = compositor.render(ticksFromSeconds(seconds));
        // A null image becomes nullopt here, which lets callers test the optional alone before
        // they use the frame.
        if (frame.isNull()) {
            return std::nullopt;
        }
        return frame;
    };
    environment.loadWaveform = [](const std::optional<QString>& mic, const std::optional<QString>& system,
                                  const QString& cacheDir) { return Waveform::load(mic, system, cacheDir); };
    environment.makeFilmstrip = [](const QString& movie, double duration, const QString& cacheDir, int height) {
        return ThumbnailStrip::generate(movie, duration, cacheDir, std::nullopt, height);
    };
    environment.makeShieldThumbnails = &ShieldThumbnails::make;
    environment.scanSecrets = [](const Project& project, const QString& bundle, const SecretScanOptions& options,
                                 const SecretScanner::Progress& progress, const std::atomic<bool>* cancel) {
        return SecretShield::scan(project, bundle, options, progress, TesseractRecognizerFactory(), cancel);
    };
    return environment;
}

// Runs on a worker thread when called from open(), so it builds a plain EditorOpening and touches
// no model. The raw bytes are kept beside the decoded project because later disk checks compare
// bytes, not documents.
Result<EditorOpening> EditorModel::load(const QString& bundle)
{
    const QString path = ProjectBundle::projectFilePath(bundle);
    QFile file(path);
    if (!file.exists()) {
        return Error::make(Error::Code::notFound, QStringLiteral("The project file %1 does not exist.").arg(path));
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return Error::make(Error::Code::io,
                           QStringLiteral("The project file %1 cannot be read: %2").arg(path, file.errorString()));
    }
    EditorOpening opening;
    opening.bundleURL = bundle;
    opening.projectBytes = file.readAll();
    auto project = ProjectBundle::decode(opening.projectBytes, path);
    if (!project) {
        return project.error();
    }
    opening.project = std::move(project).value();
    // Unreadable events do not stop the project from opening: opening.events then keeps its
    // default value and the steps below work with that.
    if (auto events = ProjectBundle::loadEvents(opening.project, bundle)) {
        opening.events = std::move(events).value();
    }
    // Zooms are generated just for a project that has none, so existing ones are kept. The new
    // zooms are in memory and not in projectBytes, which still mirrors the file as read.
    if (opening.project.autoZoom.enabled && opening.project.zooms.empty()) {
        opening.project.generateAutoZooms(opening.events, opening.project.autoZoom.intensity,
                                          readAutoZoomPreferences());
    }
    // The context is made after the zooms are filled in, so it starts from the same project that
    // the model will hold.
    opening.renderContext = RenderContext::make(opening.project, opening.events, bundle, false, false, std::nullopt);
    return opening;
}

QCoro::Task<Result<std::shared_ptr<EditorModel>>> EditorModel::open(QString bundle, EditorEnvironment environment)
{
    // The worker gets its own copy of the path. The model is built after the co_await and not in
    // the worker, because a QObject belongs to the thread that creates it.
    auto loading = QtConcurrent::run([bundle] { return std::make_shared<Result<EditorOpening>>(load(bundle)); });
    std::shared_ptr<Result<EditorOpening>> opening = co_await loading;
    if (!*opening) {
        co_return opening->error();
    }
    co_return std::make_shared<EditorModel>(std::move(*opening).value(), std::move(environment));
}

// Members are initialised in declaration order, not in the order written here. player_, dialogs_
// and clock_ must therefore be declared before environment_, which moves the environment away, and
// lookWriter_ after clock_.
EditorModel::EditorModel(EditorOpening opening, EditorEnvironment environment)
    : bundleURL_(std::move(opening.bundleURL)), events_(std::move(opening.events)),
      renderContext_(std::move(opening.renderContext)), player_(environment.player), dialogs_(environment.dialogs),
      clock_(environment.clock), environment_(std::move(environment)), project_(std::move(opening.project)),
      lookWriter_(clock_)
{
    Q_ASSERT(player_ && clock_ && renderContext_);
    showFilmstrip_ = Prefs::value(Prefs::showFilmstrips);
    projectWhenOpened_ = project_;
    duration_ = project_.duration();

    // The player is shared and may outlive the model, so its observers hold a QPointer that turns
    // null when the model is destroyed.
    QPointer<EditorModel> self(this);
    player_->setObservers(
        [self](double seconds) {
            if (self) {
                self->playerTimeChanged(seconds);
            }
        },
        [self](EditorPlayer::Status status) {
            if (self) {
                self->playerStatusChanged(status);
            }
        });
    // The first build starts at time 0. It is requested before analyzeMedia(), whose Quick Look
    // thumbnail has to wait for built_.
    rebuild(false);
    analyzeMedia();
    if (const std::optional<RecordingInfo>& recording = project_.recording;
        recording && recording->frameCount && recording->repeatedFrames) {
        if (auto warning =
                repeatedFramesWarning(*recording->repeatedFrames, *recording->frameCount, recording->frameRate)) {
            setStatusMessage(*warning);
            // Kept apart from the status message so that flashFor() can bring the warning back
            // after a passing message has expired.
            openingNote_ = *warning;
        }
    }

    // The snapshot must be in place before the watch starts, since a reload compares the file with
    // it to decide whether anything changed.
    lastDiskSnapshot_ = std::move(opening.projectBytes);
    startWatchingProjectFile();
    // A write between the worker's read and the watch would otherwise go unseen.
    if (fileWatcher_) {
        const std::optional<QByteArray> now = readEditorProjectFile(ProjectBundle::projectFilePath(bundleURL_));
        if (now && now != lastDiskSnapshot_) {
            scheduleReload();
        }
    }
}

// Cancelling the autosave timer drops the pending write without running it, so edits that must
// reach the disk need a save() before destruction. The look writer, in contrast, is flushed here.
EditorModel::~EditorModel()
{
    lookWriter_.flush();
    if (saveTimer_) {
        clock_->cancel(*saveTimer_);
    }
    if (shieldThumbTimer_) {
        clock_->cancel(*shieldThumbTimer_);
    }
}

// ---- Derived values

QSizeF EditorModel::sourceSize() const
{
    // Without a recording there is no pixel size to take, so 1920 by 1080 stands in and the canvas
    // size can still be computed.
    if (!project_.recording) {
        return {1920, 1080};
    }
    return {static_cast<double>(project_.recording->pixelWidth), static_cast<double>(project_.recording->pixelHeight)};
}

QSizeF EditorModel::canvasSize() const
{
    return project_.canvas.size(sourceSize());
}

// The "audio" lane is not in this set; apply() adds it to the visible lanes when an extra audio
// track appears.
QSet<QString> EditorModel::defaultVisibleLanes()
{
    return {QStringLiteral("captions"), QStringLiteral("zoom"), QStringLiteral("camera"),
            QStringLiteral("markers"),  QStringLiteral("keys"), QStringLiteral("shield")};
}

// ---- Edits, undo and redo

void EditorModel::edit(const std::optional<QString>& label, const std::function<void(Project&)>& body)
{
    // The body works on a copy, so the old state stays available for the comparison and the
    // history. An edit that changes nothing leaves the history, the dirty flag and the autosave
    // timer alone.
    Project changed = project_;
    body(changed);
    if (changed == project_) {
        return;
    }
    const double now = clock_->now();
    // Edits with the same label share one undo step while each follows the last within
    // kCoalesceSeconds. Three quick slider changes record once, before the first, so one undo
    // reverts all three. The window slides, because the time is renewed on each edit. An edit
    // without a label gets its own step.
    const bool coalesces =
        label && lastCoalesceKey_ && *label == *lastCoalesceKey_ && now - lastCoalesceTime_ < kCoalesceSeconds;
    if (coalesces) {
        // No step is recorded on this path, so the redo steps have to be dropped explicitly; they
        // belong to a state that this edit has left behind.
        history_.clearRedo();
    } else {
        history_.record(project_, EditAuthor::user, true);
    }
    lastCoalesceKey_ = label;
    lastCoalesceTime_ = now;
    // Must come before apply(), which replaces project_ and takes the contents of changed.
    lookWriter_.noteEdit(project_, changed);
    apply(std::move(changed));
}

void EditorModel::undo()
{
    std::optional<EditHistory::Step> step = history_.undo(project_);
    if (!step) {
        flash(QStringLiteral("Nothing to undo"));
        return;
    }
    // Without this reset, an edit with the same label shortly after the undo would coalesce and
    // leave no step to return to the state shown now.
    lastCoalesceKey_.reset();
    lookWriter_.noteEdit(project_, step->project);
    // Undo takes the same route as an edit, so it also marks the project dirty, rebuilds where
    // needed and schedules a save.
    apply(std::move(step->project));
    flash(QStringLiteral("Undo"));
}

void EditorModel::redo()
{
    std::optional<EditHistory::Step> step = history_.redo(project_);
    if (!step) {
        flash(QStringLiteral("Nothing to redo"));
        return;
    }
    // As in undo(), the next edit must open a step of its own, even if it repeats the last label
    // within the coalescing window.
    lastCoalesceKey_.reset();
    lookWriter_.noteEdit(project_, step->project);
    apply(std::move(step->project));
    flash(QStringLiteral("Redo"));
}

Result<void> EditorModel::applyExternal(const QString& label, const std::function<Result<void>(Project&)>& body)
{
    // The body gets a copy, so if it fails halfway its partial changes are thrown away and
    // project_, the history and the file stay as they were.
    Project changed = project_;
    if (Result<void> done = body(changed); !done) {
        return done.error();
    }
    if (changed == project_) {
        return {};
    }
    // Recorded under the agent as author and never coalesced. Clearing the key below also keeps
    // the user's next edit from merging into the agent's step.
    history_.record(project_, EditAuthor::agent, true);
    lastCoalesceKey_.reset();
    apply(std::move(changed));
    // Writes at once instead of waiting for the autosave that apply() has just scheduled.
    save();
    flash(label);
    return {};
}

void EditorModel::applyAgentEdit(const QString& label, Project edited)
{
    (void)applyExternal(QStringLiteral("Agent: ") + label, [&edited](Project& project) -> Result<void> {
        // Moves the captured project out, so this body is good for one call; applyExternal() makes
        // exactly one.
        project = std::move(edited);
        return {};
    });
}

// ---- Applying a document

void EditorModel::apply(Project project)
{
    // The old project is kept for the comparisons below, which decide how much has to be redone.
    const Project previous = std::exchange(project_, std::move(project));
    setDirty(true);
    // The context must hold the new project before a rebuild or redraw starts, since both draw
    // with it.
    renderContext_->update(project_);
    assign(duration_, project_.duration(), Field::duration);

    // Both canvases are measured against the new source size, so a canvas change that gives the
    // same pixel size costs a redraw and not a rebuild. A changed recording is caught by its own
    // comparison.
    const QSizeF source = sourceSize();
    const bool needsRebuild = previous.clips != project_.clips || previous.audio != project_.audio ||
                              previous.media != project_.media || previous.recording != project_.recording ||
                              previous.canvas.size(source) != project_.canvas.size(source);
    // Passes false because a change of clips or audio already sets needsRebuild; true could start
    // a second build for the same edit.
    if (previous.audio.ducking != project_.audio.ducking || previous.clips != project_.clips) {
        updateSpeechRanges(false);
    }
    if (editorMaskList(previous) != editorMaskList(project_)) {
        scheduleShieldThumbnailRefresh();
    }
    // Going from 0 extra tracks to 1 reveals the lane, so the new track is visible. Removing
    // tracks does not hide it again.
    if (project_.audio.extraTracks.size() > previous.audio.extraTracks.size() &&
        !visibleLanes_.contains(QStringLiteral("audio"))) {
        QSet<QString> lanes = visibleLanes_;
        lanes.insert(QStringLiteral("audio"));
        setVisibleLanes(std::move(lanes));
    }
    // Sent after project_, duration_ and the render context agree with each other, so listeners
    // read a consistent state. The new composition is not there yet and is announced by
    // Field::built.
    emit changed(Field::project);
    if (needsRebuild) {
        rebuild(true);
    } else {
        refreshFrame();
    }
    scheduleSave();
}

// Does nothing until analyzeMedia() has delivered a waveform. The ranges are worked out against
// the current project, so they must be refreshed when its clips change.
void EditorModel::updateSpeechRanges(bool rebuildAfter)
{
    if (!waveform_) {
        return;
    }
    renderContext_->setSpeechRanges(speechTimelineRanges(project_, waveform_->speechRanges()));
    if (rebuildAfter && project_.audio.ducking) {
        rebuild(true);
    }
}

// ---- Saving

void EditorModel::scheduleSave()
{
    if (isDiscarded) {
        return;
    }
    // Each change restarts the countdown, so a run of edits is written once, kAutosaveSeconds
    // after the last of them.
    if (saveTimer_) {
        clock_->cancel(*saveTimer_);
    }
    QPointer<EditorModel> self(this);
    saveTimer_ = clock_->after(kAutosaveSeconds, [self] {
        if (self) {
            // The id is cleared before saving because this timer has fired; a later scheduleSave()
            // must not cancel a spent id.
            self->saveTimer_.reset();
            self->save();
        }
    });
}

// Returns true when the file ends up matching project_, whether or not a write was needed.
// Headless and discarded models never write and return false.
bool EditorModel::save()
{
    if (environment_.isHeadless || isDiscarded) {
        return false;
    }
    const QString path = ProjectBundle::projectFilePath(bundleURL_);
    const std::optional<QByteArray> onDisk = readEditorProjectFile(path);
    if (onDisk && onDisk != lastDiskSnapshot_) {
        // Another program wrote since we last looked: take its document in rather than write over it.
        if (auto outside = ProjectBundle::decode(*onDisk, path)) {
            // False means that project_ now equals the outside document, so there is nothing to
            // write. True means that project_ holds edits the file lacks, and control goes on to
            // encode and write them.
            if (!takeInOutsideDocument(std::move(outside).value(), *onDisk)) {
                // Needed for an outside document that already equalled project_:
                // takeInOutsideDocument() returns early there and leaves the dirty flag as it was.
                setDirty(false);
                return true;
            }
        } else if (!keepCorruptFileAside(path)) {
            // The damaged file is about to be overwritten, so without a copy of it the save stops
            // and the file stays untouched.
            setStatusMessage(QStringLiteral("Save failed: the damaged file %1 could not be kept aside.").arg(path));
            return false;
        }
    }
    auto bytes = ProjectBundle::encode(project_);
    if (!bytes) {
        setStatusMessage(QStringLiteral("Save failed: ") + bytes.error().message);
        return false;
    }
    // Identical bytes are not written again, which spares the watcher a needless change. A missing
    // file compares as different and is created.
    if (onDisk != *bytes) {
        AtomicFile::removeStaleTemporaries(path);
        if (Result<void> written = AtomicFile::write(path, *bytes); !written) {
            setStatusMessage(QStringLiteral("Save failed: ") + written.error().message);
            return false;
        }
    }
    // Remembering our own bytes is what makes the watcher's reload of this write end early in
    // reloadFromDisk().
    lastDiskSnapshot_ = std::move(bytes).value();
    setDirty(false);
    return true;
}

// The name carries a UTC stamp down to the second. If that name is taken, the next tries end in
// -2, -3 and so on, so an earlier copy is not overwritten.
bool EditorModel::keepCorruptFileAside(const QString& path)
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = QStringLiteral("%1.corrupt-%2").arg(path, stamp);
    for (int attempt = 2; QFileInfo::exists(aside); ++attempt) {
        aside = QStringLiteral("%1.corrupt-%2-%3").arg(path, stamp).arg(attempt);
    }
    return copyFileAsNew(path, aside).has_value();
}

// ---- Watching project.json

void EditorModel::startWatchingProjectFile()
{
    if (environment_.isHeadless) {
        return;
    }
    // The old watch is dropped first. If no new one can be started, the model goes on without it,
    // and save() still notices outside writes by comparing bytes.
    fileWatcher_.reset();
    auto watch = FolderFileWatch::start(bundleURL_, QString::fromLatin1(ProjectBundle::projectFile));
    if (!watch) {
        return;
    }
    fileWatcher_ = std::move(watch).value();
    connect(fileWatcher_.get(), &FolderFileWatch::changed, this, [this](bool) { scheduleReload(); });
}

void EditorModel::scheduleReload()
{
    // Earlier timers are not cancelled, so a burst of notifications queues several reloads. Once
    // the first has taken the bytes in, the others find them equal to the snapshot and return.
    QPointer<EditorModel> self(this);
    clock_->after(kReloadDelaySeconds, [self] {
        if (self) {
            self->reloadFromDisk();
        }
    });
}

void EditorModel::reloadFromDisk()
{
    const QString path = ProjectBundle::projectFilePath(bundleURL_);
    const std::optional<QByteArray> bytes = readEditorProjectFile(path);
    // Equal bytes are our own last write or a version already taken in. A missing file is ignored
    // too, and the project in memory stays as it is.
    if (!bytes || bytes == lastDiskSnapshot_) {
        return;
    }
    auto decoded = ProjectBundle::decode(*bytes, path);
    // Content that cannot be decoded, such as a half-written file, is skipped without touching the
    // snapshot. If it is still there at the next save(), that method sees the difference and keeps
    // a copy aside.
    if (!decoded) {
        return;
    }
    if (takeInOutsideDocument(std::move(decoded).value(), *bytes)) {
        save();
    }
}

// Returns true if project_ now holds unsaved edits on top of the outside document and must be
// written, false if both are equal. Shared by save() and reloadFromDisk().
bool EditorModel::takeInOutsideDocument(Project theirs, QByteArray bytes)
{
    std::optional<Project> known;
    // The last snapshot is the common ancestor for the merge, and it has to be decoded before the
    // next step overwrites it. With no unsaved edits no ancestor is needed.
    if (isDirty_ && lastDiskSnapshot_) {
        if (auto decoded = ProjectBundle::decode(*lastDiskSnapshot_, ProjectBundle::projectFilePath(bundleURL_))) {
            known = std::move(decoded).value();
        }
    }
    lastDiskSnapshot_ = std::move(bytes);
    if (theirs == project_) {
        return false;
    }
    // Without a known ancestor nothing tells their changes from ours: ours stay, theirs are one undo away.
    Project merged = !isDirty_ ? theirs : known ? ProjectMerge::merge(*known, theirs, project_) : project_;
    lastCoalesceKey_.reset();
    // Holds when there were no unsaved edits, or when merging them changed nothing in the outside
    // document.
    if (merged == theirs) {
        // Not the user's own step: an agent's undo may take it back.
        history_.record(project_, EditAuthor::agent, false);
        apply(std::move(theirs));
        // apply() has just set the dirty flag and scheduled a save, but this state came from the
        // file. Both are taken back, and they must be taken back after apply().
        setDirty(false);
        if (saveTimer_) {
            clock_->cancel(*saveTimer_);
            saveTimer_.reset();
        }
        flash(QStringLiteral("Updated from disk"));
        return false;
    }
    // The outside document becomes a step of its own, and the unsaved edits are laid over it as the user's.
    if (merged != project_) {
        history_.record(project_, EditAuthor::agent, false);
    }
    history_.record(std::move(theirs), EditAuthor::user, false);
    apply(std::move(merged));
    flash(QStringLiteral("Updated from disk; your unsaved changes are kept"));
    return true;
}

// ---- Status

void EditorModel::flash(const QString& message)
{
    flashFor(message, kFlashSeconds);
}

void EditorModel::flashFor(const QString& message, double seconds)
{
    setStatusMessage(message);
    QPointer<EditorModel> self(this);
    clock_->after(seconds, [self, message] {
        // Comparing the text keeps an old timer from wiping a newer message. What comes back is
        // the opening note, or nothing once that has been dismissed.
        if (self && self->statusMessage_ == message) {
            self->setStatusMessage(self->openingNote_);
        }
    });
}

void EditorModel::dismissOpeningNote()
{
    // The note is forgotten even while another message is showing, so that message will later
    // clear to nothing instead of bringing the note back.
    const std::optional<QString> note = std::exchange(openingNote_, std::nullopt);
    if (note && statusMessage_ == note) {
        setStatusMessage(std::nullopt);
    }
}

void EditorModel::setStatusMessage(std::optional<QString> message)
{
    statusMessage_ = std::move(message);
    emit changed(Field::statusMessage);
}

void EditorModel::setDirty(bool dirty)
{
    assign(isDirty_, dirty, Field::isDirty);
}

// ---- Preview

QSizeF EditorModel::previewRenderSize() const
{
    // The qualifier is required: inside the class, the member of the same name hides the free
    // function that takes the size and quality.
    return vorlen::previewRenderSize(canvasSize(), previewQuality_);
}

void EditorModel::rebuild(bool preservingTime)
{
    // Builds can overlap and finish in any order. Each takes the next number, and a result whose
    // number is no longer the latest is dropped, so an older project cannot replace a newer one in
    // the player.
    const quint64 generation = ++rebuildGeneration_;
    const bool wasPlaying = isPlaying_;
    // The worker gets copies of the project, path and size, so later edits do not alter its input.
    // The render context is shared and not copied.
    inBackground(
        [build = environment_.buildComposition, project = project_, bundle = bundleURL_, context = renderContext_,
         size = previewRenderSize()] { return build(project, bundle, context, size); },
        [this, generation, wasPlaying, preservingTime](Result<Composition> result) {
            if (generation != rebuildGeneration_) {
                return;
            }
            // A failed build leaves the previous composition and player item in place, so the last
            // good preview stays usable beside the error.
            if (!result) {
                assign(buildError_, std::optional<QString>(result.error().message), Field::buildError);
                return;
            }
            built_ = std::make_shared<const Composition>(std::move(result).value());
            // Normal speed uses varispeed and other rates use spectral; setPlaybackRate() applies
            // the same rule to an item that is already loaded.
            const PitchAlgorithm pitch = playbackRate_ == 1.0F ? PitchAlgorithm::varispeed : PitchAlgorithm::spectral;
            player_->replaceCurrentItem(EditorPlayer::Item{built_, pitch});
            emit changed(Field::built);
            player_->setMuted(timelineMuted_);
            assign(buildError_, std::optional<QString>(), Field::buildError);
            double target = 0;
            if (preservingTime) {
                // Keeps the playhead inside a shortened timeline: at 12 s in a composition now 8 s
                // long, the target is 8 s less the margin. The outer max gives 0 when the
                // composition is shorter than the margin.
                target = std::max(0.0, std::min(currentTime_, built_->durationSeconds() - kRebuildEndMargin));
            }
            QPointer<EditorModel> self(this);
            player_->seek(target, 0, [self, generation, target, wasPlaying](bool) {
                // Checked again because another rebuild may have started during the seek, and then
                // this item must not resume playback or move the playhead.
                if (!self || generation != self->rebuildGeneration_) {
                    return;
                }
                self->setCurrentTime(target);
                // Playback resumes after the seek has finished and not before, so it starts from
                // the restored position.
                if (wasPlaying) {
                    self->player_->playImmediately(self->playbackRate_);
                }
                if (self->environment_.isHeadless) {
                    self->updatePoster();
                }
            });
        });
}

void EditorModel::refreshFrame()
{
    // There is nothing to redraw without an item, and during playback new frames are drawn anyway.
    if (!player_->hasCurrentItem() || !built_ || isPlaying_) {
        return;
    }
    player_->refreshFrame();
}

void EditorModel::updatePoster()
{
    if (!built_) {
        return;
    }
    // Quick seeks start several renders, and the number lets the latest request win. A render that
    // fails leaves the previous poster in place.
    const quint64 generation = ++posterGeneration_;
    inBackground([render = environment_.renderFrame, composition = built_,
                  seconds = currentTime_] { return render(composition, seconds); },
                 [this, generation](std::optional<QImage> frame) {
                     if (generation != posterGeneration_ || !frame) {
                         return;
                     }
                     posterFrame_ = std::move(frame);
                     emit changed(Field::posterFrame);
                 });
}

// ---- Playback

void EditorModel::setCurrentTime(double seconds)
{
    assign(currentTime_, seconds, Field::currentTime);
}

void EditorModel::seek(double seconds, bool precise)
{
    // NaN, negative and infinite times all become 0, so positive infinity goes to the start and
    // not to the end. A finite time past the end stops kSeekEndMargin before it, or at 0 for a
    // very short project.
    const double from = std::isfinite(seconds) && seconds >= 0 ? seconds : 0.0;
    const double last = std::max(duration_ - kSeekEndMargin, 0.0);
    const double target = std::min(from, last);
    // Set directly because playerTimeChanged() ignores the player's reports while paused;
    // otherwise the playhead would not follow a seek on a paused project.
    setCurrentTime(target);
    if (environment_.isHeadless) {
        updatePoster();
    }
    // The player gets a time on a grid of 1/600 s: 1.2345 s is 740.7 steps, rounds to 741 and
    // becomes 1.235 s. An imprecise seek may land up to one frame away. currentTime_ keeps the
    // unrounded target.
    player_->seek(std::round(target * 600.0) / 600.0, precise ? 0.0 : kFrameSeconds, {});
}

void EditorModel::togglePlay()
{
    // isPlaying_ is not changed here; it follows when the player reports its new status to
    // playerStatusChanged().
    if (isPlaying_) {
        player_->pause();
        return;
    }
    // At or near the end there is nothing left to play, so playback restarts from the in point, or
    // from 0 if none is set.
    if (currentTime_ >= duration_ - kRestartMargin) {
        seek(project_.inPoint.value_or(0.0), true);
    }
    player_->playImmediately(playbackRate_);
}

void EditorModel::step(int frames)
{
    player_->pause();
    // Negative counts step back. seek() does the clamping, so a step back from 0 stays at 0.
    seek(currentTime_ + frames * kFrameSeconds, true);
}

void EditorModel::pause()
{
    player_->pause();
}

void EditorModel::setPlaybackRate(float rate)
{
    assign(playbackRate_, rate, Field::playbackRate);
    if (player_->hasCurrentItem()) {
        player_->setPitchAlgorithm(rate == 1.0F ? PitchAlgorithm::varispeed : PitchAlgorithm::spectral);
    }
    player_->setDefaultRate(rate);
    // While paused the rate is just stored; togglePlay() passes it on when playback starts.
    if (isPlaying_) {
        player_->setRate(rate);
    }
}

void EditorModel::setLoopInOut(bool loop)
{
    assign(loopInOut_, loop, Field::loopInOut);
}

void EditorModel::playerTimeChanged(double seconds)
{
    // Reports while paused are ignored, so they cannot overwrite the exact position that seek()
    // has set.
    if (!isPlaying_) {
        return;
    }
    setCurrentTime(seconds);
    // With an in point at 3 s and an out point at 8 s, a report of 8.02 s jumps back to 3 s.
    // Without an out point there is no loop.
    if (loopInOut_ && project_.outPoint && *project_.outPoint <= seconds) {
        seek(project_.inPoint.value_or(0.0), true);
    }
}

void EditorModel::playerStatusChanged(EditorPlayer::Status status)
{
    assign(isPlaying_, status == EditorPlayer::Status::playing, Field::isPlaying);
}

// ---- Media analysis

void EditorModel::analyzeMedia()
{
    // Comes before the recording check, so a project without a recording gets its Quick Look
    // thumbnail too.
    ensureQuickLookThumbnail(kQuickLookWaits);
    if (!project_.recording) {
        return;
    }
    const RecordingInfo recording = *project_.recording;
    const QString cache = ProjectBundle::cacheFolderPath(bundleURL_);
    const std::optional<QString> screen = editorBundleFile(bundleURL_, recording.screenFile);
    const std::optional<QString> mic = editorBundleFile(bundleURL_, recording.microphoneFile);
    const std::optional<QString> system = editorBundleFile(bundleURL_, recording.systemAudioFile);
    const bool markDeadAir = Prefs::value(Prefs::markDeadAir);
    inBackground(
        [filmstrip = environment_.makeFilmstrip, screen, duration = recording.duration, cache] {
            // A missing screen file gives an empty strip instead of an error, so the waveform step
            // that follows still runs.
            return screen ? filmstrip(*screen, duration, cache, kFilmstripHeight)
                          : std::vector<ThumbnailStrip::Frame>();
        },
        [this, mic, system, cache, markDeadAir](std::vector<ThumbnailStrip::Frame> frames) {
            thumbnails_ = std::move(frames);
            emit changed(Field::thumbnails);
            // Started from the filmstrip's completion, so the two heavy media reads run one after
            // the other.
            inBackground([load = environment_.loadWaveform, mic, system, cache] { return load(mic, system, cache); },
                         [this, markDeadAir](std::optional<Waveform> loaded) {
                             if (!loaded) {
                                 return;
                             }
                             waveform_ = std::move(loaded);
                             emit changed(Field::waveform);
                             if (markDeadAir) {
                                 deadAir_ = waveform_->silentRanges(kDeadAirMinSeconds);
                                 emit changed(Field::deadAir);
                             }
                             // Speech ranges become known here for the first time, outside any
                             // edit. With ducking on, the composition built earlier lacks them,
                             // hence the rebuild.
                             updateSpeechRanges(true);
                         });
        });
}

// ---- Project thumbnails

void EditorModel::saveThumbnail()
{
    if (!built_) {
        return;
    }
    // A thumbnail time stored in the project wins over the playhead. It is read before the render
    // starts, so moving the playhead meanwhile does not change the picture.
    const double seconds = project_.thumbnailTime.value_or(currentTime_);
    inBackground(
        [render = environment_.renderFrame, composition = built_, seconds] { return render(composition, seconds); },
        [this](std::optional<QImage> frame) {
            if (!frame) {
                return;
            }
            ProjectBundle::writeQuickLookThumbnail(*frame, bundleURL_);
            // The PNG is encoded in memory first, so the cover goes to disk in one atomic write
            // and a failed encoding leaves the old cover alone.
            QBuffer png;
            png.open(QIODevice::WriteOnly);
            if (frame->save(&png, "PNG")) {
                (void)AtomicFile::write(ProjectBundle::coverPath(bundleURL_), png.data());
                QGuiApplication::clipboard()->setImage(*frame);
            }
            const double shown = project_.thumbnailTime.value_or(currentTime_);
            flash(QStringLiteral("Thumbnail saved & copied (%1)").arg(formatTime(shown, true)));
        });
}

void EditorModel::renderFrame(double seconds, std::function<void(std::optional<QImage>)> done)
{
    // With nothing built, done runs right here, before this method returns; otherwise it runs
    // after the background render. Callers must cope with both.
    if (!built_) {
        done(std::nullopt);
        return;
    }
    inBackground(
        [render = environment_.renderFrame, composition = built_, seconds] { return render(composition, seconds); },
        std::move(done));
}

void EditorModel::ensureQuickLookThumbnail(int waitsLeft)
{
    if (isDiscarded || environment_.isHeadless ||
        QFileInfo::exists(ProjectBundle::quickLookThumbnailPath(bundleURL_))) {
        return;
    }
    if (!built_) {
        // Limits the polling for the first build. With waitsLeft at 2 there are three checks and
        // two waits, after which the thumbnail is given up.
        if (waitsLeft <= 0) {
            return;
        }
        QPointer<EditorModel> self(this);
        clock_->after(kQuickLookWaitSeconds, [self, waitsLeft] {
            if (self) {
                self->ensureQuickLookThumbnail(waitsLeft - 1);
            }
        });
        return;
    }
    // Without a chosen time the frame is taken halfway through, but at most 1 s in: a 1.2 s
    // project uses 0.6 s, a 60 s project 1 s.
    const double seconds = project_.thumbnailTime.value_or(std::min(duration_ * 0.5, 1.0));
    inBackground(
        [render = environment_.renderFrame, composition = built_, seconds] { return render(composition, seconds); },
        [this](std::optional<QImage> frame) {
            // The project may have been discarded while the frame was rendering, so the flag is
            // tested again before anything is written to the bundle.
            if (frame && !isDiscarded) {
                ProjectBundle::writeQuickLookThumbnail(*frame, bundleURL_);
            }
        });
}

// ---- Shield thumbnails

void EditorModel::loadShieldThumbnails()
{
    std::vector<ShieldThumbnails::Request> requests;
    for (const Overlay& overlay : project_.overlays) {
        // Overlays that already have a picture are skipped, so repeated calls ask just for the
        // missing ones.
        if (overlay.redaction && !shieldThumbnails_.contains(overlay.id)) {
            requests.push_back({overlay.id, *overlay.redaction});
        }
    }
    if (requests.empty() || !project_.recording) {
        return;
    }
    const std::optional<QString> screen = SecretShield::screenPath(project_, bundleURL_);
    if (!screen) {
        return;
    }
    inBackground([make = environment_.makeShieldThumbnails, project = project_, screen = *screen,
                  requests = std::move(requests)] { return make(project, screen, requests); },
                 [this](std::map<QUuid, ShieldThumbnail> pictures) {
                     if (pictures.empty()) {
                         return;
                     }
                     // Merged by overlay id into the existing pictures, because the request
                     // covered just the overlays that lacked one.
                     for (auto& [id, picture] : pictures) {
                         shieldThumbnails_[id] = std::move(picture);
                     }
                     emit changed(Field::shieldThumbnails);
                 });
}

void EditorModel::refreshShieldThumbnails()
{
    if (shieldThumbTimer_) {
        clock_->cancel(*shieldThumbTimer_);
        shieldThumbTimer_.reset();
    }
    // The map must be emptied first: loadShieldThumbnails() skips known ids, so an overlay whose
    // mask changed would keep its old picture.
    shieldThumbnails_.clear();
    emit changed(Field::shieldThumbnails);
    loadShieldThumbnails();
}

void EditorModel::scheduleShieldThumbnailRefresh()
{
    // An empty map means there are no pictures that could be out of date, so edits to masks start
    // no rendering.
    if (shieldThumbnails_.empty()) {
        return;
    }
    // Restarting the timer turns the many changes of a mask drag into one refresh after the last
    // of them.
    if (shieldThumbTimer_) {
        clock_->cancel(*shieldThumbTimer_);
    }
    QPointer<EditorModel> self(this);
    shieldThumbTimer_ = clock_->after(kShieldRefreshSeconds, [self] {
        if (self) {
            self->shieldThumbTimer_.reset();
            self->refreshShieldThumbnails();
        }
    });
}

// ---- View state

void EditorModel::setSelection(EditorSelection selection)
{
    // This setter and those below hold view state, which is not part of Project: they do not touch
    // the undo history, the dirty flag or the autosave.
    assign(selection_, std::move(selection), Field::selection);
}

void EditorModel::setInspectorTab(InspectorTab tab)
{
    assign(inspectorTab_, tab, Field::inspectorTab);
}

void EditorModel::setTool(TimelineTool tool)
{
    assign(tool_, tool, Field::tool);
}

void EditorModel::setSnapping(bool on)
{
    assign(snapping_, on, Field::snapping);
}

void EditorModel::setGroupedEditing(bool on)
{
    assign(groupedEditing_, on, Field::groupedEditing);
}

void EditorModel::setShowWaveforms(bool on)
{
    assign(showWaveforms_, on, Field::showWaveforms);
}

void EditorModel::setShowFilmstrip(bool on)
{
    assign(showFilmstrip_, on, Field::showFilmstrip);
}

void EditorModel::setTimelineMuted(bool muted)
{
    assign(timelineMuted_, muted, Field::timelineMuted);
}

void EditorModel::setPixelsPerSecond(double pixels)
{
    assign(pixelsPerSecond_, pixels, Field::pixelsPerSecond);
}

void EditorModel::setPreviewZoom(std::optional<double> zoom)
{
    assign(previewZoom_, zoom, Field::previewZoom);
}

void EditorModel::setPreviewFitScale(double scale)
{
    assign(previewFitScale_, scale, Field::previewFitScale);
}

void EditorModel::setPreviewQuality(PreviewQuality quality)
{
    assign(previewQuality_, quality, Field::previewQuality);
}

void EditorModel::setShowAIAgent(bool on)
{
    assign(showAIAgent_, on, Field::showAIAgent);
}

void EditorModel::setShowAssets(bool on)
{
    assign(showAssets_, on, Field::showAssets);
}

void EditorModel::setLayoutPreset(int preset)
{
    assign(layoutPreset_, preset, Field::layoutPreset);
}

void EditorModel::setShowExport(bool show)
{
    assign(showExport_, show, Field::showExport);
}

void EditorModel::setExportToNLE(bool on)
{
    assign(exportToNLE_, on, Field::exportToNLE);
}

void EditorModel::setShowInspector(bool on)
{
    assign(showInspector_, on, Field::showInspector);
}

void EditorModel::setShowCommandPalette(bool on)
{
    assign(showCommandPalette_, on, Field::showCommandPalette);
}

void EditorModel::setShowConnectAgent(bool on)
{
    assign(showConnectAgent_, on, Field::showConnectAgent);
}

void EditorModel::setShowCrop(bool on)
{
    assign(showCrop_, on, Field::showCrop);
}

void EditorModel::setPendingMarkerStart(std::optional<double> start)
{
    assign(pendingMarkerStart_, start, Field::pendingMarkerStart);
}

void EditorModel::setVisibleLanes(QSet<QString> lanes)
{
    // Replaces the whole set. To add one lane, copy the current set and insert into it, as apply()
    // does for "audio".
    assign(visibleLanes_, std::move(lanes), Field::visibleLanes);
}

void EditorModel::requestFitTimeline()
{
    // The token carries no data. A fresh UUID differs from the last one, so a repeated request
    // still counts as a change.
    assign(fitTimelineToken_, QUuid::createUuid(), Field::fitTimelineToken);
}

void EditorModel::setRecordLaneExpanded(bool on)
{
    assign(recordLaneExpanded_, on, Field::recordLaneExpanded);
}

void EditorModel::setShieldProgress(std::optional<double> progress)
{
    assign(shieldProgress_, progress, Field::shieldProgress);
}

void EditorModel::setShieldError(std::optional<QString> error)
{
    assign(shieldError_, std::move(error), Field::shieldError);
}

} // namespace vorlen
