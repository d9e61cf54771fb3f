#include "Editor/Window/StandardEditorParts.h"

#include "Agent/Context/AgentEnvironment.h"
#include "Agent/Context/AppAgentHost.h"
#include "Editor/Assets/AssetsPanel.h"
#include "Editor/Assistant/AIAgentPanel.h"
#include "Editor/Canvas/CanvasOverlay.h"
#include "Editor/ExportSheet/ExportSheet.h"
#include "Editor/Inspectors/InspectorPanel.h"
#include "Editor/Live/AppAgentService.h"
#include "Editor/Live/EditorWindowRegistry.h"
#include "Editor/Looks/PresetsMenu.h"
#include "Editor/Model/EditorModel.h"
#include "Editor/Player/PreviewPlayer.h"
#include "Editor/Preview/PreviewActions.h"
#include "Editor/Preview/PreviewPanel.h"
#include "Editor/Timeline/CommandPalette.h"
#include "Editor/Timeline/TimelinePanel.h"
#include "Editor/Window/ConnectAgentSheet.h"
#include "Editor/Window/EditorWindowController.h"
#include "Editor/Window/QtEditorDialogs.h"

#include <QDir>
#include <QPointer>

namespace vorlen {

EditorApplicationParts standardEditorParts()
{
    EditorApplicationParts parts;
    parts.makePlayer = []() -> std::shared_ptr<EditorPlayer> { return makePreviewPlayer(); };
    parts.panels.preview = [](EditorModel& model, QWidget* parent) -> QWidget* {
        auto* panel = new PreviewPanel(model, parent, PreviewActions::standard(model));
        panel->setCanvasOverlay(new CanvasOverlay(model));
        if (auto* player = dynamic_cast<PreviewPlayer*>(&model.player())) {
            PreviewFrameSink* sink = &panel->frameSink();
            player->attachFrameSink(sink);
            // The model, and so the player, may outlive the window (an agent call still holding it).
            QObject::connect(panel, &QObject::destroyed, player, [player, sink] { player->detachFrameSink(sink); });
        }
        return panel;
    };
    parts.panels.timeline = [](EditorModel& model, QWidget* parent) -> QWidget* {
        return new TimelinePanel(model, parent);
    };
    parts.panels.assets = [](EditorModel& model, QWidget* parent) -> QWidget* {
        return new AssetsPanel(model, parent);
    };
    parts.panels.commandPalette = [](EditorModel& model, QWidget* parent) -> QWidget* {
        return new CommandPalette(model, parent);
    };
    parts.panels.presetsMenu = [](EditorModel& model, QWidget* parent) -> QWidget* {
        return new PresetsMenu(model, std::make_shared<QtEditorDialogs>(parent != nullptr ? parent->window() : nullptr),
                               parent);
    };
    parts.panels.exportSheet = [](EditorModel& model, QWidget* parent) -> QDialog* {
        return new ExportSheet(model, parent);
    };
    parts.panels.agent = [](EditorModel& model, QWidget* parent) -> QWidget* {
        return new AIAgentPanel(model, parent);
    };
    parts.panels.connectAgentSheet = [](EditorModel&, QWidget* parent) -> QDialog* {
        return new ConnectAgentSheet(parent);
    };
    parts.panels.inspector = [](EditorModel& model, QWidget* parent) -> QWidget* {
        return new InspectorPanel(
            model, std::make_shared<QtEditorDialogs>(parent != nullptr ? parent->window() : nullptr), parent);
    };

    auto registry = std::make_shared<EditorWindowRegistry>(
        [](const QString& projectURL) { openEditorWindow(QDir::cleanPath(projectURL), EditorOpenedBy::agent); });
    auto service = std::make_shared<AppAgentService>(registry, AgentEnvironment::socketPath());
    // The in-app assistant's tool calls reach the open editors as the bridge's do: live, one undo step each.
    AppAgentHost::setShared(std::make_unique<AppAgentHost>(registry));
    parts.startAgentBridge = [service] { return service->start(); };
    parts.stopAgentBridge = [service] { service->stop(); };
    parts.windowShown = [registry, service](const QString& bundle, EditorWindowController& window) {
        const QPointer<EditorWindowController> shown(&window);
        const int id = registry->addEditor(bundle, bundle, window.sharedModel(),
                                           AppWindowHandle{[shown] {
                                                               if (shown) {
                                                                   shown->show();
                                                                   shown->raise();
                                                               }
                                                           },
                                                           [shown] {
                                                               if (shown) {
                                                                   shown->activateWindow();
                                                               }
                                                           }});
        registry->watch(id, &window);
    };
    parts.openFailed = [registry](const QString& bundle, const QString& reason) {
        registry->openFailed(bundle, reason);
    };
    return parts;
}

} // namespace vorlen
