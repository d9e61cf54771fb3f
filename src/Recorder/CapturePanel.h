#pragma once

#include <QPainterPath>
#include <QPoint>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <set>

namespace vorlen {

// The window of all capture chrome: borderless, on top of other windows and on every desktop, shown without
// taking the focus from the application in front. On X11 it is left to no window manager (override-redirect), so
// the panels stack in their own level order: pickers' overlays under the pill, countdown and control bars, the
// toolbar at the floating level unless lifted. Only keyable panels take the keyboard, by a grab while shown.
// Without a compositing manager a panel shows only its opaque shape (setOpaqueShape), so no black corners remain.
// Thread: main thread only.
class CapturePanel : public QWidget {
    Q_OBJECT
public:
    enum class Level { floating = 3, overlay = 26, chrome = 27 };

    CapturePanel(Level level, bool keyable, QWidget* parent = nullptr);
    ~CapturePanel() override;

    Level level() const { return level_; }
    // Restacks the shown panels at once.
    void setLevel(Level level);
    bool isKeyable() const { return isKeyable_; }

    // Return or keypad Enter, and Escape; keys go on to the widget when unset.
    std::function<void()> onEscape;
    std::function<void()> onReturn;

    // Shows the panel in front of its level without activating it; keyable panels grab the keyboard.
    void showPanel();
    // Hides the panel and gives the keyboard back; the panel is kept for the next show.
    void hidePanel();

    // Presses on parts of the panel no control claims drag the panel.
    void setMovableByBackground(bool movable) { isMovable_ = movable; }
    // After a drag moved the panel, once the button is let go.
    std::function<void()> onDragged;
    // The part of the panel that shows when no compositing manager draws transparency (the card, not its shadow).
    void setOpaqueShape(const QPainterPath& shape);

    // Whether a compositing manager runs on the X screen (then translucent panels show their shadows).
    static bool hasCompositor();
    // The X windows of every shown window of this program and of the capture exclusions, for pictures of the
    // screen that leave this program out.
    static std::set<std::uint32_t> programWindows();

protected:
    // Puts the window on screen; showPanel() then stacks it and gives it the keyboard.
    virtual void showWindow() { show(); }
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    static void restack();

    Level level_;
    const bool isKeyable_;
    bool isMovable_ = false;
    bool isDragging_ = false;
    QPoint dragOffset_;
    QPoint dragStart_;
};

} // namespace vorlen
