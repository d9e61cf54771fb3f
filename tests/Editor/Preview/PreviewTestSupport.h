#pragma once

// A preview panel over an editor model with fakes (Editor/Model/EditorFixtures.h), hooks that record what the
// buttons asked for, and ways to reach the controls as assistive technologies do.

#include "Editor/Model/EditorFixtures.h"
#include "Editor/Preview/PreviewArea.h"
#include "Editor/Preview/PreviewPanel.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QDir>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vorlen::preview_tests {

using editor_fixtures::EditorHarness;
using editor_fixtures::recordedProject;
using editor_fixtures::waitUntil;

// What the panel's hooks were asked to do.
struct PreviewCalls {
    std::vector<EditorCommand> commands;
    std::vector<Overlay::Kind> overlays;
    std::vector<CameraScene::Layout> scenes;
    int zooms = 0;
    int markers = 0;
    int imports = 0;
    int thumbnails = 0;
};

inline PreviewActions recordingActions(PreviewCalls& calls)
{
    PreviewActions actions;
    actions.perform = [&calls](EditorCommand command) { calls.commands.push_back(command); };
    actions.addZoomAtPlayhead = [&calls] { ++calls.zooms; };
    actions.addOverlay = [&calls](Overlay::Kind kind) { calls.overlays.push_back(kind); };
    actions.addMarker = [&calls] { ++calls.markers; };
    actions.setSceneAtPlayhead = [&calls](CameraScene::Layout layout) { calls.scenes.push_back(layout); };
    actions.importMediaToTimeline = [&calls] { ++calls.imports; };
    actions.saveThumbnail = [&calls] { ++calls.thumbnails; };
    return actions;
}

// An open model and a shown panel of `size` (a backing factor of 2, as on a high-density screen).
class PreviewHarness {
public:
    explicit PreviewHarness(const Project& project = recordedProject(), QSize size = QSize(1200, 700),
                            bool headless = false)
        : editor(project, headless)
    {
        editor.open();
        panel = std::make_unique<PreviewPanel>(*editor.model, nullptr, recordingActions(calls));
        panel->resize(size);
        panel->area()->setBackingFactorForTesting(2.0);
        panel->show();
        QCoreApplication::processEvents();
    }
    ~PreviewHarness() { panel.reset(); }
    PreviewHarness(const PreviewHarness&) = delete;
    PreviewHarness& operator=(const PreviewHarness&) = delete;

    EditorModel& model() { return *editor.model; }
    int undoSteps() const { return static_cast<int>(editor.model->history().undoCount()); }

    EditorHarness editor;
    PreviewCalls calls;
    std::unique_ptr<PreviewPanel> panel;
};

inline QAccessibleInterface* accessibleOf(QWidget* widget)
{
    return QAccessible::queryAccessibleInterface(widget);
}

inline QString accessibleName(QWidget* widget)
{
    return accessibleOf(widget)->text(QAccessible::Name);
}

inline QString accessibleValue(QWidget* widget)
{
    return accessibleOf(widget)->text(QAccessible::Value);
}

inline bool accessibleChecked(QWidget* widget)
{
    return accessibleOf(widget)->state().checked;
}

// The first widget under `root` (or `root` itself) whose accessible name is `name`; null when none.
inline QWidget* findAccessible(QWidget* root, const QString& name)
{
    if (accessibleOf(root) != nullptr && accessibleName(root) == name) {
        return root;
    }
    for (QWidget* child : root->findChildren<QWidget*>()) {
        if (accessibleOf(child) != nullptr && accessibleName(child) == name) {
            return child;
        }
    }
    return nullptr;
}

// Presses the control through its accessible press action, as a screen reader would.
inline void pressAccessible(QWidget* widget)
{
    ASSERT_NE(widget, nullptr);
    QAccessibleActionInterface* actions = accessibleOf(widget)->actionInterface();
    ASSERT_NE(actions, nullptr);
    actions->doAction(QAccessibleActionInterface::pressAction());
}

// Saves `widget`'s picture under $VORLEN_SCREENSHOTS (when set) for looking at; returns the picture.
inline QImage screenshot(QWidget& widget, const QString& name)
{
    const QImage picture = widget.grab().toImage();
    const QByteArray folder = qgetenv("VORLEN_SCREENSHOTS");
    if (!folder.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(folder));
        picture.save(QDir(QString::fromLocal8Bit(folder)).filePath(name + QStringLiteral(".png")));
    }
    return picture;
}

} // namespace vorlen::preview_tests
