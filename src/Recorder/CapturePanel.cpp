#include "Recorder/CapturePanel.h"

#include "Platform/Desktop/DesktopSession.h"
#include "Services/Recording/CaptureExclusions.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace vorlen {

namespace {

// Stacking, masks and keyboard grabs are the X server's; other platforms (the tests' offscreen one) have none.
bool capturePanelOnX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

std::vector<CapturePanel*>& capturePanelsShown()
{
    static std::vector<CapturePanel*> panels;
    return panels;
}

} // namespace

CapturePanel::CapturePanel(Level level, bool keyable, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::BypassWindowManagerHint |
                          Qt::NoDropShadowWindowHint | (keyable ? Qt::WindowFlags() : Qt::WindowDoesNotAcceptFocus)),
      level_(level), isKeyable_(keyable)
{
    setAttribute(Qt::WA_ShowWithoutActivating, !keyable);
    setAttribute(Qt::WA_DeleteOnClose, false);
    if (hasCompositor()) {
        setAttribute(Qt::WA_TranslucentBackground);
    }
    setFocusPolicy(keyable ? Qt::StrongFocus : Qt::NoFocus);
}

CapturePanel::~CapturePanel()
{
    if (testAttribute(Qt::WA_WState_Created) && isWindow()) {
        CaptureExclusions::remove(std::int64_t(winId()));
    }
    std::erase(capturePanelsShown(), this);
}

void CapturePanel::setLevel(Level level)
{
    level_ = level;
    restack();
}

void CapturePanel::showPanel()
{
    showWindow();
    // A panel shown inside another window (a picker's bar on Wayland) is left out with it: asking a child for
    // its window number would give it a native window of its own.
    if (isWindow()) {
        CaptureExclusions::add(std::int64_t(winId()));
    }
    std::vector<CapturePanel*>& panels = capturePanelsShown();
    std::erase(panels, this);
    panels.push_back(this);
    restack();
    if (isKeyable_) {
        activateWindow();
        setFocus(Qt::OtherFocusReason);
        if (capturePanelOnX11()) {
            grabKeyboard();
        }
    }
}

void CapturePanel::hidePanel()
{
    hide();
}

void CapturePanel::hideEvent(QHideEvent* event)
{
    if (isKeyable_ && capturePanelOnX11()) {
        releaseKeyboard();
    }
    isDragging_ = false;
    if (isWindow()) {
        CaptureExclusions::remove(std::int64_t(winId()));
    }
    std::erase(capturePanelsShown(), this);
    QWidget::hideEvent(event);
}

void CapturePanel::restack()
{
    std::vector<CapturePanel*> panels = capturePanelsShown();
    // Raised in order, the last raised ends on top: lower levels first, within a level the later shown.
    std::stable_sort(panels.begin(), panels.end(),
                     [](const CapturePanel* a, const CapturePanel* b) { return int(a->level_) < int(b->level_); });
    if (!capturePanelOnX11()) {
        return;
    }
    for (CapturePanel* panel : panels) {
        panel->raise();
    }
}

void CapturePanel::setOpaqueShape(const QPainterPath& shape)
{
    if (hasCompositor() || !capturePanelOnX11()) {
        clearMask();
        return;
    }
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

bool CapturePanel::hasCompositor()
{
    static const bool composited = [] {
        // Every Wayland compositor composites, the windows of its XWayland too.
        if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")) ||
            DesktopSession::current() == DesktopSession::Kind::wayland) {
            return true;
        }
        const auto* x11 = qGuiApp == nullptr ? nullptr : qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (x11 == nullptr || x11->connection() == nullptr) {
            return false;
        }
        xcb_connection_t* connection = x11->connection();
        const QByteArray name = QByteArrayLiteral("_NET_WM_CM_S0");
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, name.size(), name.constData()), nullptr);
        if (atom == nullptr) {
            return false;
        }
        xcb_get_selection_owner_reply_t* owner =
            xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
        const bool owned = owner != nullptr && owner->owner != XCB_NONE;
        std::free(owner);
        std::free(atom);
        return owned;
    }();
    return composited;
}

std::set<std::uint32_t> CapturePanel::programWindows()
{
    std::set<std::uint32_t> windows = CaptureExclusions::windowNumbers();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->testAttribute(Qt::WA_WState_Created) && window->isVisible()) {
            windows.insert(std::uint32_t(window->winId()));
        }
    }
    return windows;
}

void CapturePanel::keyPressEvent(QKeyEvent* event)
{
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (isReturn && onReturn) {
        onReturn();
        return;
    }
    const bool isCancel = event->key() == Qt::Key_Escape ||
                          (event->key() == Qt::Key_Period && event->modifiers().testFlag(Qt::ControlModifier));
    if (isCancel && onEscape) {
        onEscape();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CapturePanel::mousePressEvent(QMouseEvent* event)
{
    if (isMovable_ && event->button() == Qt::LeftButton) {
        isDragging_ = true;
        dragOffset_ = event->globalPosition().toPoint() - pos();
        dragStart_ = pos();
        return;
    }
    QWidget::mousePressEvent(event);
}

void CapturePanel::mouseMoveEvent(QMouseEvent* event)
{
    if (isDragging_) {
        move(event->globalPosition().toPoint() - dragOffset_);
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void CapturePanel::mouseReleaseEvent(QMouseEvent* event)
{
    if (isDragging_) {
        isDragging_ = false;
        if (pos() != dragStart_ && onDragged) {
            onDragged();
        }
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace vorlen
