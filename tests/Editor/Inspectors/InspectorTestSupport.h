#pragma once

// An inspector panel over an editor model with fakes (Editor/Model/EditorFixtures.h), shown at the editor's
// inspector width, and ways to use its controls as a person does: real clicks, drags and keys.

#include "Core/Bundle/ProjectBundle.h"
#include "Design/DesignButton.h"
#include "Design/Editor/EditorSliders.h"
#include "Editor/Inspectors/InspectorPanel.h"
#include "Editor/Model/EditorFixtures.h"

#include <QAccessible>
#include <QDir>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace vorlen::inspector_tests {

using editor_fixtures::EditorHarness;
using editor_fixtures::recordedProject;
using editor_fixtures::waitUntil;

class InspectorHarness {
public:
    explicit InspectorHarness(const Project& project = recordedProject(), QSize size = QSize(376, 900))
        : editor(project)
    {
        editor.open();
        panel = std::make_unique<InspectorPanel>(*editor.model, editor.dialogs);
        panel->resize(size);
        // The card the editor window lays the panel on.
        QPalette card = panel->palette();
        card.setColor(QPalette::Window, QColor(0x0F, 0x0F, 0x11));
        panel->setPalette(card);
        panel->setAutoFillBackground(true);
        panel->show();
        settle();
    }
    ~InspectorHarness() { panel.reset(); }
    InspectorHarness(const InspectorHarness&) = delete;
    InspectorHarness& operator=(const InspectorHarness&) = delete;

    EditorModel& model() { return *editor.model; }
    int undoSteps() const { return static_cast<int>(editor.model->history().undoCount()); }
    void settle()
    {
        for (int turn = 0; turn < 5; ++turn) {
            QCoreApplication::processEvents();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Clicks the rail button of `tab` and lets the form swap.
    void clickTab(InspectorTab tab)
    {
        QTest::mouseClick(panel->tabButton(tab), Qt::LeftButton);
        settle();
    }
    // What project.json holds after the model saved.
    Project saved()
    {
        EXPECT_TRUE(editor.model->save());
        auto loaded = ProjectBundle::load(editor.bundle);
        EXPECT_TRUE(loaded.has_value());
        return loaded ? *loaded : Project(QString());
    }

    EditorHarness editor;
    std::unique_ptr<InspectorPanel> panel;
};

inline QString accessibleName(QWidget* widget)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face != nullptr ? face->text(QAccessible::Name) : QString();
}

// The visible widget under `root` whose accessible name is `name` and that is a `T`; null when none.
template <class T = QWidget> T* findNamed(QWidget* root, const QString& name)
{
    for (T* child : root->findChildren<T*>()) {
        if (child->isVisibleTo(root) && accessibleName(child) == name) {
            return child;
        }
    }
    return nullptr;
}

// Presses on the slider at the fraction `from` of its track and drags to `to` in `steps` moves.
inline void dragSlider(ThinSlider* slider, double from, double to, int steps = 12)
{
    ASSERT_NE(slider, nullptr);
    const int y = slider->height() / 2;
    const auto x = [slider](double fraction) { return int(fraction * (slider->width() - 1)); };
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(x(from), y));
    for (int step = 1; step <= steps; ++step) {
        QMouseEvent move(QEvent::MouseMove, QPointF(x(from + (to - from) * step / steps), y),
                         slider->mapToGlobal(QPointF(x(from + (to - from) * step / steps), y)), Qt::NoButton,
                         Qt::LeftButton, {});
        QCoreApplication::sendEvent(slider, &move);
    }
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(x(to), y));
}

// Types `text` into `widget` key by key, as a keyboard with the text's script would (keyClicks takes ASCII only).
inline void typeText(QWidget* widget, const QString& text)
{
    for (const QChar character : text) {
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(character), Qt::NoModifier);
    }
}

// Saves `widget`'s picture under $VORLEN_SCREENSHOTS (when set) for looking at.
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

} // namespace vorlen::inspector_tests
