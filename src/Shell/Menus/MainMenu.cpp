#include "Shell/Menus/MainMenu.h"

#include "Core/Input/EditorCommand.h"
#include "Design/Symbols.h"
#include "Editor/Window/EditorLayouts.h"
#include "Editor/Window/MenuCommandTarget.h"
#include "Shell/Menus/CommandRouter.h"
#include "Shell/Menus/RecentProjectsMenu.h"
#include "Shell/Menus/StatusMenuUpdater.h"
#include "Shell/Menus/StylePresetsMenu.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QPointer>
#include <QUrl>

#include <array>
#include <optional>
#include <utility>

namespace vorlen::MainMenu {

namespace {

const char* const kSymbolProperty = "vorlenSymbol";

QKeySequence ctrl(Qt::Key key, Qt::KeyboardModifiers more = Qt::NoModifier)
{
    return QKeySequence(QKeyCombination(Qt::ControlModifier | more, key));
}

void setSymbol(QAction& action, const QString& symbol)
{
    action.setProperty(kSymbolProperty, symbol);
    if (!symbol.isEmpty() && Symbols::isKnown(symbol)) {
        action.setIcon(Symbols::icon(symbol, 16, QFont::Medium, QApplication::palette().color(QPalette::Text)));
    }
}

// One routed item.
struct Item {
    QString title;
    QString selector;
    QString symbol;
    QKeySequence key;
    std::optional<EditorCommand> shown;
    QVariant data;
};

QAction* add(CommandRouter& router, QMenu& menu, const Item& item)
{
    QAction* action = router.addItem(menu, item.title, item.selector, item.data, item.key, item.shown);
    setSymbol(*action, item.symbol);
    return action;
}

QMenu* submenu(QMenu& parent, QMenu* child, const QString& symbol)
{
    parent.addMenu(child);
    setSymbol(*child->menuAction(), symbol);
    return child;
}

bool isEditorWindow(QWidget& owner)
{
    return dynamic_cast<MenuCommandTarget*>(&owner) != nullptr;
}

// The commands of the editor's `sections`, in command order, a separator between sections.
void addEditorCommands(CommandRouter& router, QMenu& menu, const QStringList& sections,
                       const std::vector<EditorCommand>& leftOut = {})
{
    QString lastSection;
    for (const EditorCommand command : EditorCommand::allCases()) {
        if (!sections.contains(command.section()) ||
            std::find(leftOut.begin(), leftOut.end(), command) != leftOut.end()) {
            continue;
        }
        if (!lastSection.isEmpty() && command.section() != lastSection) {
            menu.addSeparator();
        }
        lastSection = command.section();
        QAction* action =
            add(router, menu,
                {command.title(), QStringLiteral("performEditorCommand:"), QString(), {}, command, command.rawValue()});
        action->setObjectName(command.rawValue());
    }
}

// A link the desktop can open: a scheme and something after it.
bool isLink(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    return !text.isEmpty() && url.isValid() && !url.scheme().isEmpty() &&
           (!url.host().isEmpty() || url.scheme() == QLatin1String("mailto"));
}

void rebuildWindowList(QMenu& menu, int fixedCount, QWidget& owner)
{
    const QList<QAction*> actions = menu.actions();
    for (int index = fixedCount; index < actions.size(); ++index) {
        menu.removeAction(actions[index]);
        actions[index]->deleteLater();
    }
    bool separated = false;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // Frameless panels (the recording toolbar, the pill, pinned screenshots) are the recorder's chrome, reached
        // through the fixed items above, not windows to switch to.
        if (!window->isVisible() || window->windowTitle().isEmpty() || qobject_cast<QMenu*>(window) != nullptr ||
            window->windowType() == Qt::Popup || window->windowType() == Qt::ToolTip ||
            window->windowFlags().testFlag(Qt::FramelessWindowHint)) {
            continue;
        }
        if (!separated) {
            menu.addSeparator();
            separated = true;
        }
        QAction* item = menu.addAction(window->windowTitle());
        item->setCheckable(true);
        item->setChecked(window == owner.window());
        QPointer<QWidget> held(window);
        QObject::connect(item, &QAction::triggered, &menu, [held] {
            if (held) {
                if (held->isMinimized()) {
                    held->showNormal();
                }
                held->raise();
                held->activateWindow();
            }
        });
    }
}

} // namespace

QString symbolOf(const QAction& action)
{
    return action.property(kSymbolProperty).toString();
}

QMenu* appMenu(CommandRouter& router, QWidget& owner, const MenuLinks& links, QWidget* parent)
{
    QMenu* menu = router.newMenu(QStringLiteral("Vorlen"), &owner, parent);
    add(router, *menu,
        {QStringLiteral("About Vorlen"), QStringLiteral("orderFrontStandardAboutPanel:"),
         QStringLiteral("info.circle")});
    menu->addSeparator();
    if (!links.updateFeedURL.isEmpty()) {
        add(router, *menu,
            {QStringLiteral("Check for Updates\u2026"), QStringLiteral("checkForUpdates:"),
             QStringLiteral("arrow.down.circle")});
    }
    add(router, *menu,
        {QStringLiteral("Install Command Line Tool\u2026"), QStringLiteral("installCommandLineTool:"),
         QStringLiteral("terminal")});
    if (!links.feedbackEmail.isEmpty() || !links.supportEmail.isEmpty()) {
        add(router, *menu,
            {QStringLiteral("Send Feedback\u2026"), QStringLiteral("sendFeedback:"), QStringLiteral("bubble.left")});
    }
    if (!links.supportEmail.isEmpty()) {
        add(router, *menu,
            {QStringLiteral("Contact Support\u2026"), QStringLiteral("contactSupport:"),
             QStringLiteral("lifepreserver")});
    }
    const bool hasRoadmap = !links.roadmapURL.isEmpty();
    if (isLink(hasRoadmap ? links.roadmapURL : links.websiteURL)) {
        add(router, *menu,
            {hasRoadmap ? QStringLiteral("Roadmap / Community") : QStringLiteral("Vorlen Website"),
             QStringLiteral("openRoadmap:"), hasRoadmap ? QStringLiteral("map") : QStringLiteral("globe")});
    }
    const bool hasX = isLink(links.xURL);
    const bool hasThreads = isLink(links.threadsURL);
    if (hasX || hasThreads) {
        menu->addSeparator();
    }
    if (hasX) {
        add(router, *menu, {QStringLiteral("Follow us on X"), QStringLiteral("followOnX:"), QStringLiteral("at")});
    }
    if (hasThreads) {
        add(router, *menu,
            {QStringLiteral("Follow us on Threads"), QStringLiteral("followOnThreads:"), QStringLiteral("at.circle")});
    }
    menu->addSeparator();
    add(router, *menu,
        {QStringLiteral("Settings\u2026"), QStringLiteral("showSettings:"), QStringLiteral("gearshape"),
         ctrl(Qt::Key_Comma)});
    menu->addSeparator();
    add(router, *menu,
        {QStringLiteral("Quit Vorlen"), QStringLiteral("terminate:"), QStringLiteral("xmark.square"), ctrl(Qt::Key_Q)});
    return menu;
}

QMenu* fileMenu(CommandRouter& router, QWidget& owner, QWidget* parent)
{
    QMenu* menu = router.newMenu(QStringLiteral("File"), &owner, parent);
    add(router, *menu,
        {QStringLiteral("New Recording\u2026"), QStringLiteral("newRecording:"), QString(), ctrl(Qt::Key_N)});
    menu->addSeparator();
    add(router, *menu,
        {QStringLiteral("Open\u2026"), QStringLiteral("openProject:"), QStringLiteral("arrow.up.right"),
         ctrl(Qt::Key_O)});
    submenu(*menu, RecentProjectsMenu::make(QStringLiteral("Open Recent"), router, &owner, menu),
            QStringLiteral("clock"));
    menu->addSeparator();
    add(router, *menu,
        {QStringLiteral("Close Window"), QStringLiteral("performClose:"), QStringLiteral("xmark"), ctrl(Qt::Key_W)});
    add(router, *menu,
        {QStringLiteral("Save"), QStringLiteral("saveProject:"), QStringLiteral("square.and.arrow.down"),
         ctrl(Qt::Key_S)});
    add(router, *menu,
        {QStringLiteral("Duplicate"), QStringLiteral("duplicateProject:"), QStringLiteral("plus.square.on.square"),
         ctrl(Qt::Key_S, Qt::ShiftModifier)});
    add(router, *menu, {QStringLiteral("Rename\u2026"), QStringLiteral("renameProject:"), QStringLiteral("pencil")});
    add(router, *menu, {QStringLiteral("Move To\u2026"), QStringLiteral("moveProject:"), QStringLiteral("folder")});
    QMenu* revert = submenu(*menu, router.newMenu(QStringLiteral("Revert To"), &owner, menu),
                            QStringLiteral("clock.arrow.circlepath"));
    add(router, *revert, {QStringLiteral("Version When Opened"), QStringLiteral("revertToOpened:")});
    add(router, *menu,
        {QStringLiteral("Show in File Manager"), QStringLiteral("showInFileManager:"), QStringLiteral("folder")});
    add(router, *menu,
        {QStringLiteral("Move to Trash\u2026"), QStringLiteral("moveProjectToTrash:"), QStringLiteral("trash")});
    menu->addSeparator();
    QMenu* share =
        submenu(*menu, router.newMenu(QStringLiteral("Share"), &owner, menu), QStringLiteral("square.and.arrow.up"));
    add(router, *share,
        {QStringLiteral("Export and Share Link\u2026"), QStringLiteral("exportAndShareLink:"), QStringLiteral("link")});
    add(router, *share,
        {QStringLiteral("Export and Share\u2026"), QStringLiteral("exportAndShare:"),
         QStringLiteral("square.and.arrow.up")});
    menu->addSeparator();
    add(router, *menu,
        {QStringLiteral("Create Project from Video\u2026"), QStringLiteral("createProjectFromVideo:"),
         QStringLiteral("film")});
    add(router, *menu,
        {QStringLiteral("Import to Timeline\u2026"),
         QStringLiteral("importToTimeline:"),
         QStringLiteral("square.and.arrow.down.on.square"),
         {},
         EditorCommand::importToTimeline});
    menu->addSeparator();
    add(router, *menu,
        {QStringLiteral("Save Style Preset\u2026"), QStringLiteral("saveStylePreset:"),
         QStringLiteral("wand.and.stars")});
    submenu(*menu, StylePresetsMenu::make(router, &owner, menu), QStringLiteral("wand.and.rays"));
    menu->addSeparator();
    add(router, *menu,
        {QStringLiteral("Export\u2026"),
         QStringLiteral("exportProject:"),
         QStringLiteral("square.and.arrow.up.on.square"),
         {},
         EditorCommand::export_});
    add(router, *menu,
        {EditorCommand(EditorCommand::exportNLE).title(),
         QStringLiteral("exportToNLE:"),
         QStringLiteral("film.stack"),
         {},
         EditorCommand::exportNLE});
    add(router, *menu,
        {QStringLiteral("Export Captions\u2026"), QStringLiteral("exportCaptions:"),
         QStringLiteral("captions.bubble")});
    add(router, *menu,
        {QStringLiteral("Export Current Frame\u2026"), QStringLiteral("exportCurrentFrame:"), QStringLiteral("photo")});
    add(router, *menu,
        {QStringLiteral("Set Project Cover to Playhead"), QStringLiteral("editProjectCover:"),
         QStringLiteral("photo.on.rectangle")});
    menu->addSeparator();
    add(router, *menu,
        {QStringLiteral("Take Screenshot"), QStringLiteral("takeScreenshot:"), QStringLiteral("camera.viewfinder")});
    add(router, *menu,
        {QStringLiteral("Open Image to Edit\u2026"), QStringLiteral("openImageToEdit:"),
         QStringLiteral("photo.badge.plus")});
    add(router, *menu,
        {QStringLiteral("Paste from Clipboard"), QStringLiteral("pasteImageToEdit:"),
         QStringLiteral("doc.on.clipboard")});
    menu->addSeparator();
    add(router, *menu,
        {QStringLiteral("Show Projects Folder"), QStringLiteral("revealProjects:"),
         QStringLiteral("folder.badge.gearshape")});
    return menu;
}

QMenu* editMenu(CommandRouter& router, QWidget& owner, QWidget* parent)
{
    QMenu* menu = router.newMenu(QStringLiteral("Edit"), &owner, parent);
    add(router, *menu,
        {QStringLiteral("Undo"),
         QStringLiteral("undo:"),
         QStringLiteral("arrow.uturn.backward"),
         {},
         EditorCommand::undo});
    add(router, *menu,
        {QStringLiteral("Redo"),
         QStringLiteral("redo:"),
         QStringLiteral("arrow.uturn.forward"),
         {},
         EditorCommand::redo});
    menu->addSeparator();
    add(router, *menu, {QStringLiteral("Cut"), QStringLiteral("cut:"), QStringLiteral("scissors"), ctrl(Qt::Key_X)});
    add(router, *menu,
        {QStringLiteral("Copy"), QStringLiteral("copy:"), QStringLiteral("doc.on.doc"), ctrl(Qt::Key_C)});
    add(router, *menu,
        {QStringLiteral("Paste"), QStringLiteral("paste:"), QStringLiteral("doc.on.clipboard"), ctrl(Qt::Key_V)});
    add(router, *menu,
        {QStringLiteral("Paste and Match Style"), QStringLiteral("pasteAsPlainText:"),
         QStringLiteral("doc.on.clipboard"), ctrl(Qt::Key_V, Qt::AltModifier | Qt::ShiftModifier)});
    add(router, *menu, {QStringLiteral("Delete"), QStringLiteral("delete:"), QStringLiteral("trash")});
    add(router, *menu,
        {QStringLiteral("Select All"),
         QStringLiteral("selectAll:"),
         QStringLiteral("checkmark.circle"),
         {},
         EditorCommand::selectAll});
    if (isEditorWindow(owner)) {
        menu->addSeparator();
        addEditorCommands(router, *menu, {QStringLiteral("Selection")});
    }
    return menu;
}

QMenu* viewMenu(CommandRouter& router, QWidget& owner, QWidget* parent)
{
    QMenu* menu = router.newMenu(QStringLiteral("View"), &owner, parent);
    add(router, *menu,
        {QStringLiteral("Show Assets"), QStringLiteral("toggleAssetsPanel:"), QStringLiteral("sidebar.left")});
    // Ctrl+Shift+0 is the editor's Reset Layout.
    add(router, *menu,
        {QStringLiteral("Show AI Agent"), QStringLiteral("toggleAIAgentPanel:"),
         QStringLiteral("bubble.left.and.text.bubble.right")});
    add(router, *menu,
        {QStringLiteral("Show Inspector"), QStringLiteral("toggleInspectorPanel:"), QStringLiteral("sidebar.right"),
         ctrl(Qt::Key_0, Qt::AltModifier)});
    menu->addSeparator();
    add(router, *menu,
        {QStringLiteral("Maximize Focused Panel"),
         QStringLiteral("maximizeFocusedPanel:"),
         QStringLiteral("arrow.up.left.and.arrow.down.right"),
         {},
         EditorCommand::maximizePanel});
    menu->addSeparator();
    QMenu* layouts =
        submenu(*menu, router.newMenu(QStringLiteral("Layout"), &owner, menu), QStringLiteral("rectangle.3.group"));
    for (const EditorLayoutPreset& preset : kEditorLayoutPresets) {
        add(router, *layouts,
            {QString::fromLatin1(preset.title),
             QStringLiteral("applyLayoutFromMenu:"),
             QString(),
             {},
             preset.command,
             preset.preset});
    }
    layouts->addSeparator();
    add(router, *layouts,
        {QStringLiteral("Reset Layout"),
         QStringLiteral("resetLayoutFromMenu:"),
         QString(),
         {},
         EditorCommand::resetLayout});
    menu->addSeparator();
    add(router, *menu,
        {EditorCommand(EditorCommand::commandPalette).title(),
         QStringLiteral("showCommandPalette:"),
         QStringLiteral("command"),
         {},
         EditorCommand::commandPalette});
    add(router, *menu,
        {QStringLiteral("Enter Full Screen"), QStringLiteral("toggleFullScreen:"),
         QStringLiteral("arrow.up.left.and.arrow.down.right"), QKeySequence(Qt::Key_F11)});
    if (isEditorWindow(owner)) {
        menu->addSeparator();
        addEditorCommands(router, *menu, {QStringLiteral("View")},
                          {EditorCommand::resetLayout, EditorCommand::maximizePanel});
    }
    return menu;
}

QMenu* recordMenu(CommandRouter& router, QWidget& owner, QWidget* parent)
{
    QMenu* menu = router.newMenu(QStringLiteral("Record"), &owner, parent);
    add(router, *menu,
        {QStringLiteral("Show Recording Toolbar"), QStringLiteral("newRecording:"), QStringLiteral("record.circle")});
    // Reachable from any window's menu bar, even while the recording controls are hidden.
    add(router, *menu,
        {QStringLiteral("Stop Recording"), QStringLiteral("stopRecording:"), QStringLiteral("stop.circle")});
    menu->addSeparator();
    add(router, *menu, {QStringLiteral("Record Display"), QStringLiteral("recordDisplay:"), QStringLiteral("display")});
    add(router, *menu, {QStringLiteral("Record Window"), QStringLiteral("recordWindow:"), QStringLiteral("macwindow")});
    add(router, *menu,
        {QStringLiteral("Record Area"), QStringLiteral("recordArea:"), QStringLiteral("rectangle.dashed")});
    menu->addSeparator();
    add(router, *menu,
        {QStringLiteral("Teleprompter"), QStringLiteral("showTeleprompter:"), QStringLiteral("text.alignleft")});
    add(router, *menu,
        {QStringLiteral("Edit Last Screenshot"), QStringLiteral("editLastScreenshot:"), QStringLiteral("photo")});
    return menu;
}

QMenu* windowMenu(CommandRouter& router, QWidget& owner, QWidget* parent)
{
    QMenu* menu = router.newMenu(QStringLiteral("Window"), &owner, parent);
    add(router, *menu,
        {QStringLiteral("Minimize"), QStringLiteral("performMiniaturize:"), QStringLiteral("minus.rectangle"),
         ctrl(Qt::Key_M)});
    add(router, *menu,
        {QStringLiteral("Zoom"), QStringLiteral("performZoom:"),
         QStringLiteral("arrow.up.left.and.arrow.down.right.rectangle")});
    menu->addSeparator();
    add(router, *menu,
        {QStringLiteral("Library"), QStringLiteral("showLibrary:"), QStringLiteral("square.grid.2x2"),
         ctrl(Qt::Key_L)});
    add(router, *menu,
        {QStringLiteral("Recording Toolbar"), QStringLiteral("newRecording:"), QStringLiteral("record.circle")});
    const int fixedCount = int(menu->actions().size());
    QPointer<QWidget> held(&owner);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, fixedCount, held] {
        if (held) {
            rebuildWindowList(*menu, fixedCount, *held);
        }
    });
    return menu;
}

QMenu* helpMenu(CommandRouter& router, QWidget& owner, QWidget* parent)
{
    QMenu* menu = router.newMenu(QStringLiteral("Help"), &owner, parent);
    add(router, *menu,
        {QStringLiteral("Keyboard Shortcuts\u2026"), QStringLiteral("showKeyboardShortcuts:"),
         QStringLiteral("keyboard"), ctrl(Qt::Key_Slash)});
    add(router, *menu,
        {QStringLiteral("Connect an AI Agent (MCP)\u2026"), QStringLiteral("showConnectAgent:"),
         QStringLiteral("point.3.connected.trianglepath.dotted")});
    return menu;
}

QMenuBar* build(QWidget& owner, CommandRouter& router, const MenuLinks& links)
{
    auto* bar = new QMenuBar(&owner);
    bar->setAccessibleName(QStringLiteral("Menu Bar"));
    bar->addMenu(appMenu(router, owner, links, bar));
    bar->addMenu(fileMenu(router, owner, bar));
    bar->addMenu(editMenu(router, owner, bar));
    bar->addMenu(viewMenu(router, owner, bar));
    if (isEditorWindow(owner)) {
        const std::array<std::pair<const char*, QStringList>, 3> groups{{
            {"Playback", {QStringLiteral("Playback")}},
            {"Timeline", {QStringLiteral("Timeline Editing"), QStringLiteral("Tools"), QStringLiteral("Overlays")}},
            {"Markers", {QStringLiteral("Markers & In/Out")}},
        }};
        for (const auto& [title, sections] : groups) {
            QMenu* menu = router.newMenu(QString::fromLatin1(title), &owner, bar);
            addEditorCommands(router, *menu, sections, {EditorCommand::commandPalette});
            bar->addMenu(menu);
        }
    }
    bar->addMenu(recordMenu(router, owner, bar));
    bar->addMenu(windowMenu(router, owner, bar));
    bar->addMenu(helpMenu(router, owner, bar));
    return bar;
}

void install(QMainWindow& window, CommandRouter& router, const MenuLinks& links)
{
    window.setMenuBar(build(window, router, links));
    // Keys work before any menu opens; the other items are validated as their menu opens.
    router.refreshAll(true);
}

QMenuBar* signInMenu(QWidget& owner, CommandRouter& router)
{
    auto* bar = new QMenuBar(&owner);
    bar->setAccessibleName(QStringLiteral("Menu Bar"));
    QMenu* app = router.newMenu(QStringLiteral("Vorlen"), &owner, bar);
    add(router, *app,
        {QStringLiteral("About Vorlen"), QStringLiteral("orderFrontStandardAboutPanel:"),
         QStringLiteral("info.circle")});
    app->addSeparator();
    add(router, *app,
        {QStringLiteral("Quit Vorlen"), QStringLiteral("terminate:"), QStringLiteral("xmark.square"), ctrl(Qt::Key_Q)});
    bar->addMenu(app);
    QMenu* edit = router.newMenu(QStringLiteral("Edit"), &owner, bar);
    add(router, *edit, {QStringLiteral("Cut"), QStringLiteral("cut:"), QStringLiteral("scissors"), ctrl(Qt::Key_X)});
    add(router, *edit,
        {QStringLiteral("Copy"), QStringLiteral("copy:"), QStringLiteral("doc.on.doc"), ctrl(Qt::Key_C)});
    add(router, *edit,
        {QStringLiteral("Paste"), QStringLiteral("paste:"), QStringLiteral("doc.on.clipboard"), ctrl(Qt::Key_V)});
    add(router, *edit,
        {QStringLiteral("Select All"), QStringLiteral("selectAll:"), QStringLiteral("checkmark.circle"),
         ctrl(Qt::Key_A)});
    bar->addMenu(edit);
    return bar;
}

QMenu* statusMenu(CommandRouter& router, std::function<RecorderController::State()> recorderState)
{
    QMenu* menu = router.newMenu(QStringLiteral("Vorlen"), nullptr);
    const auto tagged = [](QAction* action) {
        StatusMenuUpdater::setTag(*action, StatusMenuUpdater::kRecordingTag);
        return action;
    };
    tagged(add(router, *menu,
               {QStringLiteral("Stop Recording"), QStringLiteral("stopRecording:"), QStringLiteral("stop.circle")}));
    tagged(add(
        router, *menu,
        {QStringLiteral("Pause Recording"), QStringLiteral("pauseResumeRecording:"), QStringLiteral("pause.circle")}));
    tagged(menu->addSeparator());
    add(router, *menu,
        {QStringLiteral("New Recording\u2026"), QStringLiteral("newRecording:"), QStringLiteral("record.circle")});
    add(router, *menu,
        {QStringLiteral("Take Screenshot"), QStringLiteral("takeScreenshot:"), QStringLiteral("camera.viewfinder")});
    add(router, *menu,
        {QStringLiteral("Edit Last Screenshot"), QStringLiteral("editLastScreenshot:"), QStringLiteral("photo")});
    menu->addSeparator();
    add(router, *menu, {QStringLiteral("Library"), QStringLiteral("showLibrary:"), QStringLiteral("square.grid.2x2")});
    add(router, *menu,
        {QStringLiteral("Open Project\u2026"), QStringLiteral("openProject:"), QStringLiteral("arrow.up.right")});
    submenu(*menu, RecentProjectsMenu::make(QStringLiteral("Recent Projects"), router, nullptr, menu),
            QStringLiteral("clock"));
    menu->addSeparator();
    // A tray menu belongs to no window, so its keys are shown, not registered.
    add(router, *menu,
        {QStringLiteral("Settings\u2026\tCtrl+,"), QStringLiteral("showSettings:"), QStringLiteral("gearshape")});
    add(router, *menu,
        {QStringLiteral("Quit Vorlen\tCtrl+Q"), QStringLiteral("terminate:"), QStringLiteral("xmark.square")});
    StatusMenuUpdater::update(*menu, false, false);
    // Some trays show the menu without telling it first: its items start validated.
    router.refresh(*menu);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, recorderState] {
        StatusMenuUpdater::update(*menu, recorderState ? recorderState() : RecorderController::State::idle);
    });
    return menu;
}

} // namespace vorlen::MainMenu
