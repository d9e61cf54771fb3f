#pragma once

#include "Settings/SettingsPane.h"

#include <QWidget>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace vorlen {

class BlueSegmented;
class SettingsContext;
class SettingsNavigation;

// The Keyboard pane: the editor commands' shortcuts (presets, preset files, reset, one recorder and remove button
// per command) and the global hot keys (one pill recorder per command, with the reason beside each hot key that
// could not be registered). Every change goes to ShortcutStore or a preset; the tabs redraw on every shortcut
// change, from wherever it came, and on every change of the hot keys' registrations. A newly recorded combination
// that another command of the same tab already holds is accepted and named in a warning.
// Thread: main thread only.
class KeyboardPane : public QWidget {
    Q_OBJECT
public:
    KeyboardPane(SettingsNavigation& navigation, SettingsContext& context, QWidget* parent = nullptr);

    // The current clash warning; empty when none.
    QString clashWarning() const;
    // Saves or loads a preset file at `path` as the two file buttons do after their dialogs.
    void savePresetTo(const QString& path);
    void loadPresetFrom(const QString& path);

private:
    void showTab();
    void scheduleRebuild();
    void rebuild();
    QWidget* buildEditorTab();
    QWidget* buildGlobalTab();
    QWidget* editorHeader();
    void savePreset();
    void loadPreset();
    void noteClash(const QString& text);

    SettingsNavigation& navigation_;
    SettingsContext& context_;
    BlueSegmented* tabs_;
    QVBoxLayout* column_;
    QLabel* clash_;
    QWidget* tab_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    bool isRebuildScheduled_ = false;
};

} // namespace vorlen
