#include "Editor/Model/EditorMenuActions.h"

#include "Core/Document/TimeText.h"
#include "Editor/Model/EditorModel.h"
#include "Platform/Process/AtomicFile.h"
#include "Services/Captions/SubtitleFiles.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>

#include <algorithm>
#include <cmath>

namespace vorlen {

namespace {

constexpr int kFocusPreviewLayout = 3;

} // namespace

EditorMenuActions::EditorMenuActions(EditorModel& model, std::shared_ptr<EditorDialogs> dialogs,
                                     EditorWindowHooks hooks)
    : model_(&model), dialogs_(std::move(dialogs)), hooks_(std::move(hooks))
{
}

void EditorMenuActions::report(const QString& message, const QString& informative) const
{
    if (dialogs_) {
        dialogs_->alert(message, informative);
    } else if (model_) {
        model_->flash(message + QStringLiteral(": ") + informative);
    }
}

// ---- View

void EditorMenuActions::toggleSidePanel(bool assets)
{
    if (!model_) {
        return;
    }
    const auto set = [this, assets](bool on) { assets ? model_->setShowAssets(on) : model_->setShowInspector(on); };
    if (model_->layoutPreset() == kFocusPreviewLayout) {
        model_->applyLayout(1);
        set(true);
    } else {
        set(!(assets ? model_->showAssets() : model_->showInspector()));
    }
}

void EditorMenuActions::toggleAssetsPanel()
{
    toggleSidePanel(true);
}

EditorMenuItemState EditorMenuActions::toggleAssetsPanelState() const
{
    const bool shown = model_ && model_->showAssets() && model_->layoutPreset() != kFocusPreviewLayout;
    return {true, shown ? QStringLiteral("Hide Assets") : QStringLiteral("Show Assets"), std::nullopt};
}

void EditorMenuActions::toggleInspectorPanel()
{
    toggleSidePanel(false);
}

EditorMenuItemState EditorMenuActions::toggleInspectorPanelState() const
{
    const bool shown = model_ && model_->showInspector() && model_->layoutPreset() != kFocusPreviewLayout;
    return {true, shown ? QStringLiteral("Hide Inspector") : QStringLiteral("Show Inspector"), std::nullopt};
}

void EditorMenuActions::toggleAIAgentPanel()
{
    if (model_) {
        model_->setShowAIAgent(!model_->showAIAgent());
    }
}

EditorMenuItemState EditorMenuActions::toggleAIAgentPanelState() const
{
    const bool shown = model_ && model_->showAIAgent();
    return {true, shown ? QStringLiteral("Hide AI Agent") : QStringLiteral("Show AI Agent"), std::nullopt};
}

void EditorMenuActions::maximizeFocusedPanel()
{
    if (model_) {
        model_->perform(EditorCommand::maximizePanel);
    }
}

EditorMenuItemState EditorMenuActions::maximizeFocusedPanelState() const
{
    const bool maximized = model_ && model_->layoutPreset() == kFocusPreviewLayout;
    return {true, maximized ? QStringLiteral("Restore Panels") : QStringLiteral("Maximize Preview"), std::nullopt};
}

void EditorMenuActions::applyLayoutFromMenu(int tag)
{
    if (model_) {
        model_->applyLayout(tag);
        model_->setShowInspector(true);
    }
}

EditorMenuItemState EditorMenuActions::applyLayoutFromMenuState(int tag) const
{
    return {true, std::nullopt, model_ && model_->layoutPreset() == tag};
}

void EditorMenuActions::resetLayoutFromMenu()
{
    if (model_) {
        model_->perform(EditorCommand::resetLayout);
        model_->setShowInspector(true);
    }
}

// ---- Exports and looks

void EditorMenuActions::exportAndShareLink()
{
    if (model_) {
        model_->exportStartDestination = QStringLiteral("s3");
        model_->perform(EditorCommand::export_);
    }
}

void EditorMenuActions::exportAndShare()
{
    if (model_) {
        model_->exportStartDestination = QStringLiteral("share");
        model_->perform(EditorCommand::export_);
    }
}

void EditorMenuActions::saveStylePreset()
{
    if (!model_ || !dialogs_) {
        return;
    }
    const std::optional<QString> name =
        dialogs_->askText(QStringLiteral("Save Style Preset"),
                          QStringLiteral("Saves this project's look (background, screen, cursor, camera, keystrokes, "
                                         "canvas)."),
                          model_->project().name + QStringLiteral(" look"), QStringLiteral("Save"));
    if (!model_ || !name || name->isEmpty()) {
        return;
    }
    const Project& project = model_->project();
    const StylePreset look{*name,          project.background, project.screen, project.cursor,
                           project.camera, project.keystrokes, project.canvas, project.autoZoom};
    if (!hooks_.addUserLook) {
        report(QStringLiteral("Couldn't save the look"), QStringLiteral("Saved looks are not available."));
        return;
    }
    if (Result<void> stored = hooks_.addUserLook(look); !stored) {
        report(QStringLiteral("Couldn't save the look"), stored.error().message);
        return;
    }
    model_->flash(QStringLiteral("Saved “%1” — File → Apply Style Preset, or Presets").arg(*name));
}

void EditorMenuActions::applyStylePreset(const QString& item)
{
    if (!model_) {
        return;
    }
    std::optional<StylePreset> look;
    if (item.startsWith(kUserLookPrefix)) {
        const QString name = item.mid(kUserLookPrefix.size());
        const std::vector<StylePreset> saved = hooks_.userLooks ? hooks_.userLooks() : std::vector<StylePreset>{};
        const auto found =
            std::find_if(saved.begin(), saved.end(), [&name](const StylePreset& p) { return p.name == name; });
        if (found != saved.end()) {
            look = *found;
        }
    } else {
        const std::vector<StylePreset> builtIn = StylePreset::builtIn();
        const auto found =
            std::find_if(builtIn.begin(), builtIn.end(), [&item](const StylePreset& p) { return p.name == item; });
        if (found != builtIn.end()) {
            look = *found;
        }
    }
    if (!look) {
        return;
    }
    model_->edit(std::nullopt, [&look](Project& project) { look->apply(project); });
    model_->flash(QStringLiteral("Applied “%1”").arg(look->name));
}

void EditorMenuActions::exportCaptions()
{
    if (!model_ || !dialogs_ || model_->project().captions.segments.empty()) {
        return;
    }
    const std::optional<QString> path = dialogs_->chooseSaveFile(
        QStringLiteral("SubRip (.srt), WebVTT (.vtt) or plain text (.txt) — by the file extension."),
        model_->project().name + QStringLiteral(".srt"),
        {QStringLiteral("SubRip (*.srt)"), QStringLiteral("WebVTT (*.vtt)"), QStringLiteral("Plain text (*.txt)"),
         QStringLiteral("All files (*)")});
    if (!model_ || !path || path->isEmpty()) {
        return;
    }
    const Project& project = model_->project();
    const CaptionSegmentList& segments = project.captions.segments;
    const QString extension = QFileInfo(*path).suffix().toLower();
    const QString text = extension == QLatin1String("vtt")   ? SubtitleFiles::vtt(segments, project)
                         : extension == QLatin1String("txt") ? SubtitleFiles::plainText(segments)
                                                             : SubtitleFiles::srt(segments, project);
    if (Result<void> written = AtomicFile::write(*path, text.toUtf8()); !written) {
        report(QStringLiteral("Couldn't export the captions"), written.error().message);
        return;
    }
    model_->flash(QStringLiteral("Exported %1 captions").arg(segments.size()));
}

EditorMenuItemState EditorMenuActions::exportCaptionsState() const
{
    return {model_ && !model_->project().captions.segments.empty(), std::nullopt, std::nullopt};
}

QString EditorMenuActions::frameFileName(const QString& projectName, double seconds)
{
    const auto whole = static_cast<long long>(std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0);
    return QStringLiteral("%1 %2.%3.png").arg(projectName).arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

void EditorMenuActions::exportCurrentFrame()
{
    if (!model_ || !dialogs_ || !model_->built()) {
        return;
    }
    const double seconds = model_->currentTime();
    const std::optional<QString> path =
        dialogs_->chooseSaveFile(QStringLiteral("Export Current Frame"), frameFileName(model_->project().name, seconds),
                                 {QStringLiteral("PNG image (*.png)")});
    if (!model_ || !path || path->isEmpty()) {
        return;
    }
    QPointer<EditorModel> model = model_;
    const std::shared_ptr<EditorDialogs> dialogs = dialogs_;
    model_->renderFrame(seconds, [model, dialogs, seconds, path = *path](std::optional<QImage> frame) {
        const QString failure = QStringLiteral("Couldn't export the frame");
        if (!frame) {
            dialogs->alert(failure,
                           QStringLiteral("The frame at %1 could not be rendered.").arg(formatTime(seconds, true)));
            return;
        }
        QBuffer png;
        png.open(QIODevice::WriteOnly);
        if (!frame->save(&png, "PNG")) {
            return;
        }
        if (Result<void> written = AtomicFile::write(path, png.data()); !written) {
            dialogs->alert(failure, written.error().message);
            return;
        }
        if (model) {
            model->flash(QStringLiteral("Saved frame at ") + formatTime(seconds, true));
        }
    });
}

void EditorMenuActions::editProjectCover()
{
    if (!model_) {
        return;
    }
    const double playhead = model_->currentTime();
    model_->edit(std::nullopt, [playhead](Project& project) { project.thumbnailTime = playhead; });
    model_->saveThumbnail();
}

} // namespace vorlen
