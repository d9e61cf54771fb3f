#include "Snapshot/SettingsSnapshots.h"

#include "Design/Settings/SettingsRows.h"
#include "Settings/SettingsHooks.h"
#include "Settings/SettingsPane.h"
#include "Settings/SettingsWindowController.h"
#include "Snapshot/AccountSnapshots.h"
#include "Snapshot/SnapshotRunner.h"

#include <memory>
#include <optional>

namespace vorlen {

namespace SettingsSnapshots {

namespace {

constexpr int kWidth = 940;
constexpr int kHeight = 1000;

// The navigation and context a scene's window reads; they live as long as the registry.
struct SettingsScene {
    SettingsNavigation navigation;
    SettingsContext context{AccountSnapshots::settingsHooks()};
};

void addScene(const QString& name, SettingsPane pane, KeyboardTab keyboardTab, CaptionsTab captionsTab,
              int height = kHeight, bool expandsAll = false)
{
    auto scene = std::make_shared<SettingsScene>();
    scene->navigation.setPane(pane);
    scene->navigation.setKeyboardTab(keyboardTab);
    scene->navigation.setCaptionsTab(captionsTab);
    SnapshotRunner::add(name, QSize(kWidth, height), [scene, expandsAll](const std::optional<QString>&) {
        auto* window = new SettingsWindow(scene->navigation, scene->context);
        setSettingsExpandAll(*window, expandsAll);
        return window;
    });
}

} // namespace

void add()
{
    for (const SettingsPane pane : SettingsPanes::listed()) {
        addScene(QStringLiteral("settings.") + SettingsPanes::rawValue(pane), pane, KeyboardTab::editor,
                 CaptionsTab::ai);
    }
    addScene(QStringLiteral("settings.keyboard.global"), SettingsPane::keyboard, KeyboardTab::global, CaptionsTab::ai);
    addScene(QStringLiteral("settings.captions.textmodel"), SettingsPane::captions, KeyboardTab::editor,
             CaptionsTab::textModel);
    addScene(QStringLiteral("settings.captions.formatting"), SettingsPane::captions, KeyboardTab::editor,
             CaptionsTab::formatting);
    addScene(QStringLiteral("settings.recording.full"), SettingsPane::recording, KeyboardTab::editor, CaptionsTab::ai,
             2350);
    addScene(QStringLiteral("settings.editor.full"), SettingsPane::editor, KeyboardTab::editor, CaptionsTab::ai, 1750);
    for (const SettingsPane pane :
         {SettingsPane::recording, SettingsPane::screenshots, SettingsPane::audio, SettingsPane::captions}) {
        addScene(QStringLiteral("settings.%1.expanded").arg(SettingsPanes::rawValue(pane)), pane, KeyboardTab::editor,
                 CaptionsTab::ai, kHeight, true);
    }
}

} // namespace SettingsSnapshots

} // namespace vorlen
