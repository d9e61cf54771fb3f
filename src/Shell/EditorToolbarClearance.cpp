#include "Shell/EditorToolbarClearance.h"

#include "Editor/Window/EditorWindowController.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace vorlen {

EditorToolbarClearance::EditorToolbarClearance(std::function<QRect()> bar, QObject* parent)
    : QObject(parent), bar_(std::move(bar))
{
    qApp->installEventFilter(this);
}

EditorToolbarClearance::~EditorToolbarClearance() = default;

QRect EditorToolbarClearance::clearedFrame(const QRect& frame, const QRect& bar, const QRect& available)
{
    const int limit = bar.top() - kGap;
    if (!frame.intersects(bar) || limit <= available.top()) {
        return frame;
    }
    QRect cleared = frame;
    if (cleared.bottom() >= limit) {
        cleared.moveBottom(limit - 1);
    }
    if (cleared.top() < available.top()) {
        cleared.setTop(available.top());
        cleared.setBottom(std::min(frame.bottom(), limit - 1));
    }
    return cleared;
}

void EditorToolbarClearance::clearEditors()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<EditorWindowController*>(widget) != nullptr && widget->isVisible()) {
            clear(widget);
        }
    }
}

void EditorToolbarClearance::clear(QWidget* editor) const
{
    const QRect bar = bar_ ? bar_() : QRect();
    if (bar.isEmpty() || editor->isMaximized() || editor->isFullScreen()) {
        return;
    }
    const QScreen* screen = QGuiApplication::screenAt(bar.center());
    if (screen == nullptr) {
        return;
    }
    const QRect frame = editor->frameGeometry();
    const QRect cleared = clearedFrame(frame, bar, screen->availableGeometry());
    if (cleared == frame) {
        return;
    }
    const QRect inner = editor->geometry();
    const QRect placed = cleared.adjusted(inner.left() - frame.left(), inner.top() - frame.top(),
                                          inner.right() - frame.right(), inner.bottom() - frame.bottom());
    // A short screen has no room for the editor's usual least height above the bar; the bar's place wins.
    if (placed.height() < editor->minimumHeight()) {
        editor->setMinimumHeight(placed.height());
    }
    editor->setGeometry(placed);
}

bool EditorToolbarClearance::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show) {
        if (auto* editor = qobject_cast<EditorWindowController*>(watched)) {
            // Once the window manager has framed it: its decoration counts.
            QTimer::singleShot(0, this, [this, shown = QPointer<QWidget>(editor)] {
                if (shown && shown->isVisible()) {
                    clear(shown);
                }
            });
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vorlen
