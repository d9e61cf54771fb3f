#pragma once

#include "Editor/Window/EditorPanels.h"

#include <QWidget>

class QMenu;
class QToolButton;

namespace vorlen {

class BarButton;
class EditorModel;

// The strip at the top of an editor window: panel toggles, the command palette, the connect-agent sheet, showing
// the bundle in the file manager, moving it to the Trash, the layout presets, the look presets, importing media,
// feedback and export. It keeps no state: the buttons' on states follow the model's flags, and every action sets
// a flag or runs a command on the model.
// Thread: main thread only.
class EditorTopBar : public QWidget {
    Q_OBJECT
public:
    EditorTopBar(EditorModel& model, const EditorPanels& panels, QWidget* parent = nullptr);

    static constexpr int kHeight = 40;

    BarButton* agentButton() const { return agent_; }
    BarButton* connectButton() const { return connect_; }
    BarButton* assetsButton() const { return assets_; }
    BarButton* paletteButton() const { return palette_; }
    BarButton* revealButton() const { return reveal_; }
    BarButton* trashButton() const { return trash_; }
    QToolButton* layoutButton() const { return layout_; }
    QMenu* layoutMenu() const { return layoutMenu_; }
    BarButton* importButton() const { return import_; }
    // None when the bar has no feedback button.
    BarButton* feedbackButton() const { return feedback_; }
    BarButton* exportButton() const { return export_; }

signals:
    // The folder button: the window shows the bundle in the file manager.
    void revealRequested();

private:
    void refresh();
    void fillLayoutMenu();

    EditorModel& model_;
    BarButton* agent_ = nullptr;
    BarButton* connect_ = nullptr;
    BarButton* assets_ = nullptr;
    BarButton* palette_ = nullptr;
    BarButton* reveal_ = nullptr;
    BarButton* trash_ = nullptr;
    QToolButton* layout_ = nullptr;
    QMenu* layoutMenu_ = nullptr;
    BarButton* import_ = nullptr;
    BarButton* feedback_ = nullptr;
    BarButton* export_ = nullptr;
};

} // namespace vorlen
