#pragma once

#include "Agent/Context/LiveEditor.h"
#include "Base/Result.h"
#include "Core/Bundle/RecordedEvents.h"
#include "Core/Document/Project.h"
#include "Core/Input/EditorCommand.h"
#include "Editor/Model/AudioOperations.h"
#include "Editor/Model/CameraOperations.h"
#include "Editor/Model/CaptionOperations.h"
#include "Editor/Model/ClipOperations.h"
#include "Editor/Model/EditHistory.h"
#include "Editor/Model/EditorClock.h"
#include "Editor/Model/EditorDialogs.h"
#include "Editor/Model/EditorPlayer.h"
#include "Editor/Model/EditorTypes.h"
#include "Editor/Model/MarkerOperations.h"
#include "Editor/Model/MediaInsertion.h"
#include "Editor/Model/OverlayOperations.h"
#include "Editor/Model/RememberedLookWriter.h"
#include "Editor/Model/SecretScanOperations.h"
#include "Editor/Model/SelectionOperations.h"
#include "Editor/Model/ShieldThumbnails.h"
#include "Editor/Model/ZoomOperations.h"
#include "Render/Composition/Composition.h"
#include "Services/Shield/SecretScanTypes.h"
#include "Services/Shield/SecretScanner.h"
#include "Services/ThumbnailStrip.h"
#include "Services/Waveform.h"

#include <QByteArray>
#include <QFutureWatcher>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace vorlen {

class FolderFileWatch;
class RenderContext;

// The outside world of one editor model: the player, the questions to the user, time, and the slow work that runs
// on worker threads. standard() fills everything but the player and the dialogs with the real services; tests
// replace any of them.
struct EditorEnvironment {
    std::shared_ptr<EditorPlayer> player;   // required
    std::shared_ptr<EditorDialogs> dialogs; // may be null until a window shows the model
    std::shared_ptr<EditorClock> clock;     // required
    // The developer snapshot mode: nothing is written to the bundle or watched, and a poster frame is rendered
    // after every rebuild and seek.
    bool isHeadless = false;

    // Each runs on a worker thread and may block.
    std::function<Result<Composition>(const Project& project, const QString& bundle,
                                      std::shared_ptr<RenderContext> context, QSizeF renderSize)>
        buildComposition;
    // The frame of `composition` at timeline `seconds`; none when it cannot be drawn.
    std::function<std::optional<QImage>(std::shared_ptr<const Composition> composition, double seconds)> renderFrame;
    std::function<std::optional<Waveform>(const std::optional<QString>& micPath,
                                          const std::optional<QString>& systemPath, const QString& cacheDir)>
        loadWaveform;
    std::function<std::vector<ThumbnailStrip::Frame>(const QString& moviePath, double durationSeconds,
                                                     const QString& cacheDir, int height)>
        makeFilmstrip;
    ShieldThumbnails::Maker makeShieldThumbnails;
    // The secret scan of the project's screen recording (progress from any thread); stops with
    // Error::Code::cancelled once `cancel` is set.
    std::function<Result<SecretScanResult>(const Project& project, const QString& bundle,
                                           const SecretScanOptions& options, const SecretScanner::Progress& progress,
                                           const std::atomic<bool>* cancel)>
        scanSecrets;
    // Seconds of the movie or sound at `path`; fails, naming the file and why, when no decoder opens it.
    std::function<Result<double>(const QString& path)> mediaDuration;

    static EditorEnvironment standard(std::shared_ptr<EditorPlayer> player, std::shared_ptr<EditorDialogs> dialogs);
};

// What opening a bundle reads before a model can exist: the document, the bytes it came from, the recording's
// events and the render context built for them. Made on a worker thread (EditorModel::load) so the main thread
// only installs it.
struct EditorOpening {
    QString bundleURL;
    Project project{QString()};
    QByteArray projectBytes;
    RecordingEvents events;
    std::shared_ptr<RenderContext> renderContext;
};

// The state of one editor window over one project bundle: the document and its undo history, the selection and
// the window's view settings, the preview player's transport, the results of background analyses, autosave and
// the watch of project.json for other programs' writes. Every change of the document goes through edit() (the
// editor's own controls) or applyExternal() / applyAgentEdit() (agents), and enters through one private apply().
//
// Observing: every published field announces a change through `changed` with its Field, after the value is
// stored.
//
// Saving: the document is written 0.8 s after the last change and by save(). The model remembers the exact bytes
// it last wrote or read; bytes of project.json equal to them are its own. Another program's document, found by the
// watch or by a save looking at the file first, is taken in as one undo step instead of being overwritten; unsaved
// edits are laid over it again and written at once, so neither side's change is lost. A file that no longer
// decodes is first copied aside as "project.json.corrupt-<time>".
//
// Background work (composition builds, frames, analyses) runs on worker threads and returns to the main thread in
// a queued call owned by the model: results of a job that a newer one replaced are dropped, and nothing arrives
// once the model is gone.
// Thread: main thread only.
class EditorModel final : public QObject, public LiveEditor {
    Q_OBJECT

public:
    // The published fields, as `changed` names them.
    enum class Field {
        project,
        selection,
        inspectorTab,
        tool,
        snapping,
        groupedEditing,
        showWaveforms,
        showFilmstrip,
        timelineMuted,
        pixelsPerSecond,
        previewZoom,
        previewFitScale,
        previewQuality,
        showAIAgent,
        showAssets,
        layoutPreset,
        isDirty,
        showExport,
        exportToNLE,
        showInspector,
        showCommandPalette,
        showConnectAgent,
        showCrop,
        statusMessage,
        pendingMarkerStart,
        visibleLanes,
        fitTimelineToken,
        recordLaneExpanded,
        currentTime,
        isPlaying,
        duration,
        built,
        buildError,
        posterFrame,
        shieldProgress,
        shieldError,
        shieldThumbnails,
        thumbnails,
        waveform,
        deadAir,
        loopInOut,
        playbackRate,
    };
    Q_ENUM(Field)

    // Delays and limits, in seconds.
    static constexpr double kFlashSeconds = 1.4;
    static constexpr double kCoalesceSeconds = 1.0;
    static constexpr double kAutosaveSeconds = 0.8;
    static constexpr double kReloadDelaySeconds = 0.15;
    static constexpr double kFrameSeconds = 1.0 / 30.0;
    static constexpr double kSeekEndMargin = 0.001;
    static constexpr double kRestartMargin = 0.05;
    static constexpr double kRebuildEndMargin = 0.01;
    static constexpr int kPreviewFrameRate = 30;
    static constexpr int kFilmstripHeight = 120;
    static constexpr double kDeadAirMinSeconds = 1.2;
    static constexpr double kQuickLookWaitSeconds = 0.1;
    static constexpr int kQuickLookWaits = 100;

    // Reads project.json (strictly) and the recording's events of `bundle`, adds automatic zooms when the project
    // asks for them and has none, and builds the render context. Fails with ProjectBundle's errors when
    // project.json is missing, unreadable or not a valid document; events that are missing or invalid read as
    // none. Slow (the events of an hour are tens of megabytes): any thread, meant for a worker.
    [[nodiscard]] static Result<EditorOpening> load(const QString& bundle);
    // load() on a worker thread, then the model made on this (the main) thread.
    static QCoro::Task<Result<std::shared_ptr<EditorModel>>> open(QString bundle, EditorEnvironment environment);

    // Installs what load() read: ties the player to the model, starts the first build and the media analysis,
    // and starts watching project.json. Fast: the slow reading is load()'s.
    EditorModel(EditorOpening opening, EditorEnvironment environment);
    ~EditorModel() override;

    // ---- Document and history

    QString bundleURL() const override { return bundleURL_; }
    const Project& project() const override { return project_; }
    const RecordingEvents& events() const override { return events_; }
    const std::shared_ptr<RenderContext>& renderContext() const { return renderContext_; }
    // The window's dialogs; null until a window shows the model.
    const std::shared_ptr<EditorDialogs>& dialogs() const { return dialogs_; }
    // The developer snapshot mode (EditorEnvironment::isHeadless).
    bool isHeadless() const { return environment_.isHeadless; }
    // What the model was opened with: the services it calls on (or the tests' stand-ins).
    const EditorEnvironment& environment() const { return environment_; }
    // Runs `work` on a worker thread and `done` with its result back on the main thread, unless the model is
    // gone by then (counted in backgroundJobsForTesting()).
    template <class Work, class Done> void inBackground(Work work, Done done);
    const std::optional<Project>& projectWhenOpened() const { return projectWhenOpened_; }
    // The recording's pixel size; 1920 × 1080 without a recording.
    QSizeF sourceSize() const;
    QSizeF canvasSize() const;

    // Runs `body` on a copy of the document; when the copy differs it becomes the document as one undo step of
    // the user's, merged into the previous step when both carry the same `label` and come less than 1.0 s apart.
    // An equal copy changes nothing (the redo steps stay).
    void edit(const std::optional<QString>& label, const std::function<void(Project&)>& body);

    // A two-way binding to one value of the document for a control: reading gives the value in the current
    // document, writing is an edit labelled with `keyPath` when `coalesce` (so a drag is one step), unlabelled
    // otherwise. `access` maps a Project (const or not) to the value.
    template <class T> struct Binding {
        std::function<T()> get;
        std::function<void(const T&)> set;
    };
    template <class T, class Access> Binding<T> binding(const QString& keyPath, Access access, bool coalesce);

    // Takes back the newest step (or re-applies the newest undone one) and shows "Undo" ("Redo"), or shows
    // "Nothing to undo" ("Nothing to redo").
    void undo() override;
    void redo() override;
    bool canUndo() const override { return history_.canUndo(); }
    bool canRedo() const override { return history_.canRedo(); }
    std::optional<EditAuthor> nextUndoAuthor() const override { return history_.nextUndoAuthor(); }
    const EditHistory& history() const { return history_; }

    // A change from outside the editor's controls, saved at once: `body` runs on a copy; its failure is returned
    // and nothing changes. A differing copy becomes one undo step of the agent's (never merged), installed, saved,
    // and `label` is shown.
    [[nodiscard]] Result<void> applyExternal(const QString& label, const std::function<Result<void>(Project&)>& body);
    void applyAgentEdit(const QString& label, Project edited) override;

    // Writes the document to project.json now (see the class comment for what is checked first). Does nothing in
    // snapshot mode or once discarded. A failure sets the lasting status "Save failed: <reason>" and keeps the
    // model dirty. True only when the file now holds the document, unsaved edits included.
    bool save() override;

    // ---- Status

    // Shows `message` now and clears it 1.4 s later unless another message replaced it.
    void flash(const QString& message) override;
    // The status message `message` for `seconds`.
    void flashFor(const QString& message, double seconds);
    // A note about the project shown as it opens (repeated pictures) stays until the person puts it away with
    // dismissOpeningNote(); a flashed message shows over it for its time, then the note is back.
    const std::optional<QString>& openingNote() const { return openingNote_; }
    // The opening note is shown now.
    bool showsOpeningNote() const { return openingNote_ && statusMessage_ == openingNote_; }
    void dismissOpeningNote();
    const std::optional<QString>& statusMessage() const { return statusMessage_; }
    // A message that stays until another replaces it.
    void setStatusMessage(std::optional<QString> message);

    // ---- Playback

    EditorPlayer& player() const { return *player_; }
    double currentTime() const override { return currentTime_; }
    bool isPlaying() const override { return isPlaying_; }
    double duration() const { return duration_; }
    // Moves the playhead to `seconds` clamped to [0, duration − 0.001] at once, and the player after it, exactly
    // when `precise`, else within one frame.
    void seek(double seconds, bool precise) override;
    void togglePlay();
    // Pauses, then moves by `frames` thirtieths of a second.
    void step(int frames);
    void pause() override;
    float playbackRate() const { return playbackRate_; }
    // Also sets the item's pitch handling (kept at every rate but 1) and the player's rates.
    void setPlaybackRate(float rate);
    bool loopInOut() const { return loopInOut_; }
    void setLoopInOut(bool loop);

    // ---- Commands

    // Runs one editor command against the model's state at this moment: the one entry for shortcuts, menus,
    // the top bar, the palette and the offline assistant. Never fails: a command that cannot act shows why as a
    // status message and changes nothing. Every change of the document is its own undo step. What each command
    // does is its row in EditorCommandDispatch.
    void perform(EditorCommand command);
    // Switches to workspace preset 1 … 5 (1 Standard, 2 Focus Timeline, 3 Focus Preview, 4 Focus Inspector,
    // 5 Compact), setting its panel flags, and stores it as the preset new windows open with. Another number is
    // stored as it is with the flags of preset 1.
    void applyLayout(int preset);

    // The timeline's zoom range.
    static constexpr double kMinPixelsPerSecond = 1;
    static constexpr double kMaxPixelsPerSecond = 800;

    // ---- Operations on the timeline's items, one family per lane (and one for the selection, of any lane)

    ClipOperations& clips() { return clips_; }
    ZoomOperations& zooms() { return zooms_; }
    CameraOperations& camera() { return camera_; }
    AudioOperations& audio() { return audio_; }
    CaptionOperations& captions() { return captions_; }
    OverlayOperations& overlays() { return overlays_; }
    MarkerOperations& markers() { return markers_; }
    SelectionOperations& selected() { return selected_; }
    const SelectionOperations& selected() const { return selected_; }

    // Bringing media onto the timeline, and the secret scan of the recording.
    MediaInsertion& media() { return media_; }
    SecretScanOperations& secretScan() { return secretScan_; }
    const SecretScanOperations& secretScan() const { return secretScan_; }

    // ---- Preview

    // The size the preview composition renders at, from the canvas and previewQuality().
    QSizeF previewRenderSize() const;
    // Builds the preview composition again on a worker and puts it in the player, keeping the time (clamped to
    // the new end) and the play state when `preservingTime`. A newer rebuild replaces an older one, whose result
    // and error are then dropped. A failure leaves the previous composition playing and sets buildError().
    void rebuild(bool preservingTime) override;
    const std::shared_ptr<const Composition>& built() const { return built_; }
    const std::optional<QString>& buildError() const { return buildError_; }
    const std::optional<QImage>& posterFrame() const { return posterFrame_; }
    // Renders the frame at the playhead into posterFrame() (kept on failure).
    void updatePoster();
    // Renders the frame of the composition built now at timeline `seconds` on a worker; `done` gets it on this
    // thread (none when it cannot be drawn or nothing is built yet), unless the model is gone by then.
    void renderFrame(double seconds, std::function<void(std::optional<QImage>)> done);

    // ---- Analyses

    const std::vector<ThumbnailStrip::Frame>& thumbnails() const { return thumbnails_; }
    std::optional<Waveform> waveform() const override { return waveform_; }
    // The same without a copy, for drawing.
    const std::optional<Waveform>& currentWaveform() const { return waveform_; }
    const std::vector<TimeRange>& deadAir() const { return deadAir_; }

    // ---- Thumbnails of the project

    // Renders the cover frame (thumbnailTime, else the playhead), writes thumbnail.png and the file previews,
    // copies it to the clipboard and says so. Nothing before the first build.
    void saveThumbnail();

    // ---- Shield thumbnails

    const std::map<QUuid, ShieldThumbnail>& shieldThumbnails() const { return shieldThumbnails_; }
    // Makes the pictures of masks that have none yet, in the background.
    void loadShieldThumbnails();
    // Forgets every picture and makes them again.
    void refreshShieldThumbnails();
    // refreshShieldThumbnails() 350 ms from now, replacing an earlier request; nothing while no picture is held.
    void scheduleShieldThumbnailRefresh();
    static constexpr double kShieldRefreshSeconds = 0.35;

    // ---- View state (plain setters announcing the change)

    const EditorSelection& selection() const { return selection_; }
    void setSelection(EditorSelection selection);
    InspectorTab inspectorTab() const { return inspectorTab_; }
    void setInspectorTab(InspectorTab tab);
    TimelineTool tool() const { return tool_; }
    void setTool(TimelineTool tool);
    bool snapping() const { return snapping_; }
    void setSnapping(bool on);
    bool groupedEditing() const { return groupedEditing_; }
    void setGroupedEditing(bool on);
    bool showWaveforms() const { return showWaveforms_; }
    void setShowWaveforms(bool on);
    bool showFilmstrip() const { return showFilmstrip_; }
    void setShowFilmstrip(bool on);
    bool timelineMuted() const { return timelineMuted_; }
    void setTimelineMuted(bool muted);
    double pixelsPerSecond() const { return pixelsPerSecond_; }
    void setPixelsPerSecond(double pixels);
    std::optional<double> previewZoom() const { return previewZoom_; }
    void setPreviewZoom(std::optional<double> zoom);
    double previewFitScale() const { return previewFitScale_; }
    void setPreviewFitScale(double scale);
    PreviewQuality previewQuality() const { return previewQuality_; }
    void setPreviewQuality(PreviewQuality quality);
    bool showAIAgent() const { return showAIAgent_; }
    void setShowAIAgent(bool on);
    bool showAssets() const { return showAssets_; }
    void setShowAssets(bool on);
    int layoutPreset() const { return layoutPreset_; }
    void setLayoutPreset(int preset);
    bool isDirty() const { return isDirty_; }
    bool showExport() const { return showExport_; }
    void setShowExport(bool show) override;
    bool exportToNLE() const { return exportToNLE_; }
    void setExportToNLE(bool on);
    std::optional<QString> exportStartDestination;
    bool showInspector() const { return showInspector_; }
    void setShowInspector(bool on);
    bool showCommandPalette() const { return showCommandPalette_; }
    void setShowCommandPalette(bool on);
    bool showConnectAgent() const { return showConnectAgent_; }
    void setShowConnectAgent(bool on);
    bool showCrop() const { return showCrop_; }
    void setShowCrop(bool on);
    std::optional<double> pendingMarkerStart() const { return pendingMarkerStart_; }
    void setPendingMarkerStart(std::optional<double> start);
    const QSet<QString>& visibleLanes() const { return visibleLanes_; }
    void setVisibleLanes(QSet<QString> lanes);
    QUuid fitTimelineToken() const { return fitTimelineToken_; }
    // A new token: the timeline fits the whole project into view.
    void requestFitTimeline();
    bool recordLaneExpanded() const { return recordLaneExpanded_; }
    void setRecordLaneExpanded(bool on);
    std::optional<double> shieldProgress() const { return shieldProgress_; }
    void setShieldProgress(std::optional<double> progress);
    const std::optional<QString>& shieldError() const { return shieldError_; }
    void setShieldError(std::optional<QString> error);

    // Saving and autosave write nothing once set (the project is going to the Trash, renamed or moved).
    bool isDiscarded = false;
    // Installed by the window: asks to move the project to the Trash.
    std::function<void()> requestMoveToTrash;
    // Installed by the panel that records voice-over: ends a take running into this model, which adds the take to
    // the document. The window calls it when it closes, before its last save.
    std::function<void()> finishRunningTake;

    // The lanes a new model shows.
    static QSet<QString> defaultVisibleLanes();

    // Background jobs whose results have not come back yet.
    int backgroundJobsForTesting() const { return backgroundJobs_; }

signals:
    void changed(EditorModel::Field field);

private:
    void apply(Project project);
    void updateSpeechRanges(bool rebuildAfter);
    void refreshFrame();
    void scheduleSave();
    void startWatchingProjectFile();
    void scheduleReload();
    void reloadFromDisk();
    // Another program's document, read from project.json as `bytes`. Without unsaved edits it replaces ours;
    // with them both are joined (ProjectMerge) against the document last known on disk, and the outside
    // document stays one undo step below the joined one. True when the model now holds changes the file lacks.
    bool takeInOutsideDocument(Project theirs, QByteArray bytes);
    void analyzeMedia();
    void ensureQuickLookThumbnail(int waitsLeft);
    void playerTimeChanged(double seconds);
    void playerStatusChanged(EditorPlayer::Status status);
    bool keepCorruptFileAside(const QString& path);
    void setCurrentTime(double seconds);
    void setDirty(bool dirty);

    template <class T> void assign(T& member, T value, Field field);

    const QString bundleURL_;
    const RecordingEvents events_;
    const std::shared_ptr<RenderContext> renderContext_;
    const std::shared_ptr<EditorPlayer> player_;
    const std::shared_ptr<EditorDialogs> dialogs_;
    const std::shared_ptr<EditorClock> clock_;
    const EditorEnvironment environment_;

    Project project_;
    std::optional<Project> projectWhenOpened_;
    EditHistory history_;
    std::optional<QString> lastCoalesceKey_;
    double lastCoalesceTime_ = -1.0e300;
    std::optional<QByteArray> lastDiskSnapshot_;
    RememberedLookWriter lookWriter_;

    EditorSelection selection_;
    InspectorTab inspectorTab_ = InspectorTab::background;
    TimelineTool tool_ = TimelineTool::select;
    bool snapping_ = true;
    bool groupedEditing_ = true;
    bool showWaveforms_ = true;
    bool showFilmstrip_ = true;
    bool timelineMuted_ = false;
    double pixelsPerSecond_ = 12;
    std::optional<double> previewZoom_;
    double previewFitScale_ = 0.5;
    PreviewQuality previewQuality_ = PreviewQuality::automatic;
    bool showAIAgent_ = false;
    bool showAssets_ = true;
    int layoutPreset_ = 1;
    bool isDirty_ = false;
    bool showExport_ = false;
    bool exportToNLE_ = false;
    bool showInspector_ = true;
    bool showCommandPalette_ = false;
    bool showConnectAgent_ = false;
    bool showCrop_ = false;
    std::optional<QString> statusMessage_;
    // Shown as the project opened, until dismissed.
    std::optional<QString> openingNote_;
    std::optional<double> pendingMarkerStart_;
    QSet<QString> visibleLanes_ = defaultVisibleLanes();
    QUuid fitTimelineToken_ = QUuid::createUuid();
    bool recordLaneExpanded_ = false;
    double currentTime_ = 0;
    bool isPlaying_ = false;
    double duration_ = 0;
    std::shared_ptr<const Composition> built_;
    std::optional<QString> buildError_;
    std::optional<QImage> posterFrame_;
    std::optional<double> shieldProgress_;
    std::optional<QString> shieldError_;
    std::map<QUuid, ShieldThumbnail> shieldThumbnails_;
    std::vector<ThumbnailStrip::Frame> thumbnails_;
    std::optional<Waveform> waveform_;
    std::vector<TimeRange> deadAir_;
    bool loopInOut_ = false;
    float playbackRate_ = 1.0F;

    // Newest job of each kind; a result carrying an older number is dropped.
    quint64 rebuildGeneration_ = 0;
    quint64 posterGeneration_ = 0;
    quint64 shieldThumbGeneration_ = 0;
    std::optional<EditorClock::TimerID> saveTimer_;
    std::optional<EditorClock::TimerID> shieldThumbTimer_;
    std::unique_ptr<FolderFileWatch> fileWatcher_;
    int backgroundJobs_ = 0;

    ClipOperations clips_{*this};
    ZoomOperations zooms_{*this};
    CameraOperations camera_{*this};
    AudioOperations audio_{*this};
    CaptionOperations captions_{*this};
    OverlayOperations overlays_{*this};
    MarkerOperations markers_{*this};
    SelectionOperations selected_{*this};
    MediaInsertion media_{*this};
    SecretScanOperations secretScan_{*this};
};

template <class T> void EditorModel::assign(T& member, T value, Field field)
{
    if (member == value) {
        return;
    }
    member = std::move(value);
    emit changed(field);
}

template <class Work, class Done> void EditorModel::inBackground(Work work, Done done)
{
    using Value = std::invoke_result_t<Work>;
    using Holder = std::shared_ptr<Value>;
    auto* watcher = new QFutureWatcher<Holder>(this);
    ++backgroundJobs_;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, done = std::move(done)]() mutable {
        Holder result = watcher->result();
        watcher->deleteLater();
        --backgroundJobs_;
        done(std::move(*result));
    });
    watcher->setFuture(
        QtConcurrent::run([work = std::move(work)]() mutable { return std::make_shared<Value>(work()); }));
}

template <class T, class Access>
EditorModel::Binding<T> EditorModel::binding(const QString& keyPath, Access access, bool coalesce)
{
    QPointer<EditorModel> self(this);
    Binding<T> result;
    result.get = [self, access]() -> T { return self ? T(access(self->project_)) : T(); };
    result.set = [self, access, keyPath, coalesce](const T& value) {
        if (!self) {
            return;
        }
        self->edit(coalesce ? std::optional<QString>(keyPath) : std::nullopt,
                   [&access, &value](Project& project) { access(project) = value; });
    };
    return result;
}

} // namespace vorlen
