#pragma once

#include <QString>

#include <functional>

class QDialog;
class QMainWindow;
class QWidget;

namespace vorlen {

class EditorModel;

// The panels and sheets an editor window shows, made by the subsystems that own them. Each factory makes a new
// widget for one window's model, parented to `parent`; the window owns what it gets. Every factory starts as a
// labelled placeholder, so a window opens before all its panels exist.
// Thread: main thread only.
struct EditorPanels {
    using PanelFactory = std::function<QWidget*(EditorModel& model, QWidget* parent)>;
    // A sheet: a dialog the window shows window-modal and closes when the model's flag goes off. Closing it by any
    // means clears the flag.
    using SheetFactory = std::function<QDialog*(EditorModel& model, QWidget* parent)>;

    PanelFactory preview;
    PanelFactory timeline;
    PanelFactory inspector;
    PanelFactory assets;
    PanelFactory agent;
    // Laid over the window while the palette is shown; it hides itself by clearing showCommandPalette.
    PanelFactory commandPalette;
    // The look presets menu button of the top bar.
    PanelFactory presetsMenu;
    // Reads the model's exportToNLE when it is made.
    SheetFactory exportSheet;
    SheetFactory connectAgentSheet;
    // Opens a feedback message; the top bar shows its button only when this is set.
    std::function<void()> sendFeedback;
    // Gives a new window its menu bar (the application's full bar, whose project items the window answers); a
    // window made without it has none.
    std::function<void(QMainWindow& window)> installMenuBar;

    // Placeholders for every panel and sheet, and no feedback button.
    static EditorPanels placeholders();
};

// A panel that names what will stand in its place: a dark card with a title and a line of text, reported to
// assistive technologies as a pane named `title`.
QWidget* makePlaceholderPanel(const QString& title, const QString& detail, QWidget* parent);

} // namespace vorlen
