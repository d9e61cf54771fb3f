#pragma once

#include <QColor>
#include <QObject>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace vorlen {

// The panes of the settings window. The raw values are how other windows name a pane, so they never change.
enum class SettingsPane {
    general,
    appearance,
    keyboard,
    recording,
    screenshots,
    editor,
    playback,
    audio,
    captions,
    hyperframes,
    export_, // raw value "export"
    cloud,
    storage,
    account,
    enterprise,
};

// The Keyboard pane's tabs and the Captions pane's tabs, with string raw values.
enum class KeyboardTab { editor, global };
enum class CaptionsTab { ai, textModel, formatting };

// The fixed catalogue of panes: names, symbols, tints and the sidebar's groups.
// Thread: any thread; plain tables.
namespace SettingsPanes {

// Every pane in catalogue order.
const std::vector<SettingsPane>& allCases();
QString rawValue(SettingsPane pane);
// The pane whose raw value is exactly `rawValue`, or nothing.
std::optional<SettingsPane> fromRawValue(const QString& rawValue);
// The sidebar's and the header's text.
QString title(SettingsPane pane);
// The symbol shown in the sidebar row.
QString symbol(SettingsPane pane);
QColor tint(SettingsPane pane);

using Group = std::pair<QString, std::vector<SettingsPane>>;
// The sidebar's groups in order.
const std::vector<Group>& groups();
// The panes of groups() in order: the twelve the sidebar shows and show() may select.
const std::vector<SettingsPane>& listed();
bool isListed(SettingsPane pane);

QString rawValue(KeyboardTab tab);
QString rawValue(CaptionsTab tab);

} // namespace SettingsPanes

// Which pane and sub-tabs the settings window shows. Setting a value equal to the current one emits nothing.
// Thread: main thread only.
class SettingsNavigation : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    SettingsPane pane() const { return pane_; }
    KeyboardTab keyboardTab() const { return keyboardTab_; }
    CaptionsTab captionsTab() const { return captionsTab_; }
    void setPane(SettingsPane pane);
    void setKeyboardTab(KeyboardTab tab);
    void setCaptionsTab(CaptionsTab tab);

    // What show(pane) does to the selection: a listed pane's raw value selects it (tabs kept); "keyboard.global"
    // selects the Keyboard pane on its global tab; anything else (empty, unknown, an unlisted pane) changes nothing.
    void select(const QString& paneName);

Q_SIGNALS:
    void paneChanged(SettingsPane pane);
    void keyboardTabChanged(KeyboardTab tab);
    void captionsTabChanged(CaptionsTab tab);

private:
    SettingsPane pane_ = SettingsPane::general;
    KeyboardTab keyboardTab_ = KeyboardTab::editor;
    CaptionsTab captionsTab_ = CaptionsTab::ai;
};

} // namespace vorlen
