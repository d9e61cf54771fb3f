#pragma once

#include "Design/AccessibleControl.h"

#include <QAbstractButton>

namespace vorlen {

// The base of the kit's drawn buttons: tracks whether the pointer is over it and reports itself as a push button
// named by its text (else its accessible name or tooltip) whose press action clicks it.
// Thread: main thread only.
class DesignButton : public QAbstractButton, public AccessibleControl {
    Q_OBJECT
public:
    explicit DesignButton(QWidget* parent = nullptr);

    bool isHovered() const { return hovered_; }
    // Shows the hover look without a pointer (for the gallery and tests).
    void setHoveredForTesting(bool hovered);

    QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
    QString accessibleControlName() const override { return text(); }
    QStringList accessibleActions() const override;
    void doAccessibleAction(const QString& action) override;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // QAbstractButton takes its whole rectangle; subclasses that are not rectangles narrow it.
    bool hitButton(const QPoint& position) const override;

private:
    bool hovered_ = false;
};

} // namespace vorlen
