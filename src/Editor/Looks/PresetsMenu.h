#pragma once

#include "Design/Editor/EditorButtons.h"

#include <QPointer>

#include <memory>

class QMenu;

namespace vorlen {

class EditorDialogs;
class EditorModel;

// The top bar's "Presets" button and its menu of looks: the built-in looks, the user's own looks ("My Presets",
// only when there are some, names in plain character order), then "Save Current Look as Preset…", "Export Look
// as File…" and "Import Look File…". The menu is built afresh from the preferences each time it opens, and again
// while open when the user's looks change. Picking a look applies it as one undo step (LookActions::apply); a
// user look is looked up again at the click and nothing happens when it is gone by then.
// Accessibility: a menu button named "Presets" whose press action opens the menu; the items are named by their
// titles. Thread: main thread only.
class PresetsMenu : public BarButton {
    Q_OBJECT
public:
    // `model` outlives the menu; `dialogs` asks for names and files.
    PresetsMenu(EditorModel& model, std::shared_ptr<EditorDialogs> dialogs, QWidget* parent = nullptr);

    // Replaces `menu`'s content with the items above, connected to their actions.
    void fillMenu(QMenu& menu);

    // The item actions, as the menu runs them.
    void saveCurrent();
    void exportFile();
    void importFile();

    QAccessible::Role accessibleRole() const override { return QAccessible::ButtonMenu; }

private:
    void openMenu();
    void applyUserPreset(const QString& name);

    EditorModel& model_;
    std::shared_ptr<EditorDialogs> dialogs_;
    QPointer<QMenu> openMenu_;
};

} // namespace vorlen
