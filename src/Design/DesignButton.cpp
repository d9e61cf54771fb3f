/*
 * Gives the kit's buttons shared hover tracking, focus and size policy and an accessible press
 * action. Pointer events and the testing setter write the same flag and request a repaint, so
 * subclasses can paint from isHovered().
 */
#include "Design/DesignButton.h"

#include <QEnterEvent>

namespace vorlen {

DesignButton::DesignButton(QWidget* parent) : QAbstractButton(parent)
{
    installDesignAccessibility();
    setAttribute(Qt::WA_Hover);
    // Tab reaches the button, but a mouse click does not take the focus from another widget.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QStringList DesignButton::accessibleActions() const
{
    return {QAccessibleActionInterface::pressAction()};
}

void DesignButton::doAccessibleAction(const QString& action)
{
    if (action == QAccessibleActionInterface::pressAction() && isEnabled()) {
        // Goes through click(), so listeners get the same signals as from a mouse click.
        click();
    }
}

void DesignButton::setHoveredForTesting(bool hovered)
{
    hovered_ = hovered;
    update();
}

void DesignButton::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void DesignButton::leaveEvent(QEvent* event)
{
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

bool DesignButton::hitButton(const QPoint& position) const
{
    return rect().contains(position);
}

} // namespace vorlen
